/*
 * Turns the base map and overlay enums into the fixed facts a map needs: text ids, sources, least
 * zooms and names. These come from switches without a default, so that a compiler can warn when a
 * new enumerator has no case. The German orthophotos come from a table instead: germanStatesInView
 * picks the entries whose boxes meet the camera's view, and an entry then builds its endpoint and
 * attribution from its state name. Nothing is kept between calls.
 */
#include "forestry_map/tiles/tile_layer_types.h"

#include "forestry_map/camera.h"
#include "forestry_map/tiles/tile_services.h"

namespace forestry_map {

// Plain joining: a host that ends in a slash would give two slashes in a row.
std::string SkogsstyrelsenWms::wmsUrl(const std::string& host) const {
  return host + "/arcgis/services/Geodataportal/" + service + "/MapServer/WmsServer?";
}

// The marks {z}, {x} and {y} stay in the result, to be filled in per tile.
std::string TerrainTiles::urlTemplate(const std::string& terrainTilesBaseUrl) const {
  return terrainTilesBaseUrl + "/" + path + "/{z}/{x}/{y}.png";
}

// The ids must match the table in englishTileText, which shows the bare id when it finds no entry.
const char* overlayTextId(OverlayLayerType type) {
  switch (type) {
    case OverlayLayerType::naturvarden: return "map.tiles.overlay.natureValues";
    case OverlayLayerType::sumpskog: return "map.tiles.overlay.swampForest";
    case OverlayLayerType::avverkningsanmalan: return "map.tiles.overlay.fellingNotices";
    case OverlayLayerType::utfordAvverkning: return "map.tiles.overlay.fellingsDone";
    case OverlayLayerType::terrangskuggning: return "map.tiles.overlay.hillshade";
    case OverlayLayerType::lutning: return "map.tiles.overlay.slope";
  }
  return "";
}

// The first two overlays share one service and differ in the layers they name. The last two are
// terrain tiles, so a caller has to handle both kinds of the variant.
OverlaySource overlaySource(OverlayLayerType type) {
  switch (type) {
    case OverlayLayerType::naturvarden:
      return SkogsstyrelsenWms{"GeodataportalVisaNaturkultur",
                               {"Nyckelbiotoper", "Objekt_med_Naturvärden61191", "Biotopskydd"}};
    case OverlayLayerType::sumpskog: return SkogsstyrelsenWms{"GeodataportalVisaNaturkultur", {"Sumpskog"}};
    case OverlayLayerType::avverkningsanmalan:
      return SkogsstyrelsenWms{"GeodataportalVisaAvverkningsanmalan", {"Avverkningsanmalan_Skogsstyrelsen"}};
    case OverlayLayerType::utfordAvverkning:
      return SkogsstyrelsenWms{"GeodataportalVisaUtfordavverkning", {"UtfordAvverkning_Skogsstyrelsen"}};
    case OverlayLayerType::terrangskuggning: return TerrainTiles{"hillshade"};
    case OverlayLayerType::lutning: return TerrainTiles{"slope"};
  }
  return TerrainTiles{};
}

// At camera zoom 11 both felling overlays are drawn while hillshade and slope still wait for 12.
int overlayMinZoom(OverlayLayerType type) {
  switch (type) {
    case OverlayLayerType::naturvarden: return 8;
    case OverlayLayerType::sumpskog: return 10;
    case OverlayLayerType::avverkningsanmalan:
    case OverlayLayerType::utfordAvverkning: return 11;
    case OverlayLayerType::terrangskuggning:
    case OverlayLayerType::lutning: return 12;
  }
  return 0;
}

std::string toString(TileLayerType type) {
  switch (type) {
    case TileLayerType::openStreetMap: return "openStreetMap";
    case TileLayerType::black: return "black";
    case TileLayerType::germanyOrthophoto: return "germanyOrthophoto";
    case TileLayerType::swedenOrthophoto: return "swedenOrthophoto";
  }
  return {};
}

std::string toString(OverlayLayerType type) {
  switch (type) {
    case OverlayLayerType::naturvarden: return "naturvarden";
    case OverlayLayerType::sumpskog: return "sumpskog";
    case OverlayLayerType::avverkningsanmalan: return "avverkningsanmalan";
    case OverlayLayerType::utfordAvverkning: return "utfordAvverkning";
    case OverlayLayerType::terrangskuggning: return "terrangskuggning";
    case OverlayLayerType::lutning: return "lutning";
  }
  return {};
}

// The name must match the table in germanStateOrthophotos letter for letter: whatever is neither
// of the first two names gets the Baden-Württemberg host.
std::string GermanStateOrthophoto::wmsUrl(const TileHosts& hosts) const {
  const std::string& host = state == "Rhineland-Palatinate" ? hosts.rhinelandPalatinate
                            : state == "Bavaria"            ? hosts.bavaria
                                                            : hosts.badenWuerttemberg;
  return host + path;
}

QString GermanStateOrthophoto::attribution(int year) const {
  if (state == "Rhineland-Palatinate") {
    return QStringLiteral("©GeoBasis-DE / LVermGeoRP (%1), dl-de/by-2-0").arg(year);
  }
  if (state == "Bavaria") return QStringLiteral("© Bayerische Vermessungsverwaltung, CC BY 4.0");
  return QStringLiteral("© GeoBasis-DE / LGL BW, dl-de/by-2-0");
}

// Two boxes follow a border more closely than one: Bavaria reaches west to 8.97 only north of
// 49.5, and to 9.95 south of it.
std::vector<GermanStateOrthophoto> germanStateOrthophotos() {
  // Boxes: south, west, north, east.
  return {
      {"Rhineland-Palatinate", "/wms/rp_dop20.fcgi?", "rp_dop20", "1.3.0", {{48.96, 6.11, 50.95, 8.51}}},
      {"Bavaria",
       "/od/wms/dop/v1/dop40?",
       "by_dop40c",
       "1.1.1",
       {{47.27, 9.95, 49.5, 13.84}, {49.5, 8.97, 50.57, 13.84}}},
      {"Baden-Württemberg",
       "/owsproxy/ows/WMS_LGL-BW_ATKIS_DOP_20_C?",
       "IMAGES_DOP_20_RGB",
       "1.1.1",
       {{47.53, 7.51, 48.97, 10.5}, {48.97, 8.15, 49.8, 10.5}}},
  };
}

// Boxes of neighbours overlap, so one place can give two states: a small view around 49.0 north,
// 10.2 east gives Bavaria and then Baden-Württemberg.
std::vector<GermanStateOrthophoto> germanStatesInView(const Camera& camera) {
  const LatLngBounds view = camera.visibleBounds();
  std::vector<GermanStateOrthophoto> found;
  for (const auto& state : germanStateOrthophotos()) {
    for (const auto& box : state.boxes) {
      if (box.overlaps(view)) {
        found.push_back(state);
        // One box is enough; going on could add the same state twice.
        break;
      }
    }
  }
  return found;
}

}  // namespace forestry_map
