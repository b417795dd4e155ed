/*
 * Sizes a bottom sheet by one number, the fraction of the widget's height that its body covers.
 * The grabber turns pointer events into drags and taps; a drag sets the fraction directly, while a
 * tap jumps or starts a timer whose ticks ease it to a target. These changes pass through
 * setFraction, which lays out the body and then emits fractionChanged; a resize adjusts the
 * fraction without the signal. The layout also masks the widget to the body, which lets the
 * pointer through above it.
 */
#include "ui/workspace/card/layer_filter/draggable_sheet.h"

#include <algorithm>
#include <cmath>

#include <QEasingCurve>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

#include "services/preferences/lightweight_mode.h"

namespace ui::workspace {

namespace {

// Pixels a press may move before it counts as a drag.
constexpr double kDragSlop = 4;

// The sheet's body, painted in its own colour whatever the style sheet.
class SheetBody : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), QColor::fromRgba(0xFF343434));
  }
};

// The control points mirror each other, so the motion starts and ends slowly and half the time
// gives half the way.
QEasingCurve easeInOut() {
  QEasingCurve curve(QEasingCurve::BezierSpline);
  curve.addCubicBezierSegment(QPointF(0.42, 0), QPointF(0.58, 1), QPointF(1, 1));
  return curve;
}

}  // namespace

Grabber::Grabber(OnDrag onDrag, bool shown, OnTap onTap, QWidget* parent)
    : QWidget(parent), _onDrag(std::move(onDrag)), _shown(shown), _onTap(std::move(onTap)) {
  setFixedHeight(shown ? kHeight : 0);
  setAttribute(Qt::WA_TransparentForMouseEvents, !shown);
  setCursor(Qt::SizeVerCursor);
}

QSize Grabber::sizeHint() const { return {64, _shown ? kHeight : 0}; }

void Grabber::paintEvent(QPaintEvent*) {
  if (!_shown) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath bar;
  const QRectF r = rect();
  bar.moveTo(r.left(), r.bottom() + 1);
  bar.lineTo(r.left(), r.top() + 8);
  bar.quadTo(r.left(), r.top(), r.left() + 8, r.top());
  bar.lineTo(r.right() + 1 - 8, r.top());
  bar.quadTo(r.right() + 1, r.top(), r.right() + 1, r.top() + 8);
  bar.lineTo(r.right() + 1, r.bottom() + 1);
  bar.closeSubpath();
  p.fillPath(bar, QColor::fromRgba(0xFF151515));
  // The handle: 32 × 4 with rounded ends, 8 pixels below the top.
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(185, 185, 185));
  p.drawRoundedRect(QRectF((width() - 32) / 2.0, 8, 32, 4), 2, 2);
}

void Grabber::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  // Screen positions: the grabber itself moves with the sheet.
  _pressAt = event->globalPosition();
  _lastAt = event->globalPosition();
  _dragging = false;
  event->accept();
}

void Grabber::mouseMoveEvent(QMouseEvent* event) {
  if (!_pressAt) return;
  const QPointF at = event->globalPosition();
  // Until the slop is passed, the distance counts from the press, and only vertically. _lastAt
  // stays at the press meanwhile, so the first drag reports the whole way: pressed at 500, a move
  // to 498 is ignored and one to 495 reports -5.
  if (!_dragging) {
    if (std::abs(at.y() - _pressAt->y()) < kDragSlop) return;
    _dragging = true;
  }
  const double dy = at.y() - _lastAt.y();
  _lastAt = at;
  if (dy != 0 && _onDrag) _onDrag(dy);
}

void Grabber::mouseReleaseEvent(QMouseEvent* event) {
  if (!_pressAt) return;
  // Read before _dragging is cleared; the callback runs last, when the press is fully over.
  const bool tap = !_dragging;
  _pressAt.reset();
  _dragging = false;
  event->accept();
  if (tap && _onTap) _onTap();
}

// Keeps a reference to the clock, which must therefore outlive the sheet; the timer factory is
// used only here. The content may be null; otherwise the scroll area takes ownership of it.
DraggableSheet::DraggableSheet(double dragScale, int collapsedHeight, QWidget* content, foundation::Clock& clock,
                               foundation::TimerFactory& timers, QWidget* parent)
    : QWidget(parent),
      _dragScale(dragScale),
      _collapsedHeight(collapsedHeight),
      _fraction(0),
      _clock(clock),
      _timer(timers.createTimer()),
      _curve(easeInOut()),
      _content(content) {
  _body = new SheetBody(this);
  auto* column = new QVBoxLayout(_body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  _grabber = new Grabber([this](double dy) { dragBy(dy); }, true, [this] { tapGrabber(); }, _body);
  column->addWidget(_grabber);
  _scroll = new QScrollArea(_body);
  _scroll->setFrameShape(QFrame::NoFrame);
  _scroll->setWidgetResizable(true);
  _scroll->setObjectName(QStringLiteral("sheetScroll"));
  // No minimum height: a collapsed body is the grabber alone, never the
  // grabber squeezed over a strip of the content.
  _scroll->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);
  _scroll->setStyleSheet(QStringLiteral("#sheetScroll, #sheetScroll > QWidget { background: transparent; }"));
  _scroll->viewport()->setAutoFillBackground(false);
  if (content) {
    _scroll->setWidget(content);
    // The body's colour shows behind the content.
    content->setAutoFillBackground(false);
  }
  column->addWidget(_scroll, 1);

  _timer->setSingleShot(false);
  connect(_timer.get(), &foundation::Timer::timeout, this, &DraggableSheet::tick);
  // The height may still change before the sheet is shown; resizeEvent then works the collapsed
  // fraction out again.
  _fraction = collapsedFraction();
  layoutBody();
}

