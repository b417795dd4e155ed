#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

// The file work of a program that runs as root on paths and files that other
// users may have prepared: folders are opened one component at a time without
// following links and checked on the open descriptor, files are created only
// new (never through a link) and renamed into place, devices are checked on
// the descriptor that is then read.

namespace kelvaro {

// A file, folder or device that is not used; the message is meant for the
// operator's log and never holds what a file contains.
class Refused : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// An open file descriptor, closed when it goes.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : _fd(fd) {}
  ~Fd() { reset(); }
  Fd(Fd&& other) noexcept : _fd(std::exchange(other._fd, -1)) {}
  Fd& operator=(Fd&& other) noexcept;
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;

  int get() const { return _fd; }
  int release() { return std::exchange(_fd, -1); }
  void reset();
  explicit operator bool() const { return _fd >= 0; }

 private:
  int _fd = -1;
};

// An exclusive lock on the folder open at `folder`, held while it lives: the
// set-up and the mirror change the files of the machine's folder one at a
// time. It waits for the other's lock.
class FolderLock {
 public:
  explicit FolderLock(int folder);
  ~FolderLock();
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

 private:
  int _folder;
};

// Why a folder on the way (or the last one) may not be used; empty when it may.
using FolderCheck = std::function<std::string(const struct stat& info, const std::filesystem::path& folder, bool last)>;

// Opens the absolute `folder` from the root down, one component at a time,
// never following a link, and checks each folder on its descriptor. With
// `create` a missing folder is made with mode 0755; without, a missing folder
// gives an empty Fd. Throws Refused.
Fd openFolder(const std::filesystem::path& folder, bool create, const FolderCheck& check);

// The machine's folder of the mirror's files, opened as above: every folder
// on the way is owned by root (or `alsoTrusted`) and writable by nobody else
// unless only its owners may rename in it (the sticky bit); the folder itself
// is owned by root (or `alsoTrusted`) and writable by its owner alone.
// `alsoTrusted` is given only where tests point the machine's folder
// elsewhere; the machine's own folder trusts root alone.
Fd openMachineFolder(const std::filesystem::path& folder, std::optional<uid_t> alsoTrusted, bool create);

// Replaces `name` in the folder open at `folder` with `text`: written into a
// new temporary file of that folder (created exclusively, never through a
// link), given `mode` and synced on its descriptor, then renamed over `name`.
// Throws std::runtime_error with the file system's error.
void replaceFileAt(int folder, const std::string& name, const std::string& text, mode_t mode = 0644);

// Opens `name` in the folder open at `folder` (or the path `name` when
// `folder` is AT_FDCWD) for reading, never following a link and never waiting
// on a pipe; none when it is missing. Throws Refused when it is a link or
// cannot be opened.
std::optional<Fd> openForReading(int folder, const std::filesystem::path& name);

// The text of the regular file open at `fd` when it is at most `maxBytes`
// long. Throws Refused when it is not a regular file or is longer.
std::string readRegularFile(int fd, std::size_t maxBytes);

// Opens the character device at the absolute `path` with `flags` (plus
// O_NOCTTY and O_CLOEXEC). Every folder on the way belongs to root (or
// `alsoTrusted`) and lets nobody else write in it (a folder on the way may,
// when only owners may rename in it: the sticky bit); the device's own
// folder is writable by its owner alone. The last component may not be a
// link, and it must be a character device, with the number `expected` when
// that is given. All this is checked on a descriptor that cannot act on the
// device (O_PATH); only then is the device opened, through that descriptor,
// with `flags` (a flags of O_PATH gives that descriptor itself). Throws
// Refused; `device` gets the device's number.
Fd openDevice(const std::filesystem::path& path, int flags, std::optional<dev_t> expected, dev_t* device = nullptr,
              std::optional<uid_t> alsoTrusted = std::nullopt);

// "major:minor", and back (none for any other text).
std::string deviceNumberText(dev_t device);
std::optional<dev_t> parseDeviceNumber(const std::string& text);

}  // namespace kelvaro
