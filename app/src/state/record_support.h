#pragma once

// What every record of the application state uses: the integer and JSON
// types of the saved form, the error of a malformed saved form and the
// default text form.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace app_state {

using Int = std::int64_t;
using Json = nlohmann::ordered_json;

// A saved state whose shape is not the one written: names the first key
// that is missing or of the wrong type (never its value).
class SavedStateError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The default text form of a record or action without one of its own: its
// type name.
inline std::string defaultTextForm(std::string_view typeName) { return std::string(typeName); }

}  // namespace app_state
