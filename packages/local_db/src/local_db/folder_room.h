#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>

namespace local_db {

// The bytes the file system of `folder` has free for this program now.
// An import asks it before it writes and again at each step of making a
// database of the file, as the room moves while the program (and anything
// else on the disk) writes.
using FolderRoomFn = std::function<std::int64_t(const std::filesystem::path& folder)>;

// FolderRoomFn of the machine: what statvfs gives unprivileged users.
// Fails with std::runtime_error when the folder cannot be looked at.
std::int64_t folderRoom(const std::filesystem::path& folder);

}  // namespace local_db
