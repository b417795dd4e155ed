/*
 * Sorts products into assortments and converts the values needed for that to and from the backend
 * client's types. The conversions supply the groups the Assortments constructor takes and the
 * product rows list takes. The constructor builds one index from product to group position, and
 * keyOf, nameOf and list go through it, so they agree on which group a product is in.
 * assortmentColors builds on the order list gives. loadObjectStems stands apart: it reads an
 * object's stems one machine object at a time and converts them on a worker.
 */
#include "services/forwarding/assortments.h"

#include <algorithm>
#include <array>
#include <unordered_set>

#include "foundation/worker.h"
#include "quorvane_api/features/organization/organization_feature.h"
#include "services/forwarding/assortments_backend.h"
#include "services/harvest_object/stem_values_backend.h"

namespace services {
namespace {

constexpr std::array<std::uint32_t, 7> kPalette{0xFFFFB300, 0xFFEC407A, 0xFF9CCC65, 0xFFFFFFFF,
                                                0xFFAB47BC, 0xFFFF7043, 0xFFEEFF41};

// Has static storage, so the reference ungrouped() hands out does not dangle when the call ends.
const Assortments kUngrouped;

}  // namespace

AssortmentGroup assortmentGroupFrom(const quorvane_api::AssortmentGroup& group) {
  AssortmentGroup converted{group.id, group.name, {}};
  converted.products.reserve(group.products.size());
  for (const auto& product : group.products) converted.products.push_back(productRefFrom(product));
  return converted;
}

std::vector<AssortmentGroup> assortmentGroupsFrom(const std::vector<quorvane_api::AssortmentGroup>& groups) {
  std::vector<AssortmentGroup> converted;
  converted.reserve(groups.size());
  for (const auto& group : groups) converted.push_back(assortmentGroupFrom(group));
  return converted;
}

quorvane_api::AssortmentGroup backendAssortmentGroup(const AssortmentGroup& group) {
  quorvane_api::AssortmentGroup converted{group.id, group.name, {}};
  converted.products.reserve(group.products.size());
  for (const auto& product : group.products) converted.products.push_back(backendProductRef(product));
  return converted;
}

std::vector<quorvane_api::AssortmentGroup> backendAssortmentGroups(const std::vector<AssortmentGroup>& groups) {
  std::vector<quorvane_api::AssortmentGroup> converted;
  converted.reserve(groups.size());
  for (const auto& group : groups) converted.push_back(backendAssortmentGroup(group));
  return converted;
}

std::vector<ObjectProduct> objectProductsFrom(const std::vector<local_db::ObjectProduct>& rows) {
  std::vector<ObjectProduct> converted;
  converted.reserve(rows.size());
  for (const auto& row : rows) converted.push_back(objectProductFrom(row));
  return converted;
}

// The index stores positions in _groups rather than pointers, so it still fits after the whole
// object is copied or moved. With groups A {p1, p2} and B {p2}, p1 maps to 0, while p2 is first
// set to 0 and then to 1, which puts it in B.
Assortments::Assortments(const std::vector<AssortmentGroup>& groups) {
  _groups.reserve(groups.size());
  for (const auto& group : groups) {
    _groups.push_back({group.id, group.name});
    // A later group overwrites an earlier one's entry.
    for (const auto& product : group.products) _index[product] = _groups.size() - 1;
  }
}

const Assortments& Assortments::ungrouped() { return kUngrouped; }

std::string Assortments::productKey(std::int64_t machineId, std::int64_t productKey) {
  return "product:" + std::to_string(machineId) + ":" + std::to_string(productKey);
}

// Null means the product is in no group. The pointer goes into _groups, so it must not be kept
// beyond this object's life or past an assignment to it.
const Assortments::Group* Assortments::groupOf(std::int64_t machineId, std::int64_t productKey) const {
  auto it = _index.find(ProductRef{machineId, productKey});
  return it == _index.end() ? nullptr : &_groups[it->second];
}

std::string Assortments::keyOf(std::int64_t machineId, std::int64_t productKey) const {
  if (const Group* group = groupOf(machineId, productKey)) return group->id;
  return Assortments::productKey(machineId, productKey);
}

std::optional<std::string> Assortments::nameOf(std::int64_t machineId, std::int64_t productKey,
                                               std::optional<std::string> fallback) const {
  if (const Group* group = groupOf(machineId, productKey)) return group->name;
  return fallback;
}

std::vector<Assortment> Assortments::list(const std::vector<ObjectProduct>& products) const {
  std::vector<Assortment> result;
  std::unordered_map<std::string, std::size_t> byKey;
  for (const auto& product : products) {
    std::string key = keyOf(product.machineId, product.productKey);
    // try_emplace is given result.size() before the push, which is the position a new entry is
    // about to take; for a known key it changes nothing and returns the stored position. With 5
    // and 7 logs of two products in group g and 20 logs of an ungrouped one, g collects 12 and
    // sorts second.
    auto [it, added] = byKey.try_emplace(key, result.size());
    if (added) result.push_back(Assortment{key, std::nullopt, {}, 0});
    Assortment& assortment = result[it->second];
    // Set again for each product, so the last row of an ungrouped key decides, even when that row
    // has no name.
    assortment.name = nameOf(product.machineId, product.productKey, product.productName);
    ProductRef ref{product.machineId, product.productKey};
    // A product may come in several rows: it is listed once, but each row's logs are counted
    // below.
    if (std::find(assortment.products.begin(), assortment.products.end(), ref) == assortment.products.end()) {
      assortment.products.push_back(ref);
    }
    assortment.logCount += product.logCount;
  }
  // Stable, so assortments with equal counts stay in the order their keys first appeared, and
  // their colours do not swap between calls on the same input.
  std::stable_sort(result.begin(), result.end(),
                   [](const Assortment& a, const Assortment& b) { return a.logCount > b.logCount; });
  return result;
}

std::map<std::string, std::uint32_t> assortmentColors(const std::vector<Assortment>& assortments) {
  std::map<std::string, std::uint32_t> colors;
  // Colours repeat after seven: the eighth assortment has i = 7, and 7 % 7 = 0 gives it the first
  // one's colour.
  for (std::size_t i = 0; i < assortments.size(); ++i) colors[assortments[i].key] = kPalette[i % kPalette.size()];
  return colors;
}

const ObjectProduct* findObjectProduct(const std::vector<ObjectProduct>& products, const ProductRef& product) {
  for (const auto& p : products) {
    if (p.machineId == product.machineId && p.productKey == product.productKey) return &p;
  }
  return nullptr;
}

std::string productDisplayName(const std::vector<ObjectProduct>& products, const ProductRef& product,
                               std::string_view unclassified) {
  const ObjectProduct* found = findObjectProduct(products, product);
  // A product that is listed without a name gets the same text as one that is not listed: "Other"
  // and key 42 give "Other 42".
  if (found && found->productName) return *found->productName;
  return std::string(unclassified) + " " + std::to_string(product.productKey);
}

// The organization feature is held by reference across the awaits, so it must outlive the task.
QCoro::Task<std::vector<std::vector<HarvestedStem>>> loadObjectStems(
    quorvane_api::OrganizationFeature& organization, std::int64_t harvestObjectId,
    std::optional<std::int64_t> harvestSubObjectId) {
  auto machinesRead = organization.getCachedMachinesForObject(harvestObjectId, harvestSubObjectId);
  const auto machines = co_await std::move(machinesRead);
  std::vector<std::vector<HarvestedStem>> result;
  std::unordered_set<std::string> seen;
  for (const auto& row : machines) {
    const auto& definition = row.objectDefinition;
    // Rows may repeat a machine object. The colon keeps machine 1, object 23 apart from machine
    // 12, object 3.
    if (!seen.insert(std::to_string(definition.machineId) + ":" + std::to_string(definition.objectKey)).second) {
      continue;
    }
    auto stemsRead = organization.getCachedStemsWithDetail(definition.machineId, definition.objectKey);
    auto rows = co_await std::move(stemsRead);
    // Tens of thousands of stems with their logs: made into the core's
    // values, and the rows let go, on a worker rather than the caller's
    // (UI) thread.
    auto converting = foundation::onWorker(
        [rows = std::move(rows)]() mutable { return harvestedStemsFrom(std::move(rows)); });
    // Awaited before the next read starts, so the lists keep the order of the rows and one
    // conversion runs at a time.
    result.push_back(co_await std::move(converting));
  }
  co_return result;
}

}  // namespace services
