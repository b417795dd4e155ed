#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "remote_db/rest_query.h"

namespace remote_db {

// Readers of the members of a backend row. A member that is missing or of
// another JSON type fails with a ResponseFormatError naming the row and the
// key; a number asked for as an integer is cut to its integer part.
std::string textField(const Json& row, std::string_view key, std::string_view what);
std::optional<std::string> optionalTextField(const Json& row, std::string_view key, std::string_view what);
std::int64_t integerField(const Json& row, std::string_view key, std::string_view what);
std::optional<std::int64_t> optionalIntegerField(const Json& row, std::string_view key, std::string_view what);
bool boolField(const Json& row, std::string_view key, std::string_view what);
// The row itself must be an object.
const Json& objectRow(const Json& row, std::string_view what);

}  // namespace remote_db
