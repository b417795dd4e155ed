#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <qcoro/qcorotask.h>

#include "local_db/dao/assortment_group_dao.h"
#include "local_db/dao/harvest_mirror_dao.h"
#include "quorvane_api/common/one_pass_at_a_time.h"
#include "quorvane_api/common/outbox_passes.h"
#include "quorvane_api/common/watch_stream.h"
#include "remote_db/backend_availability.h"
#include "remote_db/dao/remote_forwarding_dao.h"
#include "shared_kernel/text_form.h"

namespace quorvane_api {

// One harvester product: machine id and product key.
struct ProductRef {
  std::int64_t machineId = 0;
  std::int64_t productKey = 0;

  friend bool operator==(const ProductRef&, const ProductRef&) = default;
  std::size_t hash() const { return shared_kernel::hashRecord("ProductRef", machineId, productKey); }
  std::string toString() const {
    return "ProductRef(" + std::to_string(machineId) + ":" + std::to_string(productKey) + ")";
  }
};

// A named set of products of one harvest object, handled as one assortment.
struct AssortmentGroup {
  std::string id;
  std::string name;
  // A set in insertion order: a product appears once.
  std::vector<ProductRef> products;

  // A new group: a new random id, the empty name and no products.
  static AssortmentGroup create();
  friend bool operator==(const AssortmentGroup&, const AssortmentGroup&) = default;
};

// Whether an assortment key is a group's id: a product outside every group
// is keyed "product:<machine>:<product>" instead.
inline bool isGroupAssortmentKey(std::string_view key) { return !key.starts_with("product:"); }

// The assortment groups of each harvest object: kept in the local database,
// edited offline, saved to the backend through an outbox (one row per
// object; a save always sends the object's complete current set), and
// pulled from the backend while nothing local is pending.
class AssortmentGroupsFeature {
 public:
  AssortmentGroupsFeature(remote_db::RemoteForwardingDao& remote, local_db::AssortmentGroupDao& groups,
                          local_db::HarvestMirrorDao& mirror, remote_db::BackendAvailability& availability);

  // The object's groups by name.
  QCoro::Task<std::vector<AssortmentGroup>> getGroups(std::int64_t harvestObjectId);
  std::unique_ptr<WatchStream<std::vector<AssortmentGroup>>> watchGroups(std::int64_t harvestObjectId);
  // Keeps the groups that have a product, replaces the object's groups with
  // them (pending), then drains. A local failure reaches the caller.
  QCoro::Task<> saveGroups(std::vector<AssortmentGroup> groups, std::int64_t harvestObjectId,
                           std::int64_t organizationId);
  // Uploads every pending object by the drain rules every outbox shares
  // (common/outbox_drain.h); never fails. One pass at a time (see
  // OnePassAtATime).
  QCoro::Task<> drainOutbox();
  // The client's running passes, when it counts them: a drain holds a ticket
  // while it runs, does not start once they are closed, and stops before its
  // next object when they are closed meanwhile.
  OutboxPasses* passes = nullptr;
  // Drains, then takes over the backend's groups unless a save is pending.
  QCoro::Task<> syncGroups(std::int64_t harvestObjectId, std::int64_t organizationId);
  // The mirror's products of the object, else the backend's (empty when
  // that fails).
  QCoro::Task<std::vector<local_db::ObjectProduct>> productsForObject(std::int64_t harvestObjectId);

 private:
  QCoro::Task<> runDrain();

  remote_db::RemoteForwardingDao& _remote;
  local_db::AssortmentGroupDao& _groups;
  local_db::HarvestMirrorDao& _mirror;
  remote_db::BackendAvailability& _availability;
  OnePassAtATime _onePass{[this] { return runDrain(); }};
};

}  // namespace quorvane_api

SHARED_KERNEL_STD_HASH(quorvane_api::ProductRef);
