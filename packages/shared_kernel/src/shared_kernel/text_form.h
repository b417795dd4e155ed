/*
 * Gives records their text form and their hash. A record's toString() feeds fields to TextForm,
 * which picks a toText overload by type and recurses into nested records and optionals. Its hash()
 * calls hashRecord, which folds the fields into one seed, and the macro at the end makes std::hash
 * call that member, so nested records and unordered containers find it.
 */
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "shared_kernel/date_time.h"

namespace shared_kernel {

// Shortest decimal text that reads back as the same double, with ".0" on
// whole numbers ("1.0", "0.25", "NaN", "Infinity").
std::string formatDouble(double value);

template <typename T>
concept HasToString = requires(const T& v) {
  { v.toString() } -> std::convertible_to<std::string>;
};

inline std::string toText(const std::string& v) { return v; }
inline std::string toText(std::string_view v) { return std::string(v); }
// Without this overload a literal would convert to bool and print "true". The pointer must not be
// null.
inline std::string toText(const char* v) { return v; }
inline std::string toText(bool v) { return v ? "true" : "false"; }
inline std::string toText(double v) { return formatDouble(v); }
// Integers need their own template, since a call with an int would be ambiguous between bool and
// double.
template <typename T>
  requires(std::is_integral_v<T> && !std::is_same_v<T, bool>)
std::string toText(T v) {
  return std::to_string(v);
}
template <HasToString T>
std::string toText(const T& v) {
  return v.toString();
}
template <typename T>
std::string toText(const std::optional<T>& v) {
  return v ? toText(*v) : std::string("null");
}

// Builds the text form of a record: "Name(field: value, other: value)".
class TextForm {
 public:
  explicit TextForm(std::string_view name) : _text(name) { _text += '('; }

  template <typename T>
  TextForm& field(std::string_view name, const T& value) {
    if (!_first) _text += ", ";
    _first = false;
    _text += name;
    _text += ": ";
    _text += toText(value);
    return *this;
  }

  // The closing parenthesis goes on a copy, so str() can be called again or more fields added
  // afterwards.
  std::string str() const { return _text + ")"; }

 private:
  std::string _text;
  bool _first = true;
};

// Hash helpers: combine a record's type tag with its fields in order.
inline void hashCombine(std::size_t& seed, std::size_t value) {
  // The shifts of the old seed make the result depend on field order.
  seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

template <typename T>
std::size_t hashOf(const T& value) {
  return std::hash<T>()(value);
}
// A present value hashes like the bare value; an absent one gets a fixed number.
template <typename T>
std::size_t hashOf(const std::optional<T>& value) {
  return value ? hashOf(*value) : std::size_t{0x5bd1e995};
}

// Starting from the type tag keeps ids of different types with the same number apart. The comma
// fold runs left to right.
template <typename... Fields>
std::size_t hashRecord(std::string_view typeTag, const Fields&... fields) {
  std::size_t seed = std::hash<std::string_view>()(typeTag);
  (hashCombine(seed, hashOf(fields)), ...);
  return seed;
}

}  // namespace shared_kernel

// Records hash through their own hash() member.
#define SHARED_KERNEL_STD_HASH(Type)                                                  \
  template <>                                                                         \
  struct std::hash<Type> {                                                            \
    std::size_t operator()(const Type& value) const noexcept { return value.hash(); } \
  }
