#pragma once

#include <concepts>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>

#include "shared_kernel/text_form.h"

namespace local_db {

// One member of a companion: absent (the column is not written) or present
// with a value. For a nullable column T is std::optional<U>, so a present
// member may hold NULL: absent and present-NULL are different things.
template <typename T>
class Value {
 public:
  Value() = default;

  template <typename U>
    requires(!std::same_as<std::remove_cvref_t<U>, Value> && std::constructible_from<T, U &&>)
  Value(U&& value) : _value(std::in_place, std::forward<U>(value)) {}

  static Value absent() { return Value(); }

  bool present() const { return _value.has_value(); }
  const T& value() const {
    if (!_value) throw std::logic_error("the value is absent");
    return *_value;
  }

  // Equal when both are absent, or both present with equal values (a
  // not-a-number double equals nothing).
  friend bool operator==(const Value& a, const Value& b) { return a._value == b._value; }

  // "Value(<text>)" or "Value.absent()".
  std::string toString() const {
    return _value ? "Value(" + shared_kernel::toText(*_value) + ")" : std::string("Value.absent()");
  }

 private:
  std::optional<T> _value;
};

// A required argument of a companion's insert form. It has no default, so
// leaving it out of a designated initializer does not compile.
template <typename T>
struct Required {
  template <typename U>
    requires(!std::same_as<std::remove_cvref_t<U>, Required> && std::constructible_from<T, U &&>)
  Required(U&& v) : value(std::forward<U>(v)) {}

  T value;
};

}  // namespace local_db
