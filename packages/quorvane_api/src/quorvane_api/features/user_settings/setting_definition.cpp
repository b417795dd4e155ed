/*
 * Turns the text form of setting types, bounds, options and values into typed ones, and judges
 * whether a text may be stored as a setting's value. isValueValid picks its rule by the type text
 * and draws on the bound getters and enumOptions, which parse the metadata anew on each call. A
 * bound that cannot be read counts as no bound.
 */
#include "quorvane_api/features/user_settings/setting_definition.h"

#include <algorithm>
#include <cctype>

#include <nlohmann/json.hpp>

#include "shared_kernel/plain_number.h"

namespace quorvane_api {

std::string_view typeText(SettingType type) { return type == SettingType::boolean ? "bool" : "int"; }

std::string_view scopeText(SettingScope) { return "machine"; }

std::optional<std::int64_t> parseInteger(std::string_view text) { return shared_kernel::parsePlainNumber<std::int64_t>(text); }

std::optional<double> parseDecimal(std::string_view text) { return shared_kernel::parsePlainNumber<double>(text); }

std::optional<std::int64_t> SettingWithValue::minIntValue() const { return parseInteger(metadata.minValue); }
std::optional<std::int64_t> SettingWithValue::maxIntValue() const { return parseInteger(metadata.maxValue); }
std::optional<double> SettingWithValue::minDoubleValue() const { return parseDecimal(metadata.minValue); }
std::optional<double> SettingWithValue::maxDoubleValue() const { return parseDecimal(metadata.maxValue); }

std::vector<shared_kernel::EnumOption> SettingWithValue::enumOptions(foundation::Logger& log) const {
  // No options text is an ordinary case, so it gives an empty list without the warning below.
  if (metadata.enumOptions.empty()) return {};
  try {
    // Options are a flat list of flat objects: anything nested deeper is
    // refused while it is read.
    const nlohmann::json options =
        nlohmann::json::parse(metadata.enumOptions, [](int depth, nlohmann::json::parse_event_t, nlohmann::json&) {
          // Returning false would only drop the element and read on; the throw ends the parse and
          // lands in the catch below.
          if (depth > 4) throw std::invalid_argument("options nested too deeply");
          return true;
        });
    if (!options.is_array()) throw std::invalid_argument("options are not a JSON list");
    std::vector<shared_kernel::EnumOption> result;
    for (const auto& option : options) result.push_back(shared_kernel::EnumOption::fromJson(option));
    return result;
  } catch (const std::exception& e) {
    log.w("SettingWithValue: bad enum options for " + metadata.path + ": " + e.what());
    return {};
  }
}

bool SettingWithValue::isValueValid(const std::string& value) const {
  if (value.empty()) return true;
  std::string type = metadata.type;
  // The cast to unsigned char matters because tolower is undefined for negative char values.
  std::transform(type.begin(), type.end(), type.begin(), [](unsigned char c) { return std::tolower(c); });
  if (type == "int") {
    const auto number = parseInteger(value);
    if (!number) return false;
    // With bounds "1" and "10", the value "10" passes and "11" is refused; with an empty minimum
    // only the upper check runs.
    if (const auto min = minIntValue(); min && *number < *min) return false;
    if (const auto max = maxIntValue(); max && *number > *max) return false;
    return true;
  }
  if (type == "double") {
    const auto number = parseDecimal(value);
    if (!number) return false;
    if (const auto min = minDoubleValue(); min && *number < *min) return false;
    if (const auto max = maxDoubleValue(); max && *number > *max) return false;
    return true;
  }
  if (type == "bool") {
    std::string lower = value;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    return lower == "true" || lower == "false";
  }
  if (type == "enum") {
    const auto options = enumOptions();
    // The match is exact, including case. Unreadable options give an empty list, so every
    // non-empty value is then refused.
    return std::any_of(options.begin(), options.end(), [&](const auto& option) { return option.value == value; });
  }
  return true;
}

}  // namespace quorvane_api
