#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include <QObject>
#include <qcoro/qcorotask.h>

#include "forestry_map/tiles/orthophoto_tiles.h"
#include "services/forwarding/forwarding_service.h"
#include "services/forwarding/load_review.h"
#include "services/harvest_object/object_map_data.h"
#include "services/preferences/layer_filter_preference.h"
#include "ui/workspace/forwarding/map_forwarding_parts.h"
#include "shared_kernel/geo.h"
#include "shared_kernel/harvest_object.h"
#include "shared_kernel/marking.h"

namespace foundation {
class Preferences;
}
namespace services {
class DevicePosition;
}

namespace ui::workspace {

class OrthophotoSource;

using MapCardStems = services::ObjectMapData::Stems;
using MapCardTracks = services::ObjectMapData::Tracks;

// Everything the object map card reads, follows and writes outside itself:
// the object's map data, the forwarding service, the device
// position, the preferences and the orthophoto source. The card holds one
// for its life; tests hand in fakes.
//
// A follow gives a handle: the listener is told for as long as the handle
// lives (replaying follows tell the latest value at once, when there is
// one); dropping the handle ends the follow.
class MapCardSources {
 public:
  using Handle = services::ObjectMapData::Handle;
  template <typename T>
  using Listener = services::ObjectMapData::Listener<T>;

  virtual ~MapCardSources() = default;

  // ---- orthophoto source (process-wide)
  virtual Handle listenOrthophoto(std::function<void()> onChange) = 0;
  // Started, not awaited; never fails.
  virtual void refreshOrthophoto() = 0;
  // The source's current tiles (none until a refresh succeeded).
  virtual forestry_map::OrthophotoTilesRef orthophoto() { return nullptr; }

  // ---- preferences
  virtual std::optional<services::LogCards> storedLogCards() = 0;
  virtual void storeLogCards(services::LogCards cards) = 0;
  virtual services::LayerSwitches storedLayerSwitches() = 0;
  virtual void storeLayerSwitches(const services::LayerSwitches& switches) = 0;

  // ---- harvest mirror and organization
  virtual QCoro::Task<MapCardStems> loadObjectStems(std::int64_t harvestObjectId,
                                                    std::optional<std::int64_t> harvestSubObjectId) = 0;
  virtual QCoro::Task<std::vector<services::ObjectProduct>> productsForObject(std::int64_t harvestObjectId) = 0;
  virtual QCoro::Task<std::optional<std::int64_t>> organizationIdFor(std::int64_t harvestObjectId) = 0;
  virtual QCoro::Task<std::vector<services::LogMatchTolerance>> criteria(std::int64_t organizationId) = 0;
  // Each result one list, shared (not copied) by whoever keeps it.
  virtual Handle watchMarkings(std::int64_t harvestObjectId, std::optional<std::int64_t> harvestSubObjectId,
                               Listener<shared_kernel::SharedMarkings> listener) = 0;

  // ---- assortment groups
  virtual Handle watchGroups(std::int64_t harvestObjectId,
                             Listener<std::vector<services::AssortmentGroup>> listener) = 0;
  virtual QCoro::Task<> syncGroups(std::int64_t harvestObjectId, std::int64_t organizationId) = 0;
  virtual QCoro::Task<> saveGroups(std::vector<services::AssortmentGroup> groups, std::int64_t harvestObjectId,
                                   std::int64_t organizationId) = 0;

  // ---- forwarding feature
  virtual Handle watchLoadTracks(std::int64_t harvestObjectId, Listener<MapCardTracks> listener) = 0;
  virtual Handle watchLandings(std::int64_t harvestObjectId,
                               Listener<std::vector<services::Landing>> listener) = 0;
  virtual QCoro::Task<> syncLandings(std::int64_t harvestObjectId, std::int64_t organizationId) = 0;
  virtual QCoro::Task<std::vector<services::LandingSummary>> landingSummary(std::int64_t harvestObjectId) = 0;

  // ---- forwarding service (process-wide; without one: no load, nothing
  // claimed, no forwarding rows)
  virtual Handle listenClaimed(std::function<void()> onChange) = 0;
  virtual Handle listenProgress(std::function<void()> onChange) = 0;
  virtual std::unordered_set<shared_kernel::LogRef> claimed() = 0;
  virtual std::optional<services::LoadProgress> progress() = 0;
  virtual std::unordered_set<shared_kernel::LogRef> hauled() = 0;
  virtual QCoro::Task<> refreshClaimed(std::int64_t harvestObjectId) = 0;
  // Replaying: the active load's live track (empty without a load) at
  // once, then as it changes (shared points, not a copy).
  virtual Handle followTrackPoints(Listener<services::TrackPoints> listener) = 0;
  // What the card's forwarding rows (load panel, landings, drawing, review)
  // work with; none without a forwarding service or a device position: the
  // card then shows no forwarding rows.
  virtual std::optional<forwarding::MapForwardingParts> forwardingParts() = 0;

