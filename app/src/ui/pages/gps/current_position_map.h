#pragma once

#include <memory>
#include <string>

#include <QWidget>

#include "forestry_map/projection.h"
#include "foundation/clock.h"
#include "foundation/timer.h"
#include "gps/position_holders.h"
#include "services/gps/device_position.h"

class QLabel;

namespace forestry_map {
class MapWidget;
class TileLayer;
class TileServices;
}  // namespace forestry_map

namespace ui {

class GpsLocationMarker;
class StreetMapNote;
class TrackLogLayer;

// The GPS page's map: street-map tiles, and with a device position its
// marker with the fix's accuracy and the track above it. It starts over the
// middle of Sweden and never follows the position (the operator pans and
// zooms it); while the position is paused, marker and track stand still
// with it.
class CurrentPositionMap : public QWidget {
  Q_OBJECT

 public:
  static constexpr forestry_map::LatLng kStartCentre{63.0, 19.0};
  static constexpr double kStartZoom = 5;
  static constexpr int kMaxNativeZoom = 19;
  // The street map's tile path under its host.
  static constexpr const char* kTilePath = "/{z}/{x}/{y}.png";
  // Added to the tile client's user agent on the street map's requests.
  static constexpr const char* kPackageName = "com.quarnel.app";
  static const QString kAttribution;

  struct Parts {
    // Shared by every map view of the program; outlives this widget (hold
    // `keepAlive` when the owner may go first).
    forestry_map::TileServices& tiles;
    std::shared_ptr<void> keepAlive;
    const services::DevicePosition& position;
    const gps::TrackLogCubit& track;
    foundation::Clock& clock = foundation::Clock::system();
    foundation::TimerFactory& timers = foundation::TimerFactory::system();
  };

  explicit CurrentPositionMap(Parts parts, QWidget* parent = nullptr);
  ~CurrentPositionMap() override;

  forestry_map::MapWidget* map() const { return _map; }
  forestry_map::TileLayer* tileLayer() const { return _tiles; }
  GpsLocationMarker* marker() const { return _marker; }
  TrackLogLayer* trackLayer() const { return _track; }
  QLabel* attribution() const { return _attribution; }
  // Over the map while its street map cannot be reached.
  StreetMapNote* streetMapNote() const { return _streetMapNote; }

  // The street map's User-Agent: the tile client's, then the package name.
  static std::string userAgent(const std::string& clientUserAgent);

 private:
  void follow(const services::DevicePosition::Value& position);

  std::shared_ptr<void> _keepAlive;
  forestry_map::MapWidget* _map = nullptr;
  forestry_map::TileLayer* _tiles = nullptr;
  GpsLocationMarker* _marker = nullptr;
  TrackLogLayer* _track = nullptr;
  QLabel* _attribution = nullptr;
  StreetMapNote* _streetMapNote = nullptr;
};

}  // namespace ui