DraggableSheet::~DraggableSheet() = default;

// A collapsed height of 44 in 440 gives 0.1. With no height, or less than the collapsed height,
// the result is 1, so it never exceeds the upper limit.
double DraggableSheet::collapsedFraction() const {
  const int available = height();
  if (available <= 0) return 1;
  return std::min(1.0, static_cast<double>(_collapsedHeight) / available);
}

bool DraggableSheet::isAnimating() const { return _timer->isActive(); }

void DraggableSheet::dragBy(double dy) {
  // A NaN would pass both range comparisons below and end up as the fraction.
  if (_dragScale <= 0 || !std::isfinite(dy)) return;
  const double next = _fraction - dy / _dragScale;
  // With a scale of 400, a drag of -40 takes 0.5 to 0.6. A step past either limit is dropped
  // whole, not shortened, and leaves a running animation going.
  if (next < collapsedFraction() || next > 1) return;
  _timer->stop();
  setFraction(next);
}

void DraggableSheet::tapGrabber() {
  const double target = _fraction > 0.3 ? collapsedFraction() : 0.6;
  if (services::LightweightMode::on()) {
    _timer->stop();
    setFraction(target);
    return;
  }
  // Starts from the present fraction, so a tap during an animation turns the sheet round without a
  // jump: at 0.45 on its way up, it goes back down.
  _from = _fraction;
  _to = target;
  _startedAt = _clock.monotonic();
  _timer->start(std::chrono::milliseconds(16));
}

void DraggableSheet::tick() {
  const auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(_clock.monotonic() - _startedAt);
  // Progress comes from elapsed time, not from counted ticks, so late ticks do not lengthen the
  // animation. After 75 ms it is 75000 / 300000 = 0.25.
  const double t = std::clamp(elapsed.count() / (kAnimationMs * 1000.0), 0.0, 1.0);
  if (t >= 1) {
    // Stopped before the last change, so that isAnimating() is already false for receivers of
    // fractionChanged.
    _timer->stop();
    setFraction(_to);
    return;
  }
  setFraction(_from + (_to - _from) * _curve.valueForProgress(t));
}

void DraggableSheet::setFraction(double fraction) {
  if (fraction == _fraction) return;
  _fraction = fraction;
  // Laid out before the signal, so that receivers find the body at its new size.
  layoutBody();
  emit fractionChanged(_fraction);
}

void DraggableSheet::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // A collapsed sheet stays collapsed when the available height changes.
  const int oldHeight = event->oldSize().height();
  // Compares the fraction with the collapsed one for the old height; a first resize has no valid
  // old height and counts as collapsed. With 44 pixels collapsed, going from 440 to 880 turns 0.1
  // into 0.05, and the body stays 44 high.
  const bool wasCollapsed =
      oldHeight <= 0 || std::abs(_fraction - std::min(1.0, static_cast<double>(_collapsedHeight) / oldHeight)) < 1e-9;
  if (wasCollapsed && !isAnimating()) _fraction = collapsedFraction();
  // A smaller height raises the lower limit: an open sheet at 0.15 is lifted to 0.2 when 440
  // shrinks to 220.
  _fraction = std::clamp(_fraction, collapsedFraction(), 1.0);
  layoutBody();
}

void DraggableSheet::layoutBody() {
  // At 0.6 of a height of 500 the body is 300 high and starts at 200.
  const int bodyHeight = static_cast<int>(std::lround(_fraction * height()));
  const QRect bodyRect(0, height() - bodyHeight, width(), bodyHeight);
  _body->setGeometry(bodyRect);
  // Collapsed to the grabber, the content has no room: it is hidden, so that
  // it does not lay itself out for changes no one sees.
  _scroll->setVisible(bodyHeight > Grabber::kHeight);
  // An empty region would remove the mask and make the whole widget take the pointer, so an empty
  // body leaves one pixel.
  setMask(QRegion(bodyRect.isEmpty() ? QRect(0, 0, 1, 1) : bodyRect));
}

}  // namespace ui::workspace
