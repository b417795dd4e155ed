#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "services/forwarding/assortment_values.h"

namespace services {

// What a forwarder hauls and piles as one kind: one product, or the
// products of one group.
struct Assortment {
  std::string key;
  std::optional<std::string> name;
  // A set in the order the products were added.
  std::vector<ProductRef> products;
  std::int64_t logCount = 0;

  friend bool operator==(const Assortment&, const Assortment&) = default;
};

// Turns a product (machine id, product key) into its assortment key and
// name. Built from an object's groups; a product listed in several groups
// belongs to the later one. Immutable once built.
class Assortments {
 public:
  Assortments() = default;
  explicit Assortments(const std::vector<AssortmentGroup>& groups);

  // The one built from no groups: every product is its own assortment.
  static const Assortments& ungrouped();

  // The key of a product in no group: "product:<machine>:<product>".
  static std::string productKey(std::int64_t machineId, std::int64_t productKey);

  // The id of the group holding the product, else productKey.
  std::string keyOf(std::int64_t machineId, std::int64_t productKey) const;
  // The group's name when the product is in a group, else `fallback`.
  std::optional<std::string> nameOf(std::int64_t machineId, std::int64_t productKey,
                                    std::optional<std::string> fallback) const;
  // The object's assortments: its products merged by key (names from the
  // group, else from the last product of the key; counts summed), largest
  // log count first.
  std::vector<Assortment> list(const std::vector<ObjectProduct>& products) const;

 private:
  struct Group {
    std::string id;
    std::string name;
  };
  const Group* groupOf(std::int64_t machineId, std::int64_t productKey) const;

  std::vector<Group> _groups;
  std::unordered_map<ProductRef, std::size_t> _index;
};

// Each assortment's display colour (ARGB) by key: position i of the list
// gets entry i modulo 7 of the palette.
std::map<std::string, std::uint32_t> assortmentColors(const std::vector<Assortment>& assortments);

// A product's name for the grouping dialog: its name among the object's
// products, else `unclassified` followed by a blank and the product key.
std::string productDisplayName(const std::vector<ObjectProduct>& products, const ProductRef& product,
                               std::string_view unclassified);
// The object's product entry, or none when the product is not among them.
const ObjectProduct* findObjectProduct(const std::vector<ObjectProduct>& products, const ProductRef& product);

}  // namespace services
