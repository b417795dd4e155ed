#pragma once

#include <QWidget>

#include "state/store.h"

namespace ui::shell {

class MessageBars;

// Wraps the body of the normal layout and shows a notice after each print:
// a green "Print Completed <row1> : <row2>" for 2 s that replaces the
// notices on screen, or a red "Print Error: <error>" queued behind them.
// Only a change of the marking's completion time counts.
class PrintCompletedListener : public QWidget {
  Q_OBJECT

 public:
  PrintCompletedListener(app_state::Store& store, MessageBars& bars, QWidget* body, QWidget* parent = nullptr);
  ~PrintCompletedListener() override;

 private:
  void onPrint(const app_state::AppState& state);

  MessageBars& _bars;
  QMetaObject::Connection _subscription;
};

}  // namespace ui::shell
