#pragma once

// Counts the paint events a widget gets: for tests that a change repaints
// only part of a window and leaves a widget elsewhere alone.

#include <QEvent>
#include <QObject>
#include <QWidget>

namespace testing_support {

class PaintCounter : public QObject {
 public:
  explicit PaintCounter(QWidget& widget) { widget.installEventFilter(this); }

  int paints() const { return _paints; }

  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++_paints;
    return false;
  }

 private:
  int _paints = 0;
};

}  // namespace testing_support
