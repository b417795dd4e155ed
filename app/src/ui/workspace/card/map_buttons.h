#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QColor>
#include <QMarginsF>
#include <QPointer>
#include <QRectF>
#include <QWidget>

#include "forestry_map/camera.h"
#include "foundation/clock.h"
#include "foundation/timer.h"
#include "services/gps/device_position.h"
#include "services/preferences/lightweight_mode.h"
#include "ui/workspace/card/layer_filter/draggable_sheet.h"

class QAbstractButton;

namespace forestry_map {
class MapWidget;
}

namespace ui::workspace {

class MapButton;

// A column of three buttons over a map: follow the machine, zoom in, zoom
// out. Following centres the map on the machine at zoom 17 or more and then
// on each position that moved; in lightweight mode the map jumps only when
// the machine leaves the middle of the view, ahead of it along its course.
// Lightweight mode is read from services::LightweightMode. Placed by the host (the object map card: 8 pixels from the right and
// kFromBottom from the bottom of the map, MapButtons::place).
class MapButtons : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kButtonSize = 52;
  // 16 pixels clear of the card's collapsed bottom sheet.
  static constexpr int kFromBottom = Grabber::kHeight + 16;
  static constexpr double kFollowZoom = 17;
  // The middle part of the view in which the machine does not move the map
  // (lightweight mode), as fractions of width and height.
  static constexpr double kMiddleLow = 0.3;
  static constexpr double kMiddleHigh = 0.7;
  // How far ahead along the course the map centres, as a part of the
  // view's shorter side, from this speed on.
  static constexpr double kLeadFactor = 0.12;
  static constexpr double kLeadMinSpeed = 1;

  struct Parts {
    forestry_map::MapWidget& map;
    services::DevicePosition& position;
    foundation::Clock& clock = foundation::Clock::system();
    foundation::TimerFactory& timers = foundation::TimerFactory::system();
  };

  explicit MapButtons(Parts parts, QWidget* parent = nullptr);
  ~MapButtons() override;

  // Adds the buttons to the map's lower right corner, `fromRight` pixels
  // from the right and kFromBottom from the bottom.
  void place(int fromRight = 8);

  // The controls over the map (their rectangles in map coordinates, read
  // when the map moves) and the room around the machine's point that they
  // must leave free (a landing's flag above it, its own marker): the map
  // then keeps the machine out from under them (followSpot).
  using KeepClear = std::function<std::vector<QRectF>()>;
  void setKeepClear(KeepClear keepClear, const QMarginsF& room);
  // Brings the machine out from under the controls now, as after they
  // moved: following, the map follows the current position again; else a
  // machine in view but under a control is brought to its spot.
  void keepMachineClear();

  bool following() const { return _following; }
  bool hasPosition() const { return _hasPosition; }

  MapButton* followButton() const { return _follow; }
  MapButton* zoomInButton() const { return _zoomIn; }
  MapButton* zoomOutButton() const { return _zoomOut; }

  // What the buttons do.
  void toggleFollow();
  void zoomBy(double delta);

  // Where on the view the machine is followed: `point` is where it is
  // drawn, `area` the part of the view whose middle it may roam in
  // lightweight mode. The whole view and its centre, unless the machine's
  // `room` about the centre lies under one of the `covered` rectangles: then
  // the largest part of the view clear of them, the room centred in it (or
  // the machine at its centre when the room is larger).
  struct Spot {
    QRectF area;
    QPointF point;
  };
  static Spot followSpot(const QSizeF& view, const std::vector<QRectF>& covered, const QMarginsF& room);
  // Where the map centres for a position while following, so that the
  // machine (or the point ahead of it) is drawn at `spot`'s point (the
  // view's centre without one): none when the map stays (lightweight mode
  // with the machine in the middle of the spot's area).
  static std::optional<forestry_map::LatLng> followCentre(const forestry_map::Camera& camera,
                                                           const shared_kernel::Position& position,
                                                           bool lightweight,
                                                           const std::optional<Spot>& spot = std::nullopt);

 private:
  void followPosition(const services::DevicePosition::Value& position);
  // The spot for the map's camera now (none without controls to clear).
  std::optional<Spot> spot() const;
  void setHasPosition(bool has);
  void relabel();
  void restyle();

  forestry_map::MapWidget& _map;
  services::DevicePosition& _position;
  MapButton* _follow = nullptr;
  MapButton* _zoomIn = nullptr;
  MapButton* _zoomOut = nullptr;
  bool _following = false;
  bool _hasPosition = false;
  QPointer<services::ThinnedPositions> _moves;
  KeepClear _keepClear;
  QMarginsF _room;
};

// One round-cornered square button of the map with an icon drawn in code,
// its tooltip, and colours that change over 200 ms on the injected clock.
class MapButton : public QWidget {
  Q_OBJECT

 public:
  enum class Icon { myLocation, locationSearching, plus, minus };

  static constexpr std::chrono::milliseconds kColourDuration{200};
  static constexpr int kIconSize = 28;
  static constexpr double kCornerRadius = 8;
  static constexpr QRgb kActiveBackground = 0xFF00B8D4;
  static constexpr QRgb kBackground = 0xC8222222;

  MapButton(Icon icon, foundation::Clock& clock, foundation::TimerFactory& timers, QWidget* parent = nullptr);
  ~MapButton() override;

  void setIcon(Icon icon);
  Icon icon() const { return _icon; }
  // Shown active (cyan with a black icon).
  void setActive(bool active);
  bool isActive() const { return _active; }
  // 0 in lightweight mode (no shadow), else 2.
  void setElevation(int elevation);
  int elevation() const { return _elevation; }

  // Shows the target colours at once (the first look, no change to animate).
  void settle();

  // The colours now (mid-change while a change runs) and where they go.
  QColor background() const;
  QColor iconColour() const;
  QColor targetBackground() const;
  QColor targetIconColour() const;

 signals:
  void clicked();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void startColourChange();
  double progress() const;

  Icon _icon;
  foundation::Clock& _clock;
  std::unique_ptr<foundation::Timer> _frames;
  bool _active = false;
  int _elevation = 2;
  bool _pressed = false;
  // The enabled state the colours show (they change after it).
  bool _shownEnabled = true;
  QColor _fromBackground;
  QColor _fromIcon;
  std::chrono::steady_clock::duration _changeStart{};
  bool _changing = false;
};

}  // namespace ui::workspace
