#pragma once

// The database folder as the last connect resolved it, and the bare file
// names of it.

#include <filesystem>
#include <optional>
#include <string>

#include "foundation/error.h"

namespace local_db {

// The database folder as the last connect resolved it, if any.
std::optional<std::filesystem::path> resolvedDatabaseFolder();
// The file name of the database the last connect opened ("app.db"), if any.
std::optional<std::string> resolvedDatabaseName();
// Connect tells the folder and the database's name it resolved.
void setResolvedDatabaseFolder(const std::filesystem::path& folder, const std::string& databaseName);

// A file name given to the file functions that is not a bare file name.
class InvalidDatabaseNameException : public foundation::CodedError {
 public:
  static constexpr const char* kCode = "db.invalid_name";
  explicit InvalidDatabaseNameException(const std::string& message) : CodedError(kCode, message) {}
};

// The database folder; fails when no connect has resolved it yet.
std::filesystem::path databaseFolder();

// folder/fileName for a bare name: a name with a path separator, ".", ".."
// or an empty name is refused with InvalidDatabaseNameException. Fails when
// no connect has resolved the folder yet.
std::filesystem::path databaseFileInFolder(const std::string& fileName);

}  // namespace local_db