  // ---- device position (process-wide)
  // Replaying: the latest position comes at once.
  virtual Handle followPosition(Listener<std::optional<shared_kernel::Position>> listener) = 0;
  virtual void setPosition(const shared_kernel::Position& position) = 0;
  // The position holder for the location marker (none without one).
  virtual services::DevicePosition* devicePosition() = 0;

  // Calls `onClosing` when the local database is about to close, at once
  // when it is closed already (none: it is not told).
  virtual Handle followDatabaseClosing(std::function<void()> onClosing) {
    (void)onClosing;
    return nullptr;
  }
};

// The program's sources, forwarded: the object's map data over the backend
// client, the forwarding service and the device position (either may be
// none) and the preferences. The orthophoto hooks are empty until a source
// is set.
class ClientMapCardSources final : public MapCardSources {
 public:
  struct Orthophoto {
    std::function<Handle(std::function<void()>)> listen;
    std::function<void()> refresh;
    std::function<forestry_map::OrthophotoTilesRef()> current;
  };
  // The hooks over the program's orthophoto source.
  static Orthophoto orthophotoOf(OrthophotoSource& source);

  ClientMapCardSources(services::ObjectMapData data, services::ForwardingService* forwarding,
                       services::DevicePosition* position, foundation::Preferences& preferences,
                       Orthophoto orthophoto = {});

  Handle listenOrthophoto(std::function<void()> onChange) override;
  void refreshOrthophoto() override;
  forestry_map::OrthophotoTilesRef orthophoto() override;
  std::optional<services::LogCards> storedLogCards() override;
  void storeLogCards(services::LogCards cards) override;
  services::LayerSwitches storedLayerSwitches() override;
  void storeLayerSwitches(const services::LayerSwitches& switches) override;
  QCoro::Task<MapCardStems> loadObjectStems(std::int64_t harvestObjectId,
                                            std::optional<std::int64_t> harvestSubObjectId) override;
  QCoro::Task<std::vector<services::ObjectProduct>> productsForObject(std::int64_t harvestObjectId) override;
  QCoro::Task<std::optional<std::int64_t>> organizationIdFor(std::int64_t harvestObjectId) override;
  QCoro::Task<std::vector<services::LogMatchTolerance>> criteria(std::int64_t organizationId) override;
  Handle watchMarkings(std::int64_t harvestObjectId, std::optional<std::int64_t> harvestSubObjectId,
                       Listener<shared_kernel::SharedMarkings> listener) override;
  Handle watchGroups(std::int64_t harvestObjectId,
                     Listener<std::vector<services::AssortmentGroup>> listener) override;
  QCoro::Task<> syncGroups(std::int64_t harvestObjectId, std::int64_t organizationId) override;
  QCoro::Task<> saveGroups(std::vector<services::AssortmentGroup> groups, std::int64_t harvestObjectId,
                           std::int64_t organizationId) override;
  Handle watchLoadTracks(std::int64_t harvestObjectId, Listener<MapCardTracks> listener) override;
  Handle watchLandings(std::int64_t harvestObjectId, Listener<std::vector<services::Landing>> listener) override;
  QCoro::Task<> syncLandings(std::int64_t harvestObjectId, std::int64_t organizationId) override;
  QCoro::Task<std::vector<services::LandingSummary>> landingSummary(std::int64_t harvestObjectId) override;
  Handle listenClaimed(std::function<void()> onChange) override;
  Handle listenProgress(std::function<void()> onChange) override;
  std::unordered_set<shared_kernel::LogRef> claimed() override;
  std::optional<services::LoadProgress> progress() override;
  std::unordered_set<shared_kernel::LogRef> hauled() override;
  QCoro::Task<> refreshClaimed(std::int64_t harvestObjectId) override;
  Handle followTrackPoints(Listener<services::TrackPoints> listener) override;
  std::optional<forwarding::MapForwardingParts> forwardingParts() override;
  Handle followPosition(Listener<std::optional<shared_kernel::Position>> listener) override;
  void setPosition(const shared_kernel::Position& position) override;
  services::DevicePosition* devicePosition() override { return _position; }
  Handle followDatabaseClosing(std::function<void()> onClosing) override {
    return _data.followDatabaseClosing(std::move(onClosing));
  }

 private:
  services::ObjectMapData _data;
  services::ForwardingService* _forwarding;
  services::DevicePosition* _position;
  foundation::Preferences& _preferences;
  Orthophoto _orthophoto;
};

}  // namespace ui::workspace
