#include "services/harvest_object/object_map_data.h"

#include <utility>

#include "quorvane_api/quorvane_client.h"
#include "services/forwarding/assortments.h"
#include "services/forwarding/assortments_backend.h"

namespace services {
namespace {

// Follows a watch stream or query watch (value() and changed()).
template <typename Stream, typename T, typename Map>
ObjectMapData::Handle followStream(std::unique_ptr<Stream> stream, ObjectMapData::Listener<T> listener, Map map) {
  Stream* raw = stream.get();
  auto handle = std::make_unique<FollowHandle>(std::move(stream));
  auto deliver = [raw, listener = std::move(listener), map = std::move(map)] {
    if (raw->value()) listener(map(*raw->value()));
  };
  QObject::connect(raw, &Stream::changed, handle.get(), deliver);
  if (raw->value()) deliver();
  return handle;
}

}  // namespace

FollowHandle::~FollowHandle() {
  // The connections go with this object; the stream after them.
  _owned.reset();
}

QCoro::Task<ObjectMapData::Stems> ObjectMapData::loadObjectStems(std::int64_t harvestObjectId,
                                                                 std::optional<std::int64_t> harvestSubObjectId) {
  auto loading = services::loadObjectStems(_client.organization, harvestObjectId, harvestSubObjectId);
  co_return co_await std::move(loading);
}

QCoro::Task<std::vector<local_db::ObjectProduct>> ObjectMapData::productsForObject(std::int64_t harvestObjectId) {
  auto reading = _client.assortmentGroups.productsForObject(harvestObjectId);
  co_return co_await std::move(reading);
}

QCoro::Task<std::optional<std::int64_t>> ObjectMapData::organizationIdFor(std::int64_t harvestObjectId) {
  auto reading = _client.organization.getOrganizationIdForHarvestObject(harvestObjectId);
  co_return co_await std::move(reading);
}

QCoro::Task<std::vector<local_db::LogMatchCriteriaData>> ObjectMapData::criteria(std::int64_t organizationId) {
  auto reading = _client.controlMeasurement.getCriteria(organizationId);
  co_return co_await std::move(reading);
}

ObjectMapData::Handle ObjectMapData::watchMarkings(std::int64_t harvestObjectId,
                                                   std::optional<std::int64_t> harvestSubObjectId,
                                                   Listener<shared_kernel::SharedMarkings> listener) {
  std::optional<shared_kernel::HarvestSubObjectId> sub;
  if (harvestSubObjectId) sub = shared_kernel::HarvestSubObjectId{*harvestSubObjectId};
  auto watch =
      _client.controlMeasurement.watchMarkingsForObject(shared_kernel::HarvestObjectId{harvestObjectId}, sub);
  return followStream(std::move(watch), std::move(listener),
                      [](const shared_kernel::SharedMarkings& m) { return m; });
}

ObjectMapData::Handle ObjectMapData::watchGroups(std::int64_t harvestObjectId,
                                                 Listener<std::vector<quorvane_api::AssortmentGroup>> listener) {
  return followStream(_client.assortmentGroups.watchGroups(harvestObjectId), std::move(listener),
                      [](const std::vector<quorvane_api::AssortmentGroup>& g) { return g; });
}

QCoro::Task<> ObjectMapData::syncGroups(std::int64_t harvestObjectId, std::int64_t organizationId) {
  auto syncing = _client.assortmentGroups.syncGroups(harvestObjectId, organizationId);
  co_await std::move(syncing);
}

QCoro::Task<> ObjectMapData::saveGroups(std::vector<quorvane_api::AssortmentGroup> groups,
                                        std::int64_t harvestObjectId, std::int64_t organizationId) {
  auto saving = _client.assortmentGroups.saveGroups(std::move(groups), harvestObjectId, organizationId);
  co_await std::move(saving);
}

ObjectMapData::Handle ObjectMapData::watchLoadTracks(std::int64_t harvestObjectId, Listener<Tracks> listener) {
  return followStream(_client.forwarding.watchLoadTracks(harvestObjectId), std::move(listener),
                      [](const Tracks& tracks) { return tracks; });
}

ObjectMapData::Handle ObjectMapData::watchLandings(std::int64_t harvestObjectId,
                                                   Listener<std::vector<quorvane_api::Landing>> listener) {
  return followStream(_client.forwarding.watchLandings(harvestObjectId), std::move(listener),
                      [](const std::vector<quorvane_api::Landing>& l) { return l; });
}

QCoro::Task<> ObjectMapData::syncLandings(std::int64_t harvestObjectId, std::int64_t organizationId) {
  auto syncing = _client.forwarding.syncLandings(harvestObjectId, organizationId);
  co_await std::move(syncing);
}

QCoro::Task<std::vector<remote_db::LandingSummaryRow>> ObjectMapData::landingSummary(std::int64_t harvestObjectId) {
  auto reading = _client.forwarding.landingSummary(harvestObjectId);
  co_return co_await std::move(reading);
}

QCoro::Task<quorvane_api::ForwarderLoad> ObjectMapData::startLoad(std::vector<std::string> assortmentKeys,
                                                                  std::int64_t harvestObjectId,
                                                                  std::optional<std::int64_t> harvestSubObjectId,
                                                                  std::int64_t organizationId) {
  return _client.forwarding.startLoad(std::move(assortmentKeys), harvestObjectId, harvestSubObjectId, organizationId);
}

QCoro::Task<quorvane_api::Landing> ObjectMapData::dropAssortments(std::set<std::string> assortmentKeys,
                                                                  std::vector<std::string> assortmentNames,
                                                                  std::optional<std::string> landingId,
                                                                  std::optional<double> latitude,
                                                                  quorvane_api::ForwarderLoad load,
                                                                  std::optional<double> longitude) {
  return _client.forwarding.dropAssortments(std::move(assortmentKeys), std::move(assortmentNames),
                                            std::move(landingId), latitude, std::move(load), longitude);
}

QCoro::Task<quorvane_api::Landing> ObjectMapData::createLanding(std::int64_t harvestObjectId,
                                                                std::int64_t organizationId,
                                                                std::vector<quorvane_api::GeoPoint> outline) {
  return _client.forwarding.createLanding(harvestObjectId, organizationId, std::move(outline));
}

QCoro::Task<> ObjectMapData::setLandingOutline(std::string landingId, std::vector<quorvane_api::GeoPoint> outline) {
  return _client.forwarding.setLandingOutline(std::move(landingId), std::move(outline));
}

QCoro::Task<bool> ObjectMapData::deleteLanding(std::string landingId) {
  return _client.forwarding.deleteLanding(std::move(landingId));
}

QCoro::Task<std::vector<quorvane_api::Landing>> ObjectMapData::getLandings(std::int64_t harvestObjectId) {
  return _client.forwarding.getLandings(harvestObjectId);
}

}  // namespace services
