#pragma once

// The database files as the database handler dialog shows and moves them.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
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

// A database file read in (from disk or from the cloud) that waits in the
// database folder, named after the database in use
// ("app.db.incoming.XXXXXX"), for its name and the replace question. It is
// removed (with what SQLite left beside it) when this goes, unless it was
// handed on to be stored.
class IncomingDatabase {
 public:
  IncomingDatabase() = default;
  explicit IncomingDatabase(std::string path) : _path(std::move(path)) {}
  IncomingDatabase(IncomingDatabase&& other) noexcept : _path(std::exchange(other._path, std::string())) {}
  IncomingDatabase& operator=(IncomingDatabase&& other) noexcept;
  IncomingDatabase(const IncomingDatabase&) = delete;
  IncomingDatabase& operator=(const IncomingDatabase&) = delete;
  ~IncomingDatabase();

  const std::string& path() const { return _path; }
  explicit operator bool() const { return !_path.empty(); }
  // Hands the file on: it is no longer removed here.
  std::string take() { return std::exchange(_path, std::string()); }

 private:
  std::string _path;
};

// Follows one download (or one read of a file from disk) and can cancel it.
// `onProgress` is told the bytes received and the whole size (-1 when not
// known); a transfer cancelled before it began fails at once. One control
// serves one transfer; everything on the event loop.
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
