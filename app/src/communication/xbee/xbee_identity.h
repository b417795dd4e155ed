#pragma once

// The radio modem's identity as read over the module link: a plain value,
// apart from the reader that reads it.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace communication {

// The radio modem's addresses: its DL register and, when it answered, MY.
struct XbeeIdentity {
  std::int64_t dl = 0;
  std::optional<std::int64_t> my;

  // DL in upper-case hexadecimal without leading zeros.
  std::string label() const;
  // "XbeeIdentity(DL: 1A2B, MY: 5)", MY "-" when absent.
  std::string toString() const;
  friend bool operator==(const XbeeIdentity&, const XbeeIdentity&) = default;
  std::size_t hash() const;
};

}  // namespace communication
