/*
 * Answers the card's reads, follows and writes by passing them on to the object's map data, the
 * preferences, the forwarding service, the device position and a set of orthophoto functions. The
 * service, the position and each orthophoto function may be absent, and the methods that use them
 * check for that on every call. Follows built here share one pattern: a new Follow is the receiver
 * of a Qt connection, so destroying the returned handle disconnects the listener. Follows of the
 * object's own data get their handle from _data instead.
 */
#include "ui/workspace/card/map_card_sources.h"

#include <utility>

#include <QPointer>

#include "foundation/async.h"
#include "foundation/preferences.h"
#include "services/forwarding/assortments.h"
#include "services/gps/device_position.h"
#include "ui/workspace/card/layer_filter/orthophoto_source.h"

namespace ui::workspace {

namespace {

using Follow = services::FollowHandle;

}  // namespace

// The map data and the hooks are held by value. The service, the position and the preferences are
// only borrowed, so they must outlive this object.
ClientMapCardSources::ClientMapCardSources(services::ObjectMapData data,
                                           services::ForwardingService* forwarding,
                                           services::DevicePosition* position, foundation::Preferences& preferences,
                                           Orthophoto orthophoto)
    : _data(std::move(data)),
      _forwarding(forwarding),
      _position(position),
      _preferences(preferences),
      _orthophoto(std::move(orthophoto)) {}

MapCardSources::Handle ClientMapCardSources::listenOrthophoto(std::function<void()> onChange) {
  if (_orthophoto.listen) return _orthophoto.listen(std::move(onChange));
  // Without a hook the caller still gets a real handle, one that is connected to nothing.
  return std::make_unique<Follow>();
}

void ClientMapCardSources::refreshOrthophoto() {
  if (_orthophoto.refresh) _orthophoto.refresh();
}

forestry_map::OrthophotoTilesRef ClientMapCardSources::orthophoto() {
  return _orthophoto.current ? _orthophoto.current() : nullptr;
}

ClientMapCardSources::Orthophoto ClientMapCardSources::orthophotoOf(OrthophotoSource& source) {
  // The hooks capture this QPointer, not the reference, so they can outlive the source: once it is
  // destroyed, listening connects nothing, a refresh does nothing and the current tiles are null.
  QPointer<OrthophotoSource> s(&source);
  Orthophoto hooks;
  hooks.listen = [s](std::function<void()> onChange) -> Handle {
    auto handle = std::make_unique<Follow>();
    if (s) {
      // The handle is the connection's context object, which ties the connection to its life. The
      // new tiles in the signal are dropped, because the listener takes no argument; it reads them
      // through orthophoto().
      QObject::connect(s, &OrthophotoSource::changed, handle.get(),
                       [onChange = std::move(onChange)](const forestry_map::OrthophotoTilesRef&) { onChange(); });
    }
    return handle;
  };
  hooks.refresh = [s] {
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
  // Not a coroutine itself: it returns the task made by _data, and the caller awaits that one. The
  // other plain forwards to _data below work the same way.
  return _data.loadObjectStems(harvestObjectId, harvestSubObjectId);
}

QCoro::Task<std::vector<services::ObjectProduct>> ClientMapCardSources::productsForObject(
    std::int64_t harvestObjectId) {
  return _data.productsForObject(harvestObjectId);
}

QCoro::Task<std::optional<std::int64_t>> ClientMapCardSources::organizationIdFor(std::int64_t harvestObjectId) {
  return _data.organizationIdFor(harvestObjectId);
}

QCoro::Task<std::vector<services::LogMatchTolerance>> ClientMapCardSources::criteria(std::int64_t organizationId) {
  return _data.criteria(organizationId);
}

MapCardSources::Handle ClientMapCardSources::watchMarkings(std::int64_t harvestObjectId,
                                                           std::optional<std::int64_t> harvestSubObjectId,
                                                           Listener<shared_kernel::SharedMarkings> listener) {
  return _data.watchMarkings(harvestObjectId, harvestSubObjectId, std::move(listener));
}

MapCardSources::Handle ClientMapCardSources::watchGroups(
    std::int64_t harvestObjectId, Listener<std::vector<services::AssortmentGroup>> listener) {
  return _data.watchGroups(harvestObjectId, std::move(listener));
}

QCoro::Task<> ClientMapCardSources::syncGroups(std::int64_t harvestObjectId, std::int64_t organizationId) {
  return _data.syncGroups(harvestObjectId, organizationId);
}

QCoro::Task<> ClientMapCardSources::saveGroups(std::vector<services::AssortmentGroup> groups,
                                               std::int64_t harvestObjectId, std::int64_t organizationId) {
  return _data.saveGroups(std::move(groups), harvestObjectId, organizationId);
}

MapCardSources::Handle ClientMapCardSources::watchLoadTracks(std::int64_t harvestObjectId,
                                                             Listener<MapCardTracks> listener) {
  // Tracks and landings come from _data, not from the forwarding service, so these follows work
  // even when _forwarding is null.
  return _data.watchLoadTracks(harvestObjectId, std::move(listener));
}

MapCardSources::Handle ClientMapCardSources::watchLandings(std::int64_t harvestObjectId,
                                                           Listener<std::vector<services::Landing>> listener) {
  return _data.watchLandings(harvestObjectId, std::move(listener));
}

QCoro::Task<> ClientMapCardSources::syncLandings(std::int64_t harvestObjectId, std::int64_t organizationId) {
  return _data.syncLandings(harvestObjectId, organizationId);
}

QCoro::Task<std::vector<services::LandingSummary>> ClientMapCardSources::landingSummary(
    std::int64_t harvestObjectId) {
  return _data.landingSummary(harvestObjectId);
}

MapCardSources::Handle ClientMapCardSources::listenClaimed(std::function<void()> onChange) {
  auto handle = std::make_unique<Follow>();
  if (_forwarding) {
    // Nothing is replayed here: the listener hears only of later changes and has to call claimed()
    // for the set as it stands. Without a service the handle is returned unconnected and the
    // listener is never called.
    QObject::connect(_forwarding, &services::ForwardingService::claimedChanged, handle.get(), std::move(onChange));
  }
  return handle;
}

MapCardSources::Handle ClientMapCardSources::listenProgress(std::function<void()> onChange) {
  auto handle = std::make_unique<Follow>();
  if (_forwarding) {
    // The signal carries the new progress, but the listener takes no argument, so the lambda drops
    // it and the card reads progress() instead.
    QObject::connect(_forwarding, &services::ForwardingService::progressChanged, handle.get(),
                     [onChange = std::move(onChange)](const std::optional<services::LoadProgress>&) { onChange(); });
  }
  return handle;
}

std::unordered_set<shared_kernel::LogRef> ClientMapCardSources::claimed() {
  // No service reads the same as a service with nothing claimed: an empty set. progress() and
  // hauled() follow the same rule with nullopt and an empty set.
  return _forwarding ? _forwarding->claimed() : std::unordered_set<shared_kernel::LogRef>{};
}

std::optional<services::LoadProgress> ClientMapCardSources::progress() {
  return _forwarding ? _forwarding->progress() : std::nullopt;
}

std::unordered_set<shared_kernel::LogRef> ClientMapCardSources::hauled() {
  return _forwarding ? _forwarding->hauled() : std::unordered_set<shared_kernel::LogRef>{};
}

QCoro::Task<> ClientMapCardSources::refreshClaimed(std::int64_t harvestObjectId) {
  // A coroutine, unlike the forwards to _data, so that callers can await it with or without a
  // service; without one the task finishes with nothing done.
  if (!_forwarding) co_return;
  // The inner task is a local of this coroutine, so it stays alive until the await below is over.
  auto refreshing = _forwarding->refreshClaimed(harvestObjectId);
  co_await std::move(refreshing);
}

MapCardSources::Handle ClientMapCardSources::followTrackPoints(Listener<services::TrackPoints> listener) {
  auto handle = std::make_unique<Follow>();
  if (!_forwarding) {
    // Keeps the replay promise without a service: one empty track at once, and nothing after it.
    listener(services::TrackPoints());
    return handle;
  }
  // The listener is copied into the connection, not moved, because the next line still calls it.
  // Connecting first means that a change signalled during that call is not missed. The replay runs
  // before this method returns, so the listener must not count on the caller having the handle
  // yet.
  QObject::connect(_forwarding, &services::ForwardingService::trackPointsChanged, handle.get(), listener);
  listener(_forwarding->trackPoints());
  return handle;
}

std::optional<forwarding::MapForwardingParts> ClientMapCardSources::forwardingParts() {
  // Both are dereferenced below, so either one missing means no parts at all.
  if (!_forwarding || !_position) return std::nullopt;
  // The state pointer is not given here; MapCardForwarding sets it to the controller's state
  // before it builds the rows.
  return forwarding::MapForwardingParts{*_forwarding, _data, *_position};
}

MapCardSources::Handle ClientMapCardSources::followPosition(Listener<std::optional<shared_kernel::Position>> listener) {
  auto handle = std::make_unique<Follow>();
  // Without a position holder the listener is not called at all, not even with nullopt, unlike
  // followTrackPoints(), which replays an empty value.
  if (!_position) return handle;
  QObject::connect(_position, &services::DevicePosition::changed, handle.get(), listener);
  // Replayed after connecting, in the same order as in followTrackPoints(), and again before the
  // caller has the handle.
  listener(_position->current());
  return handle;
}

void ClientMapCardSources::setPosition(const shared_kernel::Position& position) {
  // Without a holder the position is dropped silently.
  if (_position) _position->set(position);
}

}  // namespace ui::workspace
