/*
 * Declares free functions that take a value by const reference and return a new one, for single
 * items and for whole lists.
 */
#pragma once

// Conversions between the backend client's forwarding values and the app's
// own. For the core's sources and install files only.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "quorvane_api/features/forwarding/forwarding_models.h"
#include "services/forwarding/forwarding_values.h"

namespace services {

GeoPoint geoPointFrom(const quorvane_api::GeoPoint& point);
std::vector<GeoPoint> geoPointsFrom(const std::vector<quorvane_api::GeoPoint>& points);
std::vector<quorvane_api::GeoPoint> backendGeoPoints(const std::vector<GeoPoint>& points);

ForwarderLoad loadFrom(const quorvane_api::ForwarderLoad& load);
// Empty in, empty out: the watched active load passes through here, where empty means that no load
// is active.
std::optional<ForwarderLoad> loadFrom(const std::optional<quorvane_api::ForwarderLoad>& load);
quorvane_api::ForwarderLoad backendLoad(const ForwarderLoad& load);

LoadDrop dropFrom(const quorvane_api::LoadDrop& drop);
// Keyed by assortment; a key that is absent has not been dropped at a landing yet.
std::map<std::string, LoadDrop> dropsFrom(const std::map<std::string, quorvane_api::LoadDrop>& drops);

Landing landingFrom(const quorvane_api::Landing& landing);
std::vector<Landing> landingsFrom(const std::vector<quorvane_api::Landing>& landings);

std::vector<LandingSummary> landingSummariesFrom(const std::vector<quorvane_api::LandingSummary>& summaries);

}  // namespace services
