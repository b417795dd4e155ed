#pragma once

#include <charconv>
#include <optional>
#include <string_view>
#include <system_error>
#include <type_traits>

namespace shared_kernel {

// Whether a text is a plain decimal number: an optional sign, then digits
// with (when `point`) at most one decimal point among them; at least one
// digit and nothing else (no blanks, exponent, second sign, "nan" or "inf").
constexpr bool isPlainNumber(std::string_view text, bool point) {
  std::size_t i = !text.empty() && (text.front() == '+' || text.front() == '-') ? 1 : 0;
  bool digit = false;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c >= '0' && c <= '9') {
      digit = true;
    } else if (c == '.' && point) {
      point = false;  // one point at most
    } else {
      return false;
    }
  }
  return digit;
}

// A plain decimal number read the same in every locale; none when the text
// is not one (see isPlainNumber) or it is out of the type's range.
template <typename T>
std::optional<T> parsePlainNumber(std::string_view text) {
  if (!isPlainNumber(text, std::is_floating_point_v<T>)) return std::nullopt;
  if (text.front() == '+') text.remove_prefix(1);
  T value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace shared_kernel
