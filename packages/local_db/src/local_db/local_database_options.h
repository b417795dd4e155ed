#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <qcoro/qcorotask.h>

namespace local_db {

using Bytes = std::vector<std::uint8_t>;

// Where the local database lives and what it starts from.
struct LocalDatabaseOptions {
  // Loads the carried initial database, written when no database file
  // exists yet; may be empty (no seed).
  std::function<QCoro::Task<std::optional<Bytes>>()> initialDatabase;
  // The database file name.
  std::string databaseName = "app.db";
  // Gives the database folder; none (or no provider) means "./database"
  // under the working folder.
  std::function<QCoro::Task<std::optional<std::string>>()> databaseDirectory;
};

}  // namespace local_db
