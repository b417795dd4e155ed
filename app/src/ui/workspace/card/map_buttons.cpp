/*
 * Provides the map's follow and zoom buttons and moves the map so that the machine stays visible
 * beside other controls. A MapButton paints itself and fades between colours on a frame timer;
 * MapButtons owns the state and passes it to the buttons through relabel. While following, thinned
 * position changes arrive in followPosition. There followSpot picks a free place in the view, and
 * followCentre works out the map centre that puts the machine at that place.
 */
#include "ui/workspace/card/map_buttons.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "forestry_map/map_widget.h"
#include "forestry_map/primitives/rounded_rect_picture.h"
#include "i18n/texts.h"
#include "ui/common/icon_button_name.h"

namespace ui::workspace {

namespace {

constexpr int kGapAfterFollow = 12;
constexpr int kGapBetweenZooms = 4;
constexpr auto kFrame = std::chrono::milliseconds(16);

// Blends each channel, alpha included, from a at t = 0 to b at t = 1: 0 and 255 at 0.5 give
// lround(127.5) = 128.
QColor mix(const QColor& a, const QColor& b, double t) {
  auto lerp = [t](int x, int y) { return static_cast<int>(std::lround(x + (y - x) * t)); };
  return QColor(lerp(a.red(), b.red()), lerp(a.green(), b.green()), lerp(a.blue(), b.blue()),
                lerp(a.alpha(), b.alpha()));
}

}  // namespace

// ---------------------------------------------------------------- MapButton

MapButton::MapButton(Icon icon, foundation::Clock& clock, foundation::TimerFactory& timers, QWidget* parent)
    : QWidget(parent), _icon(icon), _clock(clock), _frames(timers.createTimer(this)) {
  setFixedSize(MapButtons::kButtonSize, MapButtons::kButtonSize);
  setCursor(Qt::PointingHandCursor);
  setAttribute(Qt::WA_Hover, true);
  // Start and target colours are equal at first, so there is nothing to blend until a state
  // changes.
  _fromBackground = targetBackground();
  _fromIcon = targetIconColour();
  connect(_frames.get(), &foundation::Timer::timeout, this, [this] {
    // The update below still runs after the timer stops, so the last paint shows the exact target
    // colours.
    if (progress() >= 1) {
      _changing = false;
      _frames->stop();
    }
    update();
  });
}

MapButton::~MapButton() = default;

void MapButton::setIcon(Icon icon) {
  if (_icon == icon) return;
  _icon = icon;
  update();
}

void MapButton::setActive(bool active) {
  if (_active == active) return;
  // Must come before _active changes: it takes the visible colours as the start of the fade, and
  // they depend on the old state. With the order reversed, a button at rest would jump straight to
  // the new colours.
  startColourChange();
  _active = active;
}

void MapButton::setElevation(int elevation) {
  if (_elevation == elevation) return;
  _elevation = elevation;
  update();
}

QColor MapButton::targetBackground() const {
  return QColor::fromRgba(_active ? kActiveBackground : kBackground);
}

QColor MapButton::targetIconColour() const {
  // Active is tested before disabled, so an active button never shows the faded icon.
  if (_active) return QColor(Qt::black);
  if (!_shownEnabled) return QColor(255, 255, 255, static_cast<int>(std::lround(255 * 0.24)));
  return QColor(Qt::white);
}

double MapButton::progress() const {
  if (!_changing) return 1;
  const auto elapsed = _clock.monotonic() - _changeStart;
  // A frame may arrive late, so the share is held at 1 and the blend can't run past the target.
  // Halfway through the duration it is 0.5.
  return std::clamp(std::chrono::duration<double>(elapsed) / std::chrono::duration<double>(kColourDuration), 0.0, 1.0);
}

QColor MapButton::background() const { return mix(_fromBackground, targetBackground(), progress()); }
QColor MapButton::iconColour() const { return mix(_fromIcon, targetIconColour(), progress()); }

void MapButton::startColourChange() {
  // From what shows now, also in the middle of a change.
  _fromBackground = background();
  _fromIcon = iconColour();
  _changeStart = _clock.monotonic();
  _changing = true;
  _frames->start(kFrame);
  update();
}

// Ends any fade at once and takes the present state as shown. _shownEnabled is updated first
// because targetIconColour reads it.
void MapButton::settle() {
  _shownEnabled = isEnabled();
  _changing = false;
  _frames->stop();
  _fromBackground = targetBackground();
  _fromIcon = targetIconColour();
  update();
}

void MapButton::changeEvent(QEvent* event) {
  // isEnabled() already gives the new value here, while _shownEnabled keeps the old one until
  // startColourChange has captured the colours. The comparison also skips an event that changes
  // nothing visible.
  if (event->type() == QEvent::EnabledChange && _shownEnabled != isEnabled()) {
    startColourChange();
    _shownEnabled = isEnabled();
  }
  QWidget::changeEvent(event);
}

void MapButton::mousePressEvent(QMouseEvent* event) {
  // Each press overwrites the flag, so pressing another button during a left press cancels the
  // click.
  _pressed = event->button() == Qt::LeftButton;
  // Accepting the event keeps it from going on to the parent widget.
  event->accept();
}

void MapButton::mouseReleaseEvent(QMouseEvent* event) {
  // A click needs both press and release of the left button, with the release inside the square;
  // dragging out before letting go cancels it.
  const bool click = _pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
  _pressed = false;
  event->accept();
  if (click && isEnabled()) emit clicked();
}

void MapButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing, true);
  const QRectF box(rect());
  // A faint shadow line under the square.
  if (_elevation > 0) forestry_map::fillRoundedRect(p, box, kCornerRadius, QColor(0, 0, 0, 60));
  // With elevation the face is one pixel shorter than the shadow, which leaves the shadow's lowest
  // row visible.
  forestry_map::fillRoundedRect(p, box.adjusted(0, 0, 0, -(_elevation > 0 ? 1.0 : 0.0)), kCornerRadius,
                                background());

  const QColor colour = iconColour();
  const double inset = (width() - kIconSize) / 2.0;
  const QRectF icon(inset, inset, kIconSize, kIconSize);
  const QPointF c = icon.center();
  switch (_icon) {
    case Icon::plus:
    case Icon::minus: {
      p.setPen(QPen(colour, 3, Qt::SolidLine, Qt::RoundCap));
      const double arm = kIconSize * 0.3;
      p.drawLine(QPointF(c.x() - arm, c.y()), QPointF(c.x() + arm, c.y()));
      if (_icon == Icon::plus) p.drawLine(QPointF(c.x(), c.y() - arm), QPointF(c.x(), c.y() + arm));
      break;
    }
    case Icon::myLocation:
    case Icon::locationSearching: {
      // A target: a ring with four ticks, filled in the middle when following.
      const double ring = kIconSize * 0.3;
      p.setPen(QPen(colour, 2.2));
      p.setBrush(Qt::NoBrush);
      p.drawEllipse(c, ring, ring);
      // The ticks start on the ring at 0.3 of the icon size and end at 0.46, just inside the
      // icon's half width of 0.5.
      const double outer = kIconSize * 0.46;
      p.setPen(QPen(colour, 2.2, Qt::SolidLine, Qt::FlatCap));
      p.drawLine(QPointF(c.x(), c.y() - outer), QPointF(c.x(), c.y() - ring));
      p.drawLine(QPointF(c.x(), c.y() + ring), QPointF(c.x(), c.y() + outer));
      p.drawLine(QPointF(c.x() - outer, c.y()), QPointF(c.x() - ring, c.y()));
      p.drawLine(QPointF(c.x() + ring, c.y()), QPointF(c.x() + outer, c.y()));
      if (_icon == Icon::myLocation) {
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        p.drawEllipse(c, ring * 0.5, ring * 0.5);
      }
      break;
    }
  }
}

