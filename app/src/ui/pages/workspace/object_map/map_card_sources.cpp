/*
 * Gives the map card one interface over the client's data, the forwarding service, the device
 * position, the preferences and the orthophoto hooks. One-off reads and writes are coroutines that
 * pass straight through to the client or the service. Anything that changes over time is followed
 * through a returned handle: the signal connections use it as their context object, so dropping
 * the handle ends the notifications. The forwarding service and the position may be null, and each
 * method that uses them then falls back to an empty value or a handle that stays silent.
 */
#include "ui/pages/workspace/object_map/map_card_sources.h"

#include <utility>

#include <QPointer>

#include "foundation/async.h"
#include "foundation/preferences.h"
#include "quorvane_api/quorvane_client.h"
#include "services/assortments.h"
#include "services/device_position.h"
#include "ui/pages/workspace/layer_filter/orthophoto_source.h"

namespace ui::workspace {

namespace {

// A follow's handle: a QObject the connections are made in, so that they
// end with it; it may own the stream it listens to.
class Follow : public QObject {
 public:
  // Called without a stream when the signals come from an object somebody else owns, such as the
  // forwarding service; the handle then only scopes the connection.
  explicit Follow(std::unique_ptr<QObject> owned = nullptr) : _owned(std::move(owned)) {}
  ~Follow() override {
    // The connections go with this object; the stream after them.
    _owned.reset();
  }

