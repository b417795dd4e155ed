/*
 * Multiplies the blocks open to unprivileged users by the fragment size, so 1,000 blocks of 4,096
 * bytes give 4,096,000.
 */
#include "local_db/folder_room.h"

#include <sys/statvfs.h>

#include <cerrno>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>

namespace local_db {

std::int64_t folderRoom(const std::filesystem::path& folder) {
  struct statvfs room {};
  if (::statvfs(folder.c_str(), &room) != 0) {
    throw std::runtime_error("cannot look at " + folder.string() + ": " + std::strerror(errno));
  }
  const auto available = static_cast<long double>(room.f_bavail) * static_cast<long double>(room.f_frsize);
  constexpr auto kMost = std::numeric_limits<std::int64_t>::max();
  // Compared as floating point before the cast, since converting an out-of-range value to an
  // integer is undefined.
  return available > static_cast<long double>(kMost) ? kMost : static_cast<std::int64_t>(available);
}

}  // namespace local_db
