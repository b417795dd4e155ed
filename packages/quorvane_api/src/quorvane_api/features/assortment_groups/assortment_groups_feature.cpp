/*
 * Moves assortment groups between the local database, the feature's own model and the backend's
 * rows. A save replaces an object's local groups as pending and then drains; the drain reads each
 * pending object's groups afresh and sends them whole. A sync drains first, then takes the
 * backend's groups only if the object is not pending. Drains pass through _onePass into runDrain,
 * and remote calls go through _availability.guard. Remote failures end in the log, while a failed
 * local write in a save reaches the caller.
 */
#include "quorvane_api/features/assortment_groups/assortment_groups_feature.h"

#include <algorithm>
#include <exception>

#include "local_db/dao/dao_support.h"
#include "quorvane_api/common/feature_log.h"
#include "quorvane_api/common/outbox_drain.h"

// Every co_await here awaits a named task, never a temporary expression.
// Nothing is awaited inside a catch block.

namespace quorvane_api {
namespace {

using local_db::AssortmentGroupWithProducts;

void warn(const std::string& message) { logWarning("AssortmentGroupsFeature", message); }

// The products once each, in insertion order.
std::vector<ProductRef> uniqueProducts(const std::vector<ProductRef>& products) {
  std::vector<ProductRef> unique;
  for (const auto& product : products) {
    // The first of equal products keeps its place: A, B, A gives A, B. The linear search makes the
    // cost grow with the square of the list, which suits small groups.
    if (std::find(unique.begin(), unique.end(), product) == unique.end()) unique.push_back(product);
  }
  return unique;
}

AssortmentGroup groupOf(const AssortmentGroupWithProducts& local) {
  AssortmentGroup group{.id = local.group.id, .name = local.group.name, .products = {}};
  for (const auto& product : local.products) {
    group.products.push_back({.machineId = product.machineId, .productKey = product.productKey});
  }
  return group;
}

std::vector<AssortmentGroup> groupsOf(const std::vector<AssortmentGroupWithProducts>& local) {
  std::vector<AssortmentGroup> groups;
  groups.reserve(local.size());
  for (const auto& group : local) groups.push_back(groupOf(group));
  return groups;
}

// The object and organization come from the caller because the model does not carry them.
// Duplicates are dropped here, so a caller's list need not be unique.
AssortmentGroupWithProducts localOf(const AssortmentGroup& group, std::int64_t harvestObjectId,
                                    std::int64_t organizationId) {
  AssortmentGroupWithProducts local{.group = {.id = group.id,
                                              .organizationId = organizationId,
                                              .harvestObjectId = harvestObjectId,
                                              .name = group.name},
                                    .products = {}};
  for (const auto& product : uniqueProducts(group.products)) {
    local.products.push_back({.assortmentGroupId = group.id,
                              .harvestObjectId = harvestObjectId,
                              .machineId = product.machineId,
                              .productKey = product.productKey});
  }
  return local;
}

// The row names neither object nor organization; the push hands both to saveAssortmentGroups
// beside the rows.
remote_db::AssortmentGroupRow rowOf(const AssortmentGroup& group) {
  remote_db::AssortmentGroupRow row{.id = group.id, .name = group.name, .products = {}};
  for (const auto& product : uniqueProducts(group.products)) {
    row.products.push_back({.machineId = product.machineId, .productKey = product.productKey});
  }
  return row;
}

AssortmentGroup groupOf(const remote_db::AssortmentGroupRow& row) {
  AssortmentGroup group{.id = row.id, .name = row.name, .products = {}};
  for (const auto& product : row.products) {
    group.products.push_back({.machineId = product.machineId, .productKey = product.productKey});
  }
  // The model promises that a product appears once, so repeats in a backend row are removed before
  // anyone sees the group.
  group.products = uniqueProducts(group.products);
  return group;
}

}  // namespace

AssortmentGroup AssortmentGroup::create() { return {.id = local_db::newUuid(), .name = "", .products = {}}; }

AssortmentGroupsFeature::AssortmentGroupsFeature(remote_db::RemoteForwardingDao& remote,
                                                 local_db::AssortmentGroupDao& groups,
                                                 local_db::HarvestMirrorDao& mirror,
                                                 remote_db::BackendAvailability& availability)
    : _remote(remote), _groups(groups), _mirror(mirror), _availability(availability) {}

QCoro::Task<std::vector<AssortmentGroup>> AssortmentGroupsFeature::getGroups(std::int64_t harvestObjectId) {
  auto reading = _groups.getGroups(harvestObjectId);
  const auto local = co_await std::move(reading);
  co_return groupsOf(local);
}

std::unique_ptr<WatchStream<std::vector<AssortmentGroup>>> AssortmentGroupsFeature::watchGroups(
    std::int64_t harvestObjectId) {
  // The std::function wrapper is needed: WatchStream deduces its source type from both arguments,
  // and a bare function name would not match its std::function parameter.
  return std::make_unique<WatchStream<std::vector<AssortmentGroup>>>(_groups.watchGroups(harvestObjectId),
                                                                     std::function(groupsOf));
}

QCoro::Task<> AssortmentGroupsFeature::saveGroups(std::vector<AssortmentGroup> groups, std::int64_t harvestObjectId,
                                                  std::int64_t organizationId) {
  std::vector<AssortmentGroupWithProducts> kept;
  for (const auto& group : groups) {
    // A group without products is dropped, so emptying a group deletes it. If no group is left,
    // the object's set is replaced with an empty one, and that is pending like any other change.
    if (!group.products.empty()) kept.push_back(localOf(group, harvestObjectId, organizationId));
  }
  auto replacing = _groups.replaceGroups(std::move(kept), harvestObjectId, organizationId, true);
  co_await std::move(replacing);
  // Started only after the local write is done, so the drain finds this save in the outbox and the
  // edit is kept even if the upload fails.
  auto draining = drainOutbox();
  co_await std::move(draining);
}

QCoro::Task<> AssortmentGroupsFeature::drainOutbox() {
  auto passing = _onePass.run();
  co_await std::move(passing);
}

QCoro::Task<> AssortmentGroupsFeature::runDrain() {
  using Row = local_db::AssortmentGroupOutboxData;
  // The ticket lives in this coroutine's frame and so covers the whole pass. Without one, or with
  // the backend unreachable, nothing is read and the rows wait for a later drain.
  const auto pass = OutboxPasses::enter(passes);
  if (!pass || _availability.isUnreachable()) co_return;

  std::vector<Row> outbox;
  std::exception_ptr error;
  try {
    auto reading = _groups.pending();
    outbox = co_await std::move(reading);
  } catch (...) {
    error = std::current_exception();
  }
  if (error) {
    warn("outbox read failed: " + errorText(error));
    co_return;
  }

  DrainPass<Row> drain;
  drain.mustStop = [&pass] { return pass.cutOff(); };
  drain.push = [this](const Row& row) -> QCoro::Task<> {
    // An outbox row names only the object; its groups are read at the moment of sending. Two edits
    // made before the push therefore go out as one, with the later set.
    auto reading = _groups.getGroups(row.harvestObjectId);
    const auto local = co_await std::move(reading);
    std::vector<remote_db::AssortmentGroupRow> rows;
    for (const auto& group : local) rows.push_back(rowOf(groupOf(group)));
    // The lambda refers to `row` and `rows` in this frame, so the task has to be awaited before
    // the coroutine returns.
    auto saving =
        _availability.guard([&] { return _remote.saveAssortmentGroups(row.organizationId, row.harvestObjectId, rows); });
    co_await std::move(saving);
    // Passes the changedAt read before the upload, so that markSaved can tell the change that was
    // sent from one made while the upload ran.
    auto marking = outboxWrite(_groups.markSaved(row.harvestObjectId, row.changedAt));
    co_await std::move(marking);
  };
  const auto report = [](const Row& row, const std::exception_ptr& failure) {
    warn("save failed for " + std::to_string(row.harvestObjectId) + " (kept in outbox): " + errorText(failure));
  };
  drain.ended = report;
  // goOn lets the pass continue with the next object, so one refused object does not hold up the
  // others.
  drain.refused = [report](const Row& row, std::exception_ptr failure) -> QCoro::Task<DrainStep> {
    report(row, failure);
    co_return DrainStep::goOn;
  };
  drain.describe = [](const Row& row) {
    const std::string object = std::to_string(row.harvestObjectId);
    return HeldRow{.outbox = "assortmentGroups", .id = object, .label = object};
  };
  // The held-row counts belong to `passes`, not to this drain, because they have to add up over
  // several passes.
  drain.stuck = OutboxPasses::stuckRowsOf(passes);
  auto draining = drainRows(std::move(outbox), std::move(drain), _availability);
  try {
    co_await std::move(draining);
  } catch (...) {
    // Told with its row.
  }
}

QCoro::Task<> AssortmentGroupsFeature::syncGroups(std::int64_t harvestObjectId, std::int64_t organizationId) {
  auto draining = drainOutbox();
  co_await std::move(draining);
  // Still pending after the drain means the local set has not reached the backend; pulling now
  // would overwrite the user's edit.
  auto checking = _groups.isPending(harvestObjectId);
  if (co_await std::move(checking)) co_return;

  std::exception_ptr error;
  try {
    auto asking = _availability.guard([&] { return _remote.getAssortmentGroups(harvestObjectId); });
    const auto rows = co_await std::move(asking);
    // Asked again because a save may have run while the request was under way. An edit made in
    // that time would otherwise be replaced by the older answer.
    auto checkingAgain = _groups.isPending(harvestObjectId);
    if (!co_await std::move(checkingAgain)) {
      std::vector<AssortmentGroupWithProducts> local;
      for (const auto& row : rows) local.push_back(localOf(groupOf(row), harvestObjectId, organizationId));
      // Passes false where saveGroups passes true: these groups came from the backend and need no
      // upload.
      auto replacing = _groups.replaceGroups(std::move(local), harvestObjectId, organizationId, false);
      co_await std::move(replacing);
    }
  } catch (...) {
    error = std::current_exception();
  }
  if (error) warn("sync failed for " + std::to_string(harvestObjectId) + ": " + errorText(error));
}

QCoro::Task<std::vector<local_db::ObjectProduct>> AssortmentGroupsFeature::productsForObject(
    std::int64_t harvestObjectId) {
  auto reading = _mirror.loadProductsForHarvestObject(harvestObjectId);
  auto products = co_await std::move(reading);
  // The backend is asked only when the mirror has nothing for the object. Its answer is not
  // written to the mirror, so the next call asks again while the mirror stays empty.
  if (!products.empty()) co_return products;

  std::exception_ptr error;
  try {
    auto asking = _availability.guard([&] { return _remote.getObjectProducts(harvestObjectId); });
    const auto rows = co_await std::move(asking);
    for (const auto& row : rows) {
      products.push_back({.machineId = row.machineId,
                          .productKey = row.productKey,
                          .productName = row.productName,
                          .logCount = row.logCount});
    }
  } catch (...) {
    error = std::current_exception();
  }
  if (error) {
    warn("products for " + std::to_string(harvestObjectId) + ": " + errorText(error));
    // Returns a fresh list, since the loop may have filled `products` in part before it failed.
    co_return std::vector<local_db::ObjectProduct>{};
  }
  co_return products;
}

}  // namespace quorvane_api