 private:
  std::unique_ptr<QObject> _owned;
};

// Follows a watch stream or query watch (value() and changed()).
template <typename Stream, typename T, typename Map>
MapCardSources::Handle followStream(std::unique_ptr<Stream> stream, MapCardSources::Listener<T> listener, Map map) {
  // Taken before the stream moves into the handle. The pointer stays good for the lambda because
  // the handle owns the stream and is also the context of the connection that runs the lambda.
  Stream* raw = stream.get();
  auto handle = std::make_unique<Follow>(std::move(stream));
  auto deliver = [raw, listener = std::move(listener), map = std::move(map)] {
    // A stream that has no value yet is passed over in silence, so the listener first hears
    // something when real data has arrived.
    if (raw->value()) listener(map(*raw->value()));
  };
  // connect stores its own copy of the lambda, which leaves the local one usable for the first
  // delivery below.
  QObject::connect(raw, &Stream::changed, handle.get(), deliver);
  // A value already present is delivered synchronously, before the caller has received the handle.
  // A listener must therefore not count on the handle being stored during its first call.
  if (raw->value()) deliver();
  return handle;
}

}  // namespace

ClientMapCardSources::ClientMapCardSources(quorvane_api::QuorvaneClient& client,
                                           services::ForwardingService* forwarding,
                                           services::DevicePosition* position, foundation::Preferences& preferences,
                                           Orthophoto orthophoto)
    : _client(client),
      _forwarding(forwarding),
      _position(position),
      _preferences(preferences),
      _orthophoto(std::move(orthophoto)) {}

// Without a listen hook the caller still gets a handle, one with no connections, and need not
// treat a missing orthophoto as a special case.
MapCardSources::Handle ClientMapCardSources::listenOrthophoto(std::function<void()> onChange) {
  if (_orthophoto.listen) return _orthophoto.listen(std::move(onChange));
  return std::make_unique<Follow>();
}

void ClientMapCardSources::refreshOrthophoto() {
  if (_orthophoto.refresh) _orthophoto.refresh();
}

// Null tiles mean that there is no orthophoto to show, either because no hook was given or because
// the hook itself returned null.
forestry_map::OrthophotoTilesRef ClientMapCardSources::orthophoto() {
  return _orthophoto.current ? _orthophoto.current() : nullptr;
}

// Turns a source into the three hooks. They hold it through a QPointer, so they may outlive it:
// once the source is deleted, listening yields a silent handle, refreshing does nothing and the
// current tiles are null.
ClientMapCardSources::Orthophoto ClientMapCardSources::orthophotoOf(OrthophotoSource& source) {
  QPointer<OrthophotoSource> s(&source);
  Orthophoto hooks;
  hooks.listen = [s](std::function<void()> onChange) -> Handle {
    auto handle = std::make_unique<Follow>();
    if (s) {
      // The tiles carried by the signal are dropped. The listener only learns that something
      // changed and reads the new tiles through orthophoto().
      QObject::connect(s, &OrthophotoSource::changed, handle.get(),
                       [onChange = std::move(onChange)](const forestry_map::OrthophotoTilesRef&) { onChange(); });
    }
    return handle;
  };
  hooks.refresh = [s] {
    // Runs detached, so the caller neither waits for the refresh nor sees its result; new tiles
    // are announced by the source's changed signal.
    if (s) foundation::startDetached(s->refresh(), "map card: orthophoto refresh");
  };
  hooks.current = [s]() -> forestry_map::OrthophotoTilesRef { return s ? s->current() : nullptr; };
  return hooks;
}

std::optional<services::LogCards> ClientMapCardSources::storedLogCards() {
  return services::LogCardsPreference::current(_preferences);
}

void ClientMapCardSources::storeLogCards(services::LogCards cards) {
  services::LogCardsPreference::set(cards, _preferences);
}

services::LayerSwitches ClientMapCardSources::storedLayerSwitches() {
  return services::LayerFilterPreference::current(_preferences);
}

void ClientMapCardSources::storeLayerSwitches(const services::LayerSwitches& switches) {
  services::LayerFilterPreference::set(switches, _preferences);
}

QCoro::Task<MapCardStems> ClientMapCardSources::loadObjectStems(std::int64_t harvestObjectId,
                                                                std::optional<std::int64_t> harvestSubObjectId) {
  // QCoro tasks start running at once, so _client is read here before the first suspension, and
  // after that this coroutine needs only the named task. The other pass-through coroutines below
  // follow the same pattern.
  auto loading = services::loadObjectStems(_client.organization, harvestObjectId, harvestSubObjectId);
  co_return co_await std::move(loading);
}

QCoro::Task<std::vector<local_db::ObjectProduct>> ClientMapCardSources::productsForObject(
    std::int64_t harvestObjectId) {
  auto reading = _client.assortmentGroups.productsForObject(harvestObjectId);
  co_return co_await std::move(reading);
}

QCoro::Task<std::optional<std::int64_t>> ClientMapCardSources::organizationIdFor(std::int64_t harvestObjectId) {
  auto reading = _client.organization.getOrganizationIdForHarvestObject(harvestObjectId);
  co_return co_await std::move(reading);
}

QCoro::Task<std::vector<local_db::LogMatchCriteriaData>> ClientMapCardSources::criteria(std::int64_t organizationId) {
  auto reading = _client.controlMeasurement.getCriteria(organizationId);
  co_return co_await std::move(reading);
}

MapCardSources::Handle ClientMapCardSources::watchMarkings(std::int64_t harvestObjectId,
                                                           std::optional<std::int64_t> harvestSubObjectId,
                                                           Listener<std::vector<shared_kernel::Marking>> listener) {
  // The plain ids are wrapped in typed ones for the client. An absent sub-object stays nullopt and
  // is not turned into some id such as 0.
  std::optional<shared_kernel::HarvestSubObjectId> sub;
  if (harvestSubObjectId) sub = shared_kernel::HarvestSubObjectId{*harvestSubObjectId};
  auto watch =
      _client.controlMeasurement.watchMarkingsForObject(shared_kernel::HarvestObjectId{harvestObjectId}, sub);
  // The mapping returns a copy, so the listener receives a vector of its own and not a reference
  // into the stream's value.
  return followStream(std::move(watch), std::move(listener),
                      [](const std::vector<shared_kernel::Marking>& m) { return m; });
}

MapCardSources::Handle ClientMapCardSources::watchGroups(
    std::int64_t harvestObjectId, Listener<std::vector<quorvane_api::AssortmentGroup>> listener) {
  return followStream(_client.assortmentGroups.watchGroups(harvestObjectId), std::move(listener),
                      [](const std::vector<quorvane_api::AssortmentGroup>& g) { return g; });
}

QCoro::Task<> ClientMapCardSources::syncGroups(std::int64_t harvestObjectId, std::int64_t organizationId) {
  auto syncing = _client.assortmentGroups.syncGroups(harvestObjectId, organizationId);
  co_await std::move(syncing);
}

// The groups are taken by value and moved on, so the caller's list need not stay alive while the
// save is suspended.
QCoro::Task<> ClientMapCardSources::saveGroups(std::vector<quorvane_api::AssortmentGroup> groups,
                                               std::int64_t harvestObjectId, std::int64_t organizationId) {
  auto saving = _client.assortmentGroups.saveGroups(std::move(groups), harvestObjectId, organizationId);
  co_await std::move(saving);
}

MapCardSources::Handle ClientMapCardSources::watchLoadTracks(std::int64_t harvestObjectId,
                                                             Listener<MapCardTracks> listener) {
  // Each change converts the whole set of tracks again, not just the track that changed.
  return followStream(_client.forwarding.watchLoadTracks(harvestObjectId), std::move(listener),
                      [](const std::map<std::string, std::vector<quorvane_api::GeoPoint>>& tracks) {
                        MapCardTracks out;
                        for (const auto& [id, points] : tracks) {
                          // The entry is made before its points are copied, so a track without
                          // points still reaches the listener, as an empty line under its id.
                          auto& line = out[id];
                          line.reserve(points.size());
                          // Latitude goes first. A track of two points becomes a line of two pairs
                          // in the same order.
                          for (const auto& p : points) line.push_back({p.latitude, p.longitude});
                        }
                        return out;
                      });
}

MapCardSources::Handle ClientMapCardSources::watchLandings(std::int64_t harvestObjectId,
                                                           Listener<std::vector<quorvane_api::Landing>> listener) {
  return followStream(_client.forwarding.watchLandings(harvestObjectId), std::move(listener),
                      [](const std::vector<quorvane_api::Landing>& l) { return l; });
}

QCoro::Task<> ClientMapCardSources::syncLandings(std::int64_t harvestObjectId, std::int64_t organizationId) {
  auto syncing = _client.forwarding.syncLandings(harvestObjectId, organizationId);
  co_await std::move(syncing);
}

QCoro::Task<std::vector<remote_db::LandingSummaryRow>> ClientMapCardSources::landingSummary(
    std::int64_t harvestObjectId) {
  auto reading = _client.forwarding.landingSummary(harvestObjectId);
  co_return co_await std::move(reading);
}

// Reports changes only and makes no first call, unlike followTrackPoints(); the caller reads the
// starting state from claimed().
MapCardSources::Handle ClientMapCardSources::listenClaimed(std::function<void()> onChange) {
  auto handle = std::make_unique<Follow>();
  if (_forwarding) {
    QObject::connect(_forwarding, &services::ForwardingService::claimedChanged, handle.get(), std::move(onChange));
  }
  return handle;
}

MapCardSources::Handle ClientMapCardSources::listenProgress(std::function<void()> onChange) {
  auto handle = std::make_unique<Follow>();
  if (_forwarding) {
    // The lambda drops the progress in the signal, because the listener takes no argument and
    // reads progress() instead.
    QObject::connect(_forwarding, &services::ForwardingService::progressChanged, handle.get(),
                     [onChange = std::move(onChange)](const std::optional<services::LoadProgress>&) { onChange(); });
  }
  return handle;
}

// Without a forwarding service nothing counts as claimed, so the card can use the empty set as it
// would any other; hauled() does the same.
std::unordered_set<local_db::LogRef> ClientMapCardSources::claimed() {
  return _forwarding ? _forwarding->claimed() : std::unordered_set<local_db::LogRef>{};
}

std::optional<services::LoadProgress> ClientMapCardSources::progress() {
  return _forwarding ? _forwarding->progress() : std::nullopt;
}

std::unordered_set<local_db::LogRef> ClientMapCardSources::hauled() {
  return _forwarding ? _forwarding->hauled() : std::unordered_set<local_db::LogRef>{};
}

QCoro::Task<> ClientMapCardSources::refreshClaimed(std::int64_t harvestObjectId) {
  // With no service the task completes at once, so awaiting it is fine in either case.
  if (!_forwarding) co_return;
  auto refreshing = _forwarding->refreshClaimed(harvestObjectId);
  co_await std::move(refreshing);
}

// The listener is called once before this returns, with empty track points if there is no service,
// so it has a starting state in both cases.
MapCardSources::Handle ClientMapCardSources::followTrackPoints(Listener<services::TrackPoints> listener) {
  auto handle = std::make_unique<Follow>();
  if (!_forwarding) {
    listener(services::TrackPoints());
    return handle;
  }
  // The listener is copied into the connection, not moved, because it is called once more on the
  // next line.
  QObject::connect(_forwarding, &services::ForwardingService::trackPointsChanged, handle.get(), listener);
  listener(_forwarding->trackPoints());
  return handle;
}

// Both the service and the position are dereferenced below, so one of them missing is enough for
// nullopt.
std::optional<forwarding::MapForwardingParts> ClientMapCardSources::forwardingParts() {
  if (!_forwarding || !_position) return std::nullopt;
  return forwarding::MapForwardingParts{*_forwarding, _client.forwarding, *_position};
}

MapCardSources::Handle ClientMapCardSources::followPosition(Listener<std::optional<shared_kernel::Position>> listener) {
  auto handle = std::make_unique<Follow>();
  // Here the listener is not called at all without a position source, not even with nullopt. The
  // caller has to begin from "no position" by itself.
  if (!_position) return handle;
  QObject::connect(_position, &services::DevicePosition::changed, handle.get(), listener);
  // Hands on the current position straight away, so the card need not wait for the next change.
  listener(_position->current());
  return handle;
}

void ClientMapCardSources::setPosition(const shared_kernel::Position& position) {
  // Without a position source the new position is dropped silently.
  if (_position) _position->set(position);
}

}  // namespace ui::workspace
