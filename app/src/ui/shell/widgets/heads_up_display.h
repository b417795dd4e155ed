#pragma once

#include <QWidget>

#include "foundation/timer.h"
#include "state/store.h"

class QLineEdit;
class QVariantAnimation;

namespace ui::shell {

class WindowService;

// The mini view: a small strip with a drag handle, the marking's contractor
// and ID, the head cycle button, the connection indicator and the expand
// button, over a thin ink-level bar. It is rebuilt with every change of the
// marking (every print changes it); from the second build on, each build
// sweeps a highlight once across the strip.
class HeadsUpDisplay : public QWidget {
  Q_OBJECT

 public:
  HeadsUpDisplay(app_state::Store& store, foundation::TimerFactory& timers, WindowService& window,
                 QWidget* parent = nullptr);

  int builds() const { return _builds; }
  QString contractor() const;
  QString id() const;
  double inkLevel() const { return _inkLevel; }
  bool sweeping() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void build(const app_state::MarkingStatePtr& marking);

  app_state::Store& _store;
  WindowService& _window;
  QWidget* _dragHandle;
  QLineEdit* _contractor;
  QLineEdit* _id;
  QWidget* _sweep;
  QVariantAnimation* _sweepAnimation;
  int _builds = 0;
  double _inkLevel = 0;
};

}  // namespace ui::shell
