#pragma once

// The forwarder's dialogs: starting a load, choosing what is put down,
// choosing the landing of an unload, and what lies on a landing. Each is
// shown with open() and awaited through dialogResult (never a nested
// exec()); a dialog that is gone when the wait ends counts as dismissed.

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QDialog>
#include <QPointer>
#include <QString>
#include <qcoro/qcorotask.h>

#include "services/forwarding/assortments.h"
#include "services/forwarding/forwarding_values.h"
#include "ui/workspace/forwarding/nearby_landings.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace foundation {
class Logger;
}

namespace ui::workspace::forwarding {

// Opens `dialog` (window-modal, open()) and waits until it finished or was
// destroyed; true when it is still there and was accepted.
QCoro::Task<bool> openAndWait(QPointer<QDialog> dialog);

// A red transient message "<what>: <reason>" in the window of `near`, and
// the failure in the log with `origin`.
void showFailure(QWidget* near, const char* textId, const std::exception& error, const std::string& origin,
                 foundation::Logger& log);

// Counts a running flow for as long as it lives (a local of the flow).
class FlowCount {
 public:
  explicit FlowCount(std::shared_ptr<int> count) : _count(std::move(count)) { ++*_count; }
  ~FlowCount() { --*_count; }
  FlowCount(const FlowCount&) = delete;
  FlowCount& operator=(const FlowCount&) = delete;

 private:
  std::shared_ptr<int> _count;
};

// Keys in the order they were ticked.
class OrderedKeys {
 public:
  void set(const std::string& key, bool on);
  bool contains(const std::string& key) const;
  bool empty() const { return _keys.empty(); }
  const std::vector<std::string>& keys() const { return _keys; }

 private:
  std::vector<std::string> _keys;
};

// "New load": one check row per assortment; "Start" with at least one.
class StartLoadDialog : public QDialog {
  Q_OBJECT

 public:
  explicit StartLoadDialog(std::vector<services::Assortment> assortments, QWidget* parent = nullptr);

  const OrderedKeys& chosen() const { return _chosen; }
  const std::vector<QCheckBox*>& rows() const { return _rows; }
  QPushButton* startButton() const { return _start; }
  QPushButton* cancelButton() const { return _cancel; }
  QLabel* emptyLine() const { return _empty; }

 private:
  OrderedKeys _chosen;
  std::vector<QCheckBox*> _rows;
  QLabel* _empty = nullptr;
  QPushButton* _start;
  QPushButton* _cancel;
};

// "Which assortment are you putting down?": one check row per key on
// board; "Next" with at least one.
class DropWhichDialog : public QDialog {
  Q_OBJECT

 public:
  DropWhichDialog(std::vector<std::string> keys, const std::function<QString(const std::string&)>& name,
                  QWidget* parent = nullptr);

  const OrderedKeys& chosen() const { return _chosen; }
  const std::vector<QCheckBox*>& rows() const { return _rows; }
  QPushButton* nextButton() const { return _next; }
  QPushButton* cancelButton() const { return _cancel; }

 private:
  OrderedKeys _chosen;
  std::vector<QCheckBox*> _rows;
  QPushButton* _next;
  QPushButton* _cancel;
};

// Where an unload went: an existing landing, or none for a new one here.
struct UnloadChoice {
  std::optional<std::string> landingId;
  friend bool operator==(const UnloadChoice&, const UnloadChoice&) = default;
};

// "Unloaded - which landing?": the nearby landings, then "New landing
// here" (disabled without a position).
class UnloadDialog : public QDialog {
  Q_OBJECT

 public:
  UnloadDialog(std::vector<NearbyLanding> landings, bool hasPosition, QWidget* parent = nullptr);

  const std::optional<UnloadChoice>& choice() const { return _choice; }
  const std::vector<QPushButton*>& landingRows() const { return _rows; }
  QPushButton* newLandingRow() const { return _newLanding; }
  QLabel* noPositionLine() const { return _noPosition; }
  QLabel* noLandingsLine() const { return _noLandings; }
  QPushButton* cancelButton() const { return _cancel; }

 private:
  void choose(UnloadChoice choice);

  std::optional<UnloadChoice> _choice;
  std::vector<QPushButton*> _rows;
  QPushButton* _newLanding;
  QLabel* _noPosition = nullptr;
  QLabel* _noLandings = nullptr;
  QPushButton* _cancel;
};

enum class LandingAction { draw, remove };
// "LandingAction.draw", "LandingAction.delete".
std::string toString(LandingAction action);

// What lies on a landing, with "Remove landing" (only when nothing lies
// there), "Draw area"/"Change area" and "Close".
class LandingContentsDialog : public QDialog {
  Q_OBJECT

 public:
  LandingContentsDialog(QString title, bool hasOutline, std::optional<services::LandingSummary> summary,
                        bool failed, QWidget* parent = nullptr);

  const std::optional<LandingAction>& action() const { return _action; }
  // Nothing lies here, as far as the fetched summaries tell.
  bool isEmpty() const { return _empty; }
  QPushButton* deleteButton() const { return _delete; }
  QPushButton* drawButton() const { return _draw; }
  QPushButton* closeButton() const { return _close; }
  // The lines of the content, top down.
  QStringList lines() const;
  // The removal question while it is open, else null.
  QDialog* confirmation() const { return _confirm; }

  // "Remove <label>?"; closes this dialog with `remove` when answered yes
  // while it is still shown.
  QCoro::Task<> confirmDelete();

 private:
  void finishWith(LandingAction action);

  QString _title;
  bool _empty = false;
  std::optional<LandingAction> _action;
  QVBoxLayout* _content;
  QPushButton* _delete;
  QPushButton* _draw;
  QPushButton* _close;
  QPointer<QDialog> _confirm;
};

}  // namespace ui::workspace::forwarding
