#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>

namespace foundation {

// The largest file an import of a database from disk takes, and the room
// the database folder must keep free beyond what the import itself takes.
inline constexpr std::int64_t kImportBound = std::int64_t{2} << 30;  // 2 GiB
inline constexpr std::int64_t kImportSpare = std::int64_t{64} << 20;

// What an import of a database from disk may take: at most `maxBytes`, and
// only while the database folder has room for the copy, the scratch copy its
// check brings up to this version, the journal of that upgrade (for a file
// of an older version) and the database rebuilt from that (each about as
// large) and `spareBytes` beside them. Plain data, shared by the database
// layer that applies it and the service that sets it.
struct ImportLimits {
  std::int64_t maxBytes = kImportBound;
  std::int64_t spareBytes = kImportSpare;
  // The database folder's free bytes, asked before each step of an import;
  // none: what the file system tells (statvfs).
  std::function<std::int64_t(const std::filesystem::path& folder)> room;
};

}  // namespace foundation
