#pragma once

// A harvest object's products and the groups the operator puts them in, as
// the forwarding views read and edit them.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "shared_kernel/text_form.h"

namespace services {

// A product of a machine's production file: the machine and the product's
// key in that file.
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

  friend bool operator==(const AssortmentGroup&, const AssortmentGroup&) = default;
};

// A product harvested on an object: its name when the production file
// names it, and how many logs of it were cut there.
struct ObjectProduct {
  std::int64_t machineId = 0;
  std::int64_t productKey = 0;
  std::optional<std::string> productName;
  std::int64_t logCount = 0;

  friend bool operator==(const ObjectProduct&, const ObjectProduct&) = default;
};

}  // namespace services

SHARED_KERNEL_STD_HASH(services::ProductRef);
