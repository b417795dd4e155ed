/*
 * Turns a double into its shortest round-trip text, naming NaN and the infinities before any
 * digits are made.
 */
#include "shared_kernel/text_form.h"

#include <charconv>
#include <cmath>

namespace shared_kernel {

std::string formatDouble(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
  char buf[64];
  auto result = std::to_chars(buf, buf + sizeof buf, value);
  std::string text(buf, result.ptr);
  // Whole numbers come out as "12" and become "12.0"; a text like "1e+30" is left alone.
  if (text.find_first_of(".eEn") == std::string::npos) text += ".0";
  return text;
}

}  // namespace shared_kernel
