/*
 * Passes the map's requests on to the backend client and converts between the client's rows and
 * the app's own values in both directions. The one-off calls await the client's task, or hand it
 * straight back, so a failure there reaches the caller through the returned task. The follows of
 * data go through followStream, whose handle owns the stream. No rows are kept in the object
 * itself, only the client reference, which must outlive it; the cache of converted tracks belongs
 * to its own follow.
 */
#include "services/harvest_object/object_map_data.h"

#include <utility>

#include "quorvane_api/quorvane_client.h"
#include "services/forwarding/assortments.h"
#include "services/forwarding/assortments_backend.h"
#include "services/forwarding/forwarding_backend.h"
#include "services/harvest_object/follow_handle.h"

namespace services {

QCoro::Task<ObjectMapData::Stems> ObjectMapData::loadObjectStems(std::int64_t harvestObjectId,
                                                                 std::optional<std::int64_t> harvestSubObjectId) {
  // The qualifier is needed: inside the class the plain name finds this member, which hides the
  // free function.
  auto loading = services::loadObjectStems(_client.organization, harvestObjectId, harvestSubObjectId);
  co_return co_await std::move(loading);
}

QCoro::Task<std::vector<ObjectProduct>> ObjectMapData::productsForObject(std::int64_t harvestObjectId) {
  auto reading = _client.assortmentGroups.productsForObject(harvestObjectId);
  co_return objectProductsFrom(co_await std::move(reading));
}

QCoro::Task<std::optional<std::int64_t>> ObjectMapData::organizationIdFor(std::int64_t harvestObjectId) {
  auto reading = _client.organization.getOrganizationIdForHarvestObject(harvestObjectId);
  co_return co_await std::move(reading);
}

QCoro::Task<std::vector<LogMatchTolerance>> ObjectMapData::criteria(std::int64_t organizationId) {
  auto reading = _client.controlMeasurement.getCriteria(organizationId);
  const auto rows = co_await std::move(reading);
  std::vector<LogMatchTolerance> tolerances;
  tolerances.reserve(rows.size());
  for (const auto& row : rows) {
    // Filled by position in the order LogMatchTolerance declares: top, mid, butt, length. All four
    // are integers, so a swap would compile and compare the wrong measures.
    tolerances.push_back({row.topDiameterTolerance, row.midDiameterTolerance, row.buttDiameterTolerance,
                          row.lengthTolerance});
  }
  co_return tolerances;
}

ObjectMapData::Handle ObjectMapData::watchMarkings(std::int64_t harvestObjectId,
                                                   std::optional<std::int64_t> harvestSubObjectId,
                                                   Listener<shared_kernel::SharedMarkings> listener) {
  std::optional<shared_kernel::HarvestSubObjectId> sub;
  if (harvestSubObjectId) sub = shared_kernel::HarvestSubObjectId{*harvestSubObjectId};
  auto watch =
      _client.controlMeasurement.watchMarkingsForObject(shared_kernel::HarvestObjectId{harvestObjectId}, sub);
  // The first delivery happens inside followStream, before it returns: when a value is there
  // already, the listener runs while the caller does not yet have the handle. It must not rely on
  // the handle being stored.
  return followStream(std::move(watch), std::move(listener),
                      [](const shared_kernel::SharedMarkings& m) { return m; });
}

ObjectMapData::Handle ObjectMapData::watchGroups(std::int64_t harvestObjectId,
                                                 Listener<std::vector<AssortmentGroup>> listener) {
  return followStream(_client.assortmentGroups.watchGroups(harvestObjectId), std::move(listener),
                      [](const std::vector<quorvane_api::AssortmentGroup>& g) { return assortmentGroupsFrom(g); });
}

QCoro::Task<> ObjectMapData::syncGroups(std::int64_t harvestObjectId, std::int64_t organizationId) {
  auto syncing = _client.assortmentGroups.syncGroups(harvestObjectId, organizationId);
  co_await std::move(syncing);
}

QCoro::Task<> ObjectMapData::saveGroups(std::vector<AssortmentGroup> groups, std::int64_t harvestObjectId,
                                        std::int64_t organizationId) {
  auto saving = _client.assortmentGroups.saveGroups(backendAssortmentGroups(groups), harvestObjectId, organizationId);
  co_await std::move(saving);
}

ObjectMapData::Handle ObjectMapData::watchLoadTracks(std::int64_t harvestObjectId, Listener<Tracks> listener) {
  // Each stored track is converted once: a track the watch hands out again
  // (the same shared list) keeps the list it was converted to.
  using Converted = std::map<std::string, std::pair<quorvane_api::SharedTrack, SharedTrack>>;
  // Shared, because followStream copies the conversion into the connection and then calls its own
  // local copy for the first delivery. Both copies must use the same map; held by value, the
  // tracks converted first would be lost and converted again at the next change.
  auto converted = std::make_shared<Converted>();
  return followStream(_client.forwarding.watchLoadTracks(harvestObjectId), std::move(listener),
                      [converted](const std::map<std::string, quorvane_api::SharedTrack>& tracks) {
                        // Built afresh at each delivery, so a load that is no longer in the watch
                        // drops out of the cache as well.
                        Converted next;
                        Tracks result;
                        for (const auto& [loadId, track] : tracks) {
                          SharedTrack own;
                          const auto found = converted->find(loadId);
                          // Compares with the track stored last time, under the same load id. If A
                          // and B were delivered before and now A comes with the same list, B with
                          // a new one and C for the first time, A reuses its converted points
                          // while B and C are converted. Reuse also lets a listener tell an
                          // unchanged track by its pointer.
                          if (found != converted->end() && found->second.first == track) {
                            own = found->second.second;
                          } else if (track) {
                            // A load whose track is null skips this and stays in the result with a
                            // null track, rather than being left out.
                            own = std::make_shared<const std::vector<GeoPoint>>(geoPointsFrom(*track));
                          }
                          next.emplace(loadId, std::make_pair(track, own));
                          // Moved only here, after the cache entry above has taken its copy; the
                          // other way round the cache would keep a null track.
                          result.emplace(loadId, std::move(own));
                        }
                        *converted = std::move(next);
                        return result;
                      });
}

ObjectMapData::Handle ObjectMapData::watchLandings(std::int64_t harvestObjectId,
                                                   Listener<std::vector<Landing>> listener) {
  return followStream(_client.forwarding.watchLandings(harvestObjectId), std::move(listener),
                      [](const std::vector<quorvane_api::Landing>& l) { return landingsFrom(l); });
}

QCoro::Task<> ObjectMapData::syncLandings(std::int64_t harvestObjectId, std::int64_t organizationId) {
  auto syncing = _client.forwarding.syncLandings(harvestObjectId, organizationId);
  co_await std::move(syncing);
}

QCoro::Task<std::vector<LandingSummary>> ObjectMapData::landingSummary(std::int64_t harvestObjectId) {
  auto reading = _client.forwarding.landingSummary(harvestObjectId);
  const auto rows = co_await std::move(reading);
  // The summing up is done on the client's row types, and only the finished summaries are
  // converted.
  co_return landingSummariesFrom(quorvane_api::summariseLandings(rows));
}

ObjectMapData::Handle ObjectMapData::followDatabaseClosing(std::function<void()> onClosing) {
  auto handle = std::make_unique<QObject>();
  local_db::AppDatabase& database = _client.localDatabase().database();
  // A closed database would not announce its closing again, so the callback runs now, before the
  // caller has the handle, and no connection is made.
  if (database.isClosed()) {
    onClosing();
    return handle;
  }
  // With the handle as context, destroying it disconnects the callback.
  QObject::connect(&database, &local_db::AppDatabase::closing, handle.get(), std::move(onClosing));
  return handle;
}

QCoro::Task<ForwarderLoad> ObjectMapData::startLoad(std::vector<std::string> assortmentKeys,
                                                    std::int64_t harvestObjectId,
                                                    std::optional<std::int64_t> harvestSubObjectId,
                                                    std::int64_t organizationId) {
  auto starting =
      _client.forwarding.startLoad(std::move(assortmentKeys), harvestObjectId, harvestSubObjectId, organizationId);
  const auto load = co_await std::move(starting);
  co_return loadFrom(load);
}

QCoro::Task<Landing> ObjectMapData::dropAssortments(std::set<std::string> assortmentKeys,
                                                    std::vector<std::string> assortmentNames,
                                                    std::optional<std::string> landingId,
                                                    std::optional<double> latitude, ForwarderLoad load,
                                                    std::optional<double> longitude) {
  // Latitude and longitude stand on either side of the load in this call. Both are optional
  // doubles, so exchanging them would compile and misplace the drop.
  auto dropping = _client.forwarding.dropAssortments(std::move(assortmentKeys), std::move(assortmentNames),
                                                     std::move(landingId), latitude, backendLoad(load), longitude);
  const auto landing = co_await std::move(dropping);
  co_return landingFrom(landing);
}

QCoro::Task<Landing> ObjectMapData::createLanding(std::int64_t harvestObjectId, std::int64_t organizationId,
                                                  std::vector<GeoPoint> outline) {
  auto creating = _client.forwarding.createLanding(harvestObjectId, organizationId, backendGeoPoints(outline));
  const auto landing = co_await std::move(creating);
  co_return landingFrom(landing);
}

QCoro::Task<> ObjectMapData::setLandingOutline(std::string landingId, std::vector<GeoPoint> outline) {
  // Not a coroutine: the outline is converted during the call, and the client's own task is
  // returned for the caller to await.
  return _client.forwarding.setLandingOutline(std::move(landingId), backendGeoPoints(outline));
}

QCoro::Task<bool> ObjectMapData::deleteLanding(std::string landingId) {
  // The client's answer passes through unchanged, so the caller has to check for false; a refusal
  // is not thrown here.
  return _client.forwarding.deleteLanding(std::move(landingId));
}

QCoro::Task<std::vector<Landing>> ObjectMapData::getLandings(std::int64_t harvestObjectId) {
  auto reading = _client.forwarding.getLandings(harvestObjectId);
  const auto landings = co_await std::move(reading);
  co_return landingsFrom(landings);
}

}  // namespace services
