#pragma once

// The database files as the database handler dialog shows and moves them.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace services {

// The bytes of a database file.
using DatabaseBytes = std::vector<std::uint8_t>;

// A database copy in the user's cloud folder.
struct CloudDatabaseFile {
  std::string name;
  // Bytes, when storage tells.
  std::optional<std::int64_t> size;

  friend bool operator==(const CloudDatabaseFile&, const CloudDatabaseFile&) = default;
};

// A database file checked and stored: written as a file not in use, or
// staged to replace the database in use at the next start, with the
// records of the database in use that were still unsent carried into it.
struct ImportedDatabase {
  bool staged = false;
  std::int64_t carried = 0;

  friend bool operator==(const ImportedDatabase&, const ImportedDatabase&) = default;
};

// Follows one download and can cancel it. `onProgress` is told the bytes
// received and the whole size (-1 when not known); a download cancelled
// before it began fails at once. One control serves one download;
// everything on the event loop.
class DownloadControl {
 public:
  std::function<void(std::int64_t received, std::int64_t total)> onProgress;

  void cancel() {
    _cancelled = true;
    if (auto abort = std::move(_abort)) abort();
  }
  bool cancelled() const { return _cancelled; }

 private:
  friend class DatabaseHandler;
  bool _cancelled = false;
  std::function<void()> _abort;
};

}  // namespace services
