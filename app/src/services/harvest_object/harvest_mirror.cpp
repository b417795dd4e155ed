/*
 * Answers reads by asking the organization feature and converting its rows to the app's own
 * values. The follow hands its stream to followStream, so the returned handle owns it and dropping
 * the handle ends the listening; the other two reads are awaited once and give a snapshot.
 */
#include "services/harvest_object/harvest_mirror.h"

#include <algorithm>
#include <utility>

#include "quorvane_api/quorvane_client.h"
#include "services/harvest_object/follow_handle.h"
#include "services/harvest_object/harvest_object_backend.h"

namespace services {

HarvestMirror::Handle HarvestMirror::followHarvestObjects(std::function<void(const Objects&)> listener) {
  return followStream(_organization.watchCachedHarvestObjectsWithSubObjects(), std::move(listener),
                      [](const auto& rows) { return harvestObjectsFrom(rows); });
}

QCoro::Task<std::vector<ListedHarvestObject>> HarvestMirror::getAllCachedHarvestObjects() {
  auto reading = _organization.getAllCachedHarvestObjects();
  const auto rows = co_await std::move(reading);
  co_return listedHarvestObjectsFrom(rows);
}

QCoro::Task<std::vector<shared_kernel::LatLng>> HarvestMirror::machineTrack(std::int64_t machineId,
                                                                           std::int64_t objectKey) {
  auto reading = _organization.getCachedStemsWithDetail(machineId, objectKey);
  auto stems = co_await std::move(reading);
  // Stems read as 12, 3, 7 give the points of 3, 7, 12; stems sharing a number keep the order they
  // were read in.
  std::stable_sort(stems.begin(), stems.end(),
                   [](const auto& a, const auto& b) { return a.stem.stemNumber < b.stem.stemNumber; });
  std::vector<shared_kernel::LatLng> points;
  points.reserve(stems.size());
  for (const auto& stem : stems) points.push_back(stem.position0);
  co_return points;
}

}  // namespace services
