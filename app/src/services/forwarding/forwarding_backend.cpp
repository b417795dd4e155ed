/*
 * Copies forwarding values field by field between the backend client's types and the app's own.
 * Larger conversions build on smaller ones: a landing's outline goes through the point conversion,
 * a map of drops through the single drop. Points and loads go both ways, while drops, landings and
 * summaries only come in.
 */
#include "services/forwarding/forwarding_backend.h"

namespace services {

GeoPoint geoPointFrom(const quorvane_api::GeoPoint& point) { return GeoPoint{point.latitude, point.longitude}; }

std::vector<GeoPoint> geoPointsFrom(const std::vector<quorvane_api::GeoPoint>& points) {
  std::vector<GeoPoint> result;
  result.reserve(points.size());
  for (const auto& point : points) result.push_back(geoPointFrom(point));
  return result;
}

std::vector<quorvane_api::GeoPoint> backendGeoPoints(const std::vector<GeoPoint>& points) {
  std::vector<quorvane_api::GeoPoint> result;
  result.reserve(points.size());
  for (const auto& point : points) result.push_back(quorvane_api::GeoPoint{point.latitude, point.longitude});
  return result;
}

// The fields are passed by position, so the order here must match the target type; two of like
// type swapped would still compile.
ForwarderLoad loadFrom(const quorvane_api::ForwarderLoad& load) {
  return ForwarderLoad{load.id, load.organizationId, load.harvestObjectId, load.harvestSubObjectId,
                       load.assortmentKeys};
}

std::optional<ForwarderLoad> loadFrom(const std::optional<quorvane_api::ForwarderLoad>& load) {
  if (!load) return std::nullopt;
  // The dereferenced value is a plain load, for which the other overload is the exact match, so
  // this does not call itself.
  return loadFrom(*load);
}

quorvane_api::ForwarderLoad backendLoad(const ForwarderLoad& load) {
  return quorvane_api::ForwarderLoad{load.id, load.organizationId, load.harvestObjectId, load.harvestSubObjectId,
                                     load.assortmentKeys};
}

LoadDrop dropFrom(const quorvane_api::LoadDrop& drop) { return LoadDrop{drop.landingId, drop.droppedAt}; }

std::map<std::string, LoadDrop> dropsFrom(const std::map<std::string, quorvane_api::LoadDrop>& drops) {
  std::map<std::string, LoadDrop> result;
  // The source map's keys are unique and are kept as they are, so emplace drops nothing.
  for (const auto& [key, drop] : drops) result.emplace(key, dropFrom(drop));
  return result;
}

Landing landingFrom(const quorvane_api::Landing& landing) {
  Landing result{landing.id, landing.latitude, landing.longitude, landing.name, landing.createdAt, std::nullopt};
  // Filled only when there is one, so a landing without an outline stays distinct from one whose
  // outline has no points.
  if (landing.outline) result.outline = geoPointsFrom(*landing.outline);
  return result;
}

std::vector<Landing> landingsFrom(const std::vector<quorvane_api::Landing>& landings) {
  std::vector<Landing> result;
  result.reserve(landings.size());
  for (const auto& landing : landings) result.push_back(landingFrom(landing));
  return result;
}

std::vector<LandingSummary> landingSummariesFrom(const std::vector<quorvane_api::LandingSummary>& summaries) {
  std::vector<LandingSummary> result;
  result.reserve(summaries.size());
  for (const auto& summary : summaries) {
    LandingSummary converted{summary.landingId, {}};
    converted.assortments.reserve(summary.assortments.size());
    for (const auto& a : summary.assortments) {
      converted.assortments.push_back(
          LandingAssortment{a.assortmentKey, a.name, a.logCount, a.volumeM3, a.markingCount});
    }
    // Moved in once complete, which spares a second copy of its assortment list.
    result.push_back(std::move(converted));
  }
  return result;
}

}  // namespace services
