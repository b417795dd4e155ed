#pragma once

#include <optional>
#include <string>
#include <vector>

#include <QDialog>
#include <QPointer>
#include <QToolButton>
#include <qcoro/qcorotask.h>

#include "services/backend/software_updates.h"

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace platform {
class FileDialogs;
}
namespace services {
class SoftwareUpdates;
}
namespace ui::shell {
class MessageBars;
}

namespace ui::workspace {

// What the software update dialog shows.
struct SoftwareUpdateViewState {
  std::vector<services::ReleaseFile> files;
  bool loading = true;
  bool busy = false;
  QString error;
  std::optional<QString> installerPath;
  std::string installerName;
};

// Lists the installers of the program's storage folder, newest first, marks
// the running build "Installed", downloads a chosen one (kept only when it
// is a signed release), saves it where the operator chooses, and can close
// the program and open the saved installer.
class SoftwareUpdateDialog : public QDialog {
  Q_OBJECT

 public:
  SoftwareUpdateDialog(services::SoftwareUpdates& updates, platform::FileDialogs& dialogs, QString currentBuild,
                       shell::MessageBars* bars, QWidget* parent = nullptr);

  const SoftwareUpdateViewState& state() const { return _state; }
  // The rows' download buttons by file name (none for the installed one).
  QList<QToolButton*> downloadButtons() const;
  QPushButton* installButton() const { return _install; }
  QPushButton* closeButton() const { return _close; }
  QStringList listedNames() const;
  QStringList installedNames() const;

  QCoro::Task<> loadFiles();
  QCoro::Task<> downloadFile(std::string name);
  QCoro::Task<> closeAndInstall();

 signals:
  // After each change of the state.
  void stateChanged();

 private:
  void render();
  void message(const QString& text, bool error);

  services::SoftwareUpdates& _updates;
  platform::FileDialogs& _dialogs;
  QString _currentBuild;
  QPointer<shell::MessageBars> _bars;
  SoftwareUpdateViewState _state;
  QLabel* _title;
  QLabel* _version;
  QLabel* _error;
  QWidget* _body;
  QVBoxLayout* _rows;
  QPushButton* _install;
  QPushButton* _close;
};

// The app bar's button that opens the dialog.
class SoftwareUpdateButton : public QToolButton {
  Q_OBJECT
 public:
  using Open = std::function<void(QWidget* button)>;
  explicit SoftwareUpdateButton(Open open, QWidget* parent = nullptr);
};

}  // namespace ui::workspace
