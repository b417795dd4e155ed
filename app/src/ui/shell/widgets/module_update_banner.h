#pragma once

#include <optional>

#include <QDialog>
#include <QFrame>
#include <QPointer>

#include "communication/module_firmware_update.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace ui::shell {

// The card that shows one state of the module firmware update: icon, title,
// hint, buttons and, while loading, a progress bar. It decides nothing: its
// buttons only emit.
class ModuleUpdateBannerView : public QFrame {
  Q_OBJECT

 public:
  explicit ModuleUpdateBannerView(QWidget* parent = nullptr);

  // None, or the stage none, hides the card.
  void setState(const std::optional<communication::ModuleUpdateState>& state);

  QString title() const;
  QString hint() const;
  bool iconIsError() const { return _iconIsError; }
  QPushButton* notNowButton() const { return _notNow; }
  QPushButton* updateButton() const { return _update; }
  QPushButton* retryButton() const { return _retry; }
  QPushButton* closeButton() const { return _close; }
  QProgressBar* progressBar() const { return _progress; }

  // "?" for a state without firmware.
  static QString offeredVersion(const communication::ModuleUpdateState& state);
  // progress x 100, rounded to the nearest whole number.
  static int percent(double progress);

 signals:
  void notNowPressed();
  void startRequested();
  void closePressed();

 private:
  void render();

  std::optional<communication::ModuleUpdateState> _state;
  QLabel* _icon;
  QLabel* _title;
  QLabel* _hint;
  QPushButton* _notNow;
  QPushButton* _update;
  QPushButton* _retry;
  QPushButton* _close;
  QProgressBar* _progress;
  bool _iconIsError = false;
};

// "Update the printer module?": Cancel closes it with false, "Update now"
// with true; Escape or closing it gives no answer (rejected).
class ModuleUpdateConfirmDialog : public QDialog {
  Q_OBJECT

 public:
  ModuleUpdateConfirmDialog(const QString& version, QWidget* parent = nullptr);
  QString text() const;
  QPushButton* cancelButton() const { return _cancel; }
  QPushButton* confirmButton() const { return _confirm; }

 private:
  QLabel* _text;
  QPushButton* _cancel;
  QPushButton* _confirm;
};

// The module update banner at the top of the normal layout: follows the
// firmware update's state (starting from the state it holds) and calls it
// back: "Not now" declines, "Close" acknowledges, "Update" and "Try again"
// start it after a confirmation. The update runs without the banner waiting.
class ModuleUpdateBanner : public QWidget {
  Q_OBJECT

 public:
  explicit ModuleUpdateBanner(communication::ModuleFirmwareUpdate& update, QWidget* parent = nullptr);

  ModuleUpdateBannerView* view() const { return _view; }
  // The confirmation on screen, if any.
  ModuleUpdateConfirmDialog* confirmation() const { return _confirmation; }

 private:
  void confirmAndStart();

  communication::ModuleFirmwareUpdate& _update;
  ModuleUpdateBannerView* _view;
  QPointer<ModuleUpdateConfirmDialog> _confirmation;
};

}  // namespace ui::shell