// --------------------------------------------------------------- MapButtons

MapButtons::MapButtons(Parts parts, QWidget* parent)
    : QWidget(parent), _map(parts.map), _position(parts.position) {
  setObjectName(QStringLiteral("mapButtons"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  _follow = new MapButton(MapButton::Icon::locationSearching, parts.clock, parts.timers, this);
  _follow->setObjectName(QStringLiteral("followButton"));
  _zoomIn = new MapButton(MapButton::Icon::plus, parts.clock, parts.timers, this);
  _zoomIn->setObjectName(QStringLiteral("zoomInButton"));
  _zoomOut = new MapButton(MapButton::Icon::minus, parts.clock, parts.timers, this);
  _zoomOut->setObjectName(QStringLiteral("zoomOutButton"));
  column->addWidget(_follow);
  column->addSpacing(kGapAfterFollow);
  column->addWidget(_zoomIn);
  column->addSpacing(kGapBetweenZooms);
  column->addWidget(_zoomOut);
  // The height is that of three buttons plus both gaps, 12 + 4 = 16 pixels, so the layout has
  // nothing left to stretch.
  setFixedSize(kButtonSize, 3 * kButtonSize + kGapAfterFollow + kGapBetweenZooms);

  connect(_follow, &MapButton::clicked, this, &MapButtons::toggleFollow);
  connect(_zoomIn, &MapButton::clicked, this, [this] { zoomBy(1); });
  connect(_zoomOut, &MapButton::clicked, this, [this] { zoomBy(-1); });

  _hasPosition = _position.current().has_value();
  connect(&_position, &services::DevicePosition::changed, this,
          [this](const services::DevicePosition::Value& position) { setHasPosition(position.has_value()); });
  connect(&services::LightweightMode::notifier(), &services::LightweightMode::changed, this, [this] { restyle(); });
  restyle();
  i18n::relabelOnLanguageChange(this, [this] { relabel(); });
  // Comes last so that the state set during construction shows at once instead of fading in.
  for (MapButton* button : {_follow, _zoomIn, _zoomOut}) button->settle();
}

MapButtons::~MapButtons() {
  // Following ends with the buttons.
  delete _moves.data();
}

void MapButtons::place(int fromRight) {
  _map.addControl(this, Qt::AlignRight | Qt::AlignBottom, QMargins(0, 0, fromRight, kFromBottom));
}

void MapButtons::setHasPosition(bool has) {
  if (_hasPosition == has) return;
  _hasPosition = has;
  relabel();
}

void MapButtons::restyle() {
  const int elevation = services::LightweightMode::elevation();
  for (MapButton* button : {_follow, _zoomIn, _zoomOut}) button->setElevation(elevation);
}

// Derives the follow button's look, name and enabled state from _following and _hasPosition. Code
// that changes either field must call this afterwards, or the button shows the old state.
void MapButtons::relabel() {
  if (_following) {
    _follow->setIcon(MapButton::Icon::myLocation);
    nameIconButton(*_follow, i18n::t("map.stopFollowingMachine"));
  } else {
    _follow->setIcon(MapButton::Icon::locationSearching);
    nameIconButton(*_follow, i18n::t(_hasPosition ? "map.followMachine" : "map.noMachinePosition"));
  }
  _follow->setActive(_following);
  // While following, the button stays enabled even if the position is lost, so that following can
  // still be stopped.
  _follow->setEnabled(_following || _hasPosition);
  nameIconButton(*_zoomIn, i18n::t("map.zoomIn"));
  nameIconButton(*_zoomOut, i18n::t("map.zoomOut"));
}

// Stores the inputs without moving the map. The function is called anew for each spot, so it can
// report controls that have moved; the rectangles are in view coordinates, and room is the margin
// wanted around the machine.
void MapButtons::setKeepClear(KeepClear keepClear, const QMarginsF& room) {
  _keepClear = std::move(keepClear);
  _room = room;
}

std::optional<MapButtons::Spot> MapButtons::spot() const {
  if (!_keepClear) return std::nullopt;
  return followSpot(_map.camera().viewSize(), _keepClear(), _room);
}

// Brings the machine out from under the controls. While following, this is an ordinary follow
// step; otherwise the map moves only if the machine is in view and covered, so a user who has
// panned away isn't pulled back.
void MapButtons::keepMachineClear() {
  const auto& position = _position.current();
  if (!position) return;
  if (_following) {
    followPosition(position);
    return;
  }
  const auto where = spot();
  if (!where) return;
  // Only a machine in view that lies under a control.
  const forestry_map::Camera& camera = _map.camera();
  const QPointF machine = camera.project(forestry_map::LatLng{position->latitude, position->longitude});
  const QRectF view(QPointF(0, 0), camera.viewSize());
  if (!view.contains(machine)) return;
  // Grows a point into the machine's surroundings: (100, 100) with 20 on each side spans 80 to 120
  // both ways.
  const QRectF room = QRectF(machine, QSizeF(0, 0)).marginsAdded(_room);
  const auto covered = _keepClear();
  if (std::none_of(covered.begin(), covered.end(), [&room](const QRectF& r) { return r.intersects(room); })) return;
  if (auto centre = followCentre(camera, *position, false, where)) _map.controller().moveTo(*centre);
}

void MapButtons::toggleFollow() {
  if (_following) {
    // Deleting the source also drops its connection, so no further position reaches followPosition
    // from it.
    delete _moves.data();
    _following = false;
    relabel();
    return;
  }
  const auto& position = _position.current();
  if (!position) return;
  const forestry_map::Camera& camera = _map.camera();
  // Starting to follow may zoom in to kFollowZoom but never zooms out from a closer view.
  const double zoom = std::max(camera.zoom(), kFollowZoom);
  const auto where = spot();
  // The offset from the view's centre is in pixels, so it has to be worked out at the zoom the map
  // will have after the move. At the old zoom the machine would land beside the spot.
  const auto centre = where ? followCentre(camera.withZoom(zoom), *position, false, where) : std::nullopt;
  _map.controller().moveTo(centre.value_or(forestry_map::LatLng{position->latitude, position->longitude}), zoom);
  _following = true;
  _moves = _position.movedBy(services::PositionMoves::followingMap, this);
  connect(_moves, &services::ThinnedPositions::changed, this,
          [this](const services::DevicePosition::Value& moved) { followPosition(moved); });
  relabel();
}

void MapButtons::followPosition(const services::DevicePosition::Value& position) {
  if (!position || !_following) return;
  // An empty result means the machine may stay where it is on the screen, and the map doesn't
  // move.
  if (auto centre = followCentre(_map.camera(), *position, services::LightweightMode::on(), spot())) {
    _map.controller().moveTo(*centre);
  }
}

// Finds where in the view the machine should stand, and the free area around it. For example, take
// a 400 by 300 view with a control over x 240 to 400 and a room of 60 on each side. The room
// around the centre spans x 140 to 260 and meets the control, so the search runs. It finds the
// area from x 0 to 240, and the point becomes (120, 150).
MapButtons::Spot MapButtons::followSpot(const QSizeF& view, const std::vector<QRectF>& covered,
                                        const QMarginsF& room) {
  const QRectF whole(QPointF(0, 0), view);
  const auto clear = [&covered](const QRectF& area) {
    return std::none_of(covered.begin(), covered.end(), [&area](const QRectF& r) { return r.intersects(area); });
  };
  if (clear(QRectF(whole.center(), QSizeF(0, 0)).marginsAdded(room))) return {whole, whole.center()};
  // The largest rectangle clear of the controls has each side on the
  // view's edge or on a control's edge: try them all (a handful of
  // controls).
  std::vector<double> lefts{0}, rights{view.width()}, tops{0}, bottoms{view.height()};
  for (const QRectF& r : covered) {
    lefts.push_back(r.right());
    rights.push_back(r.left());
    tops.push_back(r.bottom());
    bottoms.push_back(r.top());
  }
  QRectF best;
  for (double left : lefts) {
    for (double right : rights) {
      // Skips pairs that are reversed, reach outside the view or leave less than a pixel.
      if (left < 0 || right > view.width() || right - left < 1) continue;
      for (double top : tops) {
        for (double bottom : bottoms) {
          if (top < 0 || bottom > view.height() || bottom - top < 1) continue;
          const QRectF area(QPointF(left, top), QPointF(right, bottom));
          // The size is compared first, so only a larger area is checked against the controls.
          // Rectangles that merely share an edge don't intersect, which lets an area reach right
          // up to a control. Among equal areas the first one found stays.
          if (area.width() * area.height() > best.width() * best.height() && clear(area)) best = area;
        }
      }
    }
  }
  // No free area was found, so the machine goes to the middle of the view as if there were no
  // controls.
  if (best.isEmpty()) return {whole, whole.center()};
  // The machine's room centred in the area, the machine inside it.
  QPointF point = best.center() + QPointF((room.left() - room.right()) / 2, (room.top() - room.bottom()) / 2);
  // Uneven margins shift the point: 20 on the left and 60 on the right put it 20 left of the
  // middle, so the room extends 40 to either side. If the room is wider than the area, that shift
  // could leave the area, so this axis uses the middle.
  if (room.left() + room.right() > best.width()) point.setX(best.center().x());
  if (room.top() + room.bottom() > best.height()) point.setY(best.center().y());
  return {best, point};
}

std::optional<forestry_map::LatLng> MapButtons::followCentre(const forestry_map::Camera& camera,
                                                             const shared_kernel::Position& position,
                                                             bool lightweight, const std::optional<Spot>& spot) {
  const forestry_map::LatLng point{position.latitude, position.longitude};
  const QRectF view(QPointF(0, 0), camera.viewSize());
  const QRectF area = spot ? spot->area : view;
  const QPointF target = spot ? spot->point : view.center();
  // The centre is found by shifting in screen pixels. In a 400 by 300 view with the machine at
  // (300, 150) and the target at (120, 150), the last line unprojects (380, 150). Centring the map
  // there moves everything 180 to the left, which brings the machine to 120.
  QPointF screen = camera.project(point);
  if (lightweight) {
    const bool inMiddle = screen.x() >= area.left() + kMiddleLow * area.width() &&
                          screen.x() <= area.left() + kMiddleHigh * area.width() &&
                          screen.y() >= area.top() + kMiddleLow * area.height() &&
                          screen.y() <= area.top() + kMiddleHigh * area.height();
    // In lightweight mode the map rests while the machine is within the middle band of the area,
    // which saves a move for each new position.
    if (inMiddle) return std::nullopt;
    if (position.speed >= kLeadMinSpeed) {
      const double lead = kLeadFactor * std::min(area.width(), area.height());
      const double course = position.course * std::numbers::pi / 180.0;
      // Aims at a point ahead of the machine, so more of the way forward is in view. Course 0
      // points up, hence the minus, as screen y grows downwards; course 90 gives (lead, 0), to the
      // right.
      screen += QPointF(lead * std::sin(course), -lead * std::cos(course));
    }
  } else if (target == view.center()) {
    // Without an offset the position itself is the centre, and no projection is needed.
    return point;
  }
  // The centre that draws `screen` at the target.
  return camera.unproject(screen - target + view.center());
}

void MapButtons::zoomBy(double delta) {
  const forestry_map::Camera& camera = _map.camera();
  // Keeps the centre and clamps the zoom, so a click at the end of the range leaves the view
  // unchanged.
  _map.controller().moveTo(camera.centre(), camera.zoomRange().clamp(camera.zoom() + delta));
}

}  // namespace ui::workspace
