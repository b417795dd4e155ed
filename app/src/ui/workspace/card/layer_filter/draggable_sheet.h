#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QEasingCurve>
#include <QPointer>
#include <QWidget>

#include "foundation/clock.h"
#include "foundation/timer.h"

class QScrollArea;

namespace ui::workspace {

// The sheet's handle: a full-width bar 44 pixels high, a gloved finger's
// target (0xFF151515, top corners rounded by 8), with a centred 32 × 4
// light-grey handle 8 pixels below its top. Reports
// taps and vertical drags (pixels, downwards positive). Draws nothing and
// takes no pointer when not shown.
class Grabber : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kHeight = 44;

  using OnDrag = std::function<void(double dy)>;
  using OnTap = std::function<void()>;

  Grabber(OnDrag onDrag, bool shown, OnTap onTap, QWidget* parent = nullptr);

  bool isShown() const { return _shown; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  OnDrag _onDrag;
  bool _shown;
  OnTap _onTap;
  std::optional<QPointF> _pressAt;
  QPointF _lastAt;
  bool _dragging = false;
};

// A bottom sheet over its parent's area: it spans the available height (its
// own height) and shows its body in the lowest fraction of it. The
// collapsed fraction is the collapsed height over the available height; it
// is the initial and the smallest size, 1 the largest. The body
// (0xFF343434) holds the grabber on top and the content in a scroll area
// below. Only the body takes the pointer; the rest of the sheet lets it
// through to what lies beneath.
class DraggableSheet : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kAnimationMs = 300;

  DraggableSheet(double dragScale, int collapsedHeight, QWidget* content, foundation::Clock& clock,
                 foundation::TimerFactory& timers, QWidget* parent = nullptr);
  ~DraggableSheet() override;

  double fraction() const { return _fraction; }
  double collapsedFraction() const;
  bool isAnimating() const;

  // A drag of the grabber by `dy` pixels (downwards positive): the new
  // fraction is the current one minus dy over the drag scale, applied at
  // once when it lies between the collapsed fraction and 1, else ignored.
  void dragBy(double dy);
  // A tap on the grabber: above 0.3 the sheet goes to the collapsed
  // fraction, else to 0.6; it jumps in lightweight mode, else it moves over
  // 300 ms with an ease-in-out curve.
  void tapGrabber();

  Grabber* grabber() const { return _grabber; }
  QWidget* content() const { return _content; }
  QWidget* body() const { return _body; }

 signals:
  void fractionChanged(double fraction);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void setFraction(double fraction);
  void layoutBody();
  void tick();

  double _dragScale;
  int _collapsedHeight;
  double _fraction;
  foundation::Clock& _clock;
  std::unique_ptr<foundation::Timer> _timer;
  QEasingCurve _curve;
  double _from = 0;
  double _to = 0;
  std::chrono::steady_clock::duration _startedAt{};
  QWidget* _body;
  Grabber* _grabber;
  QScrollArea* _scroll;
  QPointer<QWidget> _content;
};

}  // namespace ui::workspace
