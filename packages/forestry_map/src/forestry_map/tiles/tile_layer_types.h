#pragma once

#include <string>
#include <variant>
#include <vector>

#include <QString>

#include "forestry_map/projection.h"

namespace forestry_map {

class Camera;
struct TileHosts;

// The base map under every forestry map.
enum class TileLayerType { openStreetMap, black, germanyOrthophoto, swedenOrthophoto };

// Forest overlays, in the order they are drawn (bottom first).
enum class OverlayLayerType { naturvarden, sumpskog, avverkningsanmalan, utfordAvverkning, terrangskuggning, lutning };

inline constexpr OverlayLayerType kAllOverlays[] = {
    OverlayLayerType::naturvarden,        OverlayLayerType::sumpskog,         OverlayLayerType::avverkningsanmalan,
    OverlayLayerType::utfordAvverkning,   OverlayLayerType::terrangskuggning, OverlayLayerType::lutning};

// An overlay from the Forest Agency's WMS services.
struct SkogsstyrelsenWms {
  std::string service;
  std::vector<std::string> layers;
  // The service's GetMap endpoint under `host`, ending in "?".
  std::string wmsUrl(const std::string& host) const;
};

// An overlay from the terrain tiles of the backend's public storage.
struct TerrainTiles {
  std::string path;
  // base + "/" + path + "/{z}/{x}/{y}.png"
  std::string urlTemplate(const std::string& terrainTilesBaseUrl) const;
};

using OverlaySource = std::variant<SkogsstyrelsenWms, TerrainTiles>;

// The id of the overlay's label in the map's texts (the menu shows it in
// the language chosen), its source and the camera zoom from which it is
// drawn.
const char* overlayTextId(OverlayLayerType type);
OverlaySource overlaySource(OverlayLayerType type);
int overlayMinZoom(OverlayLayerType type);
std::string toString(TileLayerType type);
std::string toString(OverlayLayerType type);

// The German state orthophoto WMS services, in drawing order.
struct GermanStateOrthophoto {
  std::string state;
  std::string path;
  std::string layer;
  std::string version;
  std::vector<LatLngBounds> boxes;

  // The endpoint under the state's host (TileHosts), ending in "?".
  std::string wmsUrl(const TileHosts& hosts) const;
  // The attribution text (Rhineland-Palatinate's names `year`).
  QString attribution(int year) const;
};

std::vector<GermanStateOrthophoto> germanStateOrthophotos();
// The states of which a box overlaps the camera's visible bounds, in order.
std::vector<GermanStateOrthophoto> germanStatesInView(const Camera& camera);

}  // namespace forestry_map
