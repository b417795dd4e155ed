#pragma once

#include <chrono>
#include <memory>
#include <optional>

#include <QColor>
#include <QPointer>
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

  bool following() const { return _following; }
  bool hasPosition() const { return _hasPosition; }

  MapButton* followButton() const { return _follow; }
  MapButton* zoomInButton() const { return _zoomIn; }
  MapButton* zoomOutButton() const { return _zoomOut; }

  // What the buttons do.
  void toggleFollow();
  void zoomBy(double delta);

  // Where the map centres for a position while following: none when the map
  // stays (lightweight mode with the machine in the middle of the view).
  static std::optional<forestry_map::LatLng> followCentre(const forestry_map::Camera& camera,
                                                           const shared_kernel::Position& position,
                                                           bool lightweight);

 private:
  void followPosition(const services::DevicePosition::Value& position);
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
