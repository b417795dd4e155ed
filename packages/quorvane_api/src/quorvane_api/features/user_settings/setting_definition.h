#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/logger.h"
#include "remote_db/client_logger.h"
#include "shared_kernel/application.h"

namespace quorvane_api {

// The kind of a declared setting; its text goes into the definition's type.
enum class SettingType { boolean, integer };
// Who a declared setting belongs to.
enum class SettingScope { machine };

// "bool", "int".
std::string_view typeText(SettingType type);
// "machine".
std::string_view scopeText(SettingScope scope);

// One setting as the program declares it.
struct SettingDefinition {
  std::string path;
  std::string label;
  std::string description;
  SettingType type = SettingType::integer;
  SettingScope scope = SettingScope::machine;
  std::string defaultValue;
  std::string minValue;
  std::string maxValue;
  std::string unit;
  std::vector<shared_kernel::EnumOption> enumOptions;

  friend bool operator==(const SettingDefinition&, const SettingDefinition&) = default;
};

// One setting with the current user's current value (empty when none).
struct SettingWithValue {
  shared_kernel::ApplicationSettingMetadata metadata;
  std::string value;

  friend bool operator==(const SettingWithValue&, const SettingWithValue&) = default;

  // The bounds as numbers; none when empty or not a number.
  std::optional<std::int64_t> minIntValue() const;
  std::optional<std::int64_t> maxIntValue() const;
  std::optional<double> minDoubleValue() const;
  std::optional<double> maxDoubleValue() const;
  // The choices of an enum-typed setting; empty (and a warning logged) when
  // the options text is not a list of {"value", "label"} objects.
  std::vector<shared_kernel::EnumOption> enumOptions(foundation::Logger& log = remote_db::clientLogger()) const;

  // Whether `value` is a value of this setting: the empty text always is;
  // "int" and "double" must parse and keep within the bounds (inclusive);
  // "bool" is true or false in any case; "enum" one of the options' values;
  // any other type takes everything.
  bool isValueValid(const std::string& value) const;
};

// One pending proposal of a new value for a known setting.
struct SettingProposal {
  std::string id;
  std::optional<std::string> batchId;
  SettingWithValue setting;
  std::string proposedValue;

  friend bool operator==(const SettingProposal&, const SettingProposal&) = default;
};

// Parses a whole text as a decimal integer / number: an optional sign and
// digits, for a number with at most one "." among them; nothing else (no
// blanks, exponent, "nan" or "inf"). Reads the same in every locale. None
// otherwise, and for a value out of range.
std::optional<std::int64_t> parseInteger(std::string_view text);
std::optional<double> parseDecimal(std::string_view text);

}  // namespace quorvane_api
