/*
 * Folders, files and devices are reached here through open descriptors, so that a check and the
 * use after it concern the same object. openFolder is the base: it walks down from the root,
 * opening each name relative to the folder just checked, and lets the caller's FolderCheck decide
 * about each one. openMachineFolder and openDevice build on it with their own checks. The
 * descriptor it returns is what FolderLock, openForReading and replaceFileAt work in. Unusable
 * paths and files end in Refused, while replaceFileAt reports its failures as a plain
 * std::runtime_error.
 */
#include "kelvaro/safe_files.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdint>
#include <random>
#include <vector>

namespace kelvaro {

namespace {

std::string errorText(int error) { return std::strerror(error); }

// The names of `path` below the root; none when it is not absolute or holds
// "." or "..".
std::optional<std::vector<std::string>> components(const std::filesystem::path& path) {
  if (!path.is_absolute()) return std::nullopt;
  std::vector<std::string> names;
  // "/etc/quarnel/" gives "etc" and "quarnel", and "/" gives an empty list, which openFolder takes
  // as the root itself being the wanted folder.
  for (const auto& part : path.relative_path()) {
    const std::string name = part.string();
    if (name.empty()) continue;  // a trailing separator
    // O_NOFOLLOW does not stop "..", so a path holding it could climb out of the folders that were
    // checked.
    if (name == "." || name == "..") return std::nullopt;
    names.push_back(name);
  }
  return names;
}

bool writeAll(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    // A write may take only part of the text, so the loop goes on from the first byte not yet
    // written. False leaves errno for the caller's message.
    const auto n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

std::string temporaryName(const std::string& name) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::random_device random;
  std::string out = "." + name + ".";
  // Twelve random hex digits make a clash unlikely; replaceFileAt draws a new name when one
  // happens all the same.
  for (int i = 0; i < 12; ++i) out += kDigits[random() % 16];
  return out;
}

}  // namespace

Fd& Fd::operator=(Fd&& other) noexcept {
  if (this != &other) {
    // The descriptor held so far is closed before the other's is taken over. The check for
    // self-assignment keeps this from closing the very descriptor that is being moved.
    reset();
    _fd = std::exchange(other._fd, -1);
  }
  return *this;
}

void Fd::reset() {
  if (_fd >= 0) ::close(_fd);
  // Setting -1 makes a second reset, or the destructor after a reset, do nothing; closing the same
  // number twice could hit a descriptor opened since.
  _fd = -1;
}

FolderLock::FolderLock(int folder) : _folder(folder) {
  // A signal can interrupt the wait for the lock with EINTR, in which case the wait starts again.
  while (::flock(_folder, LOCK_EX) != 0 && errno == EINTR) {
  }
}

// The descriptor belongs to the caller and usually stays open, so the lock has to be given back
// explicitly. It must still be open at this point.
FolderLock::~FolderLock() { ::flock(_folder, LOCK_UN); }

Fd openFolder(const std::filesystem::path& folder, bool create, const FolderCheck& check) {
  const auto names = components(folder);
  if (!names) throw Refused(folder.string() + " is not a plain absolute path");
  constexpr int kFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
  Fd current(::open("/", kFlags));
  if (!current) throw Refused("cannot open /: " + errorText(errno));
  std::filesystem::path reached = "/";
  auto checkCurrent = [&](bool last) {
    struct stat info {};
    if (::fstat(current.get(), &info) != 0) throw Refused("cannot examine " + reached.string() + ": " + errorText(errno));
    if (const auto why = check(info, reached, last); !why.empty()) throw Refused(why);
  };
  // The root is checked like every other folder. For /etc/quarnel the check sees "/" and "/etc"
  // with `last` false, then "/etc/quarnel" with `last` true.
  checkCurrent(names->empty());
  for (std::size_t i = 0; i < names->size(); ++i) {
    const auto& name = (*names)[i];
    reached /= name;
    int fd = ::openat(current.get(), name.c_str(), kFlags);
    if (fd < 0 && errno == ENOENT) {
      if (!create) return Fd();
      // EEXIST means that something appeared at the name after the failed open. It is not taken on
      // trust: the open below and the check after it apply to it as to any other folder.
      if (::mkdirat(current.get(), name.c_str(), 0755) != 0 && errno != EEXIST)
        throw Refused("cannot make the folder " + reached.string() + ": " + errorText(errno));
      fd = ::openat(current.get(), name.c_str(), kFlags);
    }
    if (fd < 0) {
      if (errno == ELOOP) throw Refused(reached.string() + " is a link, not a folder");
      if (errno == ENOTDIR) throw Refused(reached.string() + " is not a folder");
      throw Refused("cannot open the folder " + reached.string() + ": " + errorText(errno));
    }
    // The assignment closes the parent's descriptor. The check comes before the next name is
    // opened, so nothing is looked up or made inside a folder that was not accepted.
    current = Fd(fd);
    checkCurrent(i + 1 == names->size());
  }
  return current;
}

Fd openMachineFolder(const std::filesystem::path& folder, std::optional<uid_t> alsoTrusted, bool create) {
  auto check = [alsoTrusted](const struct stat& info, const std::filesystem::path& path, bool last) -> std::string {
    const bool trustedOwner = info.st_uid == 0 || (alsoTrusted && info.st_uid == *alsoTrusted);
    if (!trustedOwner) return path.string() + " belongs to another user than root";
    const bool othersWrite = (info.st_mode & (S_IWGRP | S_IWOTH)) != 0;
    if (last && othersWrite) return path.string() + " can be written by other users than its owner";
    // A folder like /tmp with mode 1777 passes on the way, because the sticky bit keeps others
    // from renaming entries they do not own. As the last folder it is refused, since others could
    // still create files in it.
    if (!last && othersWrite && (info.st_mode & S_ISVTX) == 0)
      return path.string() + " can be written by other users than its owner";
    return {};
  };
  return openFolder(folder, create, check);
}

void replaceFileAt(int folder, const std::string& name, const std::string& text, mode_t mode) {
  std::string temporary;
  int fd = -1;
  for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
    temporary = temporaryName(name);
    // The file starts with mode 0600, so nobody else can open it before it is complete. O_EXCL
    // fails on anything already at the name, links included, and only that failure (EEXIST) leads
    // to another try, 16 at most.
    fd = ::openat(folder, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) throw std::runtime_error("cannot make a new file for " + name + ": " + errorText(errno));
  Fd file(fd);
  auto fail = [&](const std::string& what) {
    // Closing and unlinking may change errno, so the error to report is saved first. Since this
    // always throws, a failed step also ends the function and the old file stays as it was.
    const int error = errno;
    file.reset();
    ::unlinkat(folder, temporary.c_str(), 0);
    throw std::runtime_error("cannot " + what + " " + name + ": " + errorText(error));
  };
  // fchmod sets exactly `mode`, which the umask would have cut down had it been given to openat.
  if (::fchmod(file.get(), mode) != 0) fail("set the mode of");
  if (!writeAll(file.get(), text)) fail("write");
  // The text is synced before the rename, so that a crash cannot leave the final name on a file
  // whose content never reached the disk.
  if (::fsync(file.get()) != 0) fail("sync");
  // release gives the number up before close, so neither `fail` nor the destructor closes it
  // again.
  if (::close(file.release()) != 0) fail("close");
  // Both names lie in one folder, so the rename is atomic: a reader finds either the whole old
  // file or the whole new one.
  if (::renameat(folder, temporary.c_str(), folder, name.c_str()) != 0) fail("put in place");
  ::fsync(folder);
}

std::optional<Fd> openForReading(int folder, const std::filesystem::path& name) {
  const int fd = ::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd >= 0) return Fd(fd);
  if (errno == ENOENT) return std::nullopt;
  if (errno == ELOOP) throw Refused(name.string() + " is a link");
  throw Refused("cannot open " + name.string() + ": " + errorText(errno));
}

std::string readRegularFile(int fd, std::size_t maxBytes) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) throw Refused("cannot examine the file: " + errorText(errno));
  if (!S_ISREG(info.st_mode)) throw Refused("it is not a regular file");
  const auto tooLarge = "it is larger than " + std::to_string(maxBytes / 1024) + " KiB";
  // A file already too large is refused before anything is read.
  if (static_cast<std::uintmax_t>(info.st_size) > maxBytes) throw Refused(tooLarge);
  // At most one byte more than allowed is read, whatever the size said.
  std::string text;
  char buffer[8192];
  while (true) {
    const auto n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw Refused("cannot read the file: " + errorText(errno));
    if (n == 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
    // The file may grow after its size was taken, so the limit is applied again to what has really
    // been read.
    if (text.size() > maxBytes) throw Refused(tooLarge);
  }
  return text;
}

Fd openDevice(const std::filesystem::path& path, int flags, std::optional<dev_t> expected, dev_t* device,
              std::optional<uid_t> alsoTrusted) {
  // Whoever may write in a folder on the way, or owns it, could put another
  // device in the place of this one.
  const auto folderCheck = [alsoTrusted](const struct stat& info, const std::filesystem::path& folder,
                                         bool last) -> std::string {
    const bool sticky = (info.st_mode & S_ISVTX) != 0;
    const auto lies = "it lies in " + folder.string() + ", which ";
    if ((info.st_mode & S_IWOTH) && (last || !sticky)) return lies + "every user can write";
    if ((info.st_mode & S_IWGRP) && (last || !sticky)) return lies + "its group can write";
    if (info.st_uid != 0 && !(alsoTrusted && info.st_uid == *alsoTrusted))
      return lies + "belongs to another user than root";
    return {};
  };
  const auto name = path.filename();
  // A path ending in a separator, such as "/dev/", has an empty filename and so names no device.
  if (name.empty() || name == "." || name == "..") throw Refused("it is not a device's path");
  const Fd folder = openFolder(path.parent_path(), false, folderCheck);
  if (!folder) throw Refused("it is not there");
  // A descriptor of the node itself (a link stays a link): it can be
  // examined, but it neither reads, writes nor opens the device.
  const int placeFd = ::openat(folder.get(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
  if (placeFd < 0) {
    if (errno == ENOENT) throw Refused("it is not there");
    throw Refused("it cannot be reached: " + errorText(errno));
  }
  Fd place(placeFd);
  struct stat info {};
  if (::fstat(place.get(), &info) != 0) throw Refused("it cannot be examined: " + errorText(errno));
  if (S_ISLNK(info.st_mode)) throw Refused("it is a link");
  if (!S_ISCHR(info.st_mode)) throw Refused("it is not a serial port");
  if (expected && info.st_rdev != *expected)
    throw Refused("it is not the device the set-up approved (" + deviceNumberText(*expected) + ")");
  // The number is handed out before the device is opened, so it may be set even when a later step
  // throws.
  if (device) *device = info.st_rdev;
  if ((flags & O_PATH) != 0) return place;
  // The node just examined, opened through its descriptor: another node put
  // at the path in the meantime is not reached.
  const std::string through = "/proc/self/fd/" + std::to_string(place.get());
  // The entry in /proc/self/fd is itself a link, so O_NOFOLLOW has to be taken out or this open
  // would fail.
  const int fd = ::open(through.c_str(), (flags & ~O_NOFOLLOW) | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) throw Refused("it cannot be opened: " + errorText(errno));
  Fd opened(fd);
  struct stat again {};
  if (::fstat(opened.get(), &again) != 0) throw Refused("it cannot be examined: " + errorText(errno));
  if (again.st_dev != info.st_dev || again.st_ino != info.st_ino || again.st_rdev != info.st_rdev)
    throw Refused("it changed while it was opened");
  return opened;
}

std::string deviceNumberText(dev_t device) {
  return std::to_string(major(device)) + ":" + std::to_string(minor(device));
}

std::optional<dev_t> parseDeviceNumber(const std::string& text) {
  const auto colon = text.find(':');
  // The longest valid text is "4294967295:4294967295", 10 + 1 + 10 = 21 characters. ":5" and "5:"
  // fail here; "1:2:3" fails below, as its second piece "2:3" holds a colon.
  if (colon == std::string::npos || colon == 0 || colon + 1 == text.size() || text.size() > 21) return std::nullopt;
  unsigned long parts[2] = {0, 0};
  const std::string pieces[2] = {text.substr(0, colon), text.substr(colon + 1)};
  for (int i = 0; i < 2; ++i) {
    for (const char c : pieces[i]) {
      if (c < '0' || c > '9') return std::nullopt;
      parts[i] = parts[i] * 10 + static_cast<unsigned long>(c - '0');
      // Testing after each digit keeps the sum from overflowing: "4294967296" is refused at its
      // last digit.
      if (parts[i] > 0xFFFFFFFFul) return std::nullopt;
    }
  }
  return makedev(static_cast<unsigned>(parts[0]), static_cast<unsigned>(parts[1]));
}

}  // namespace kelvaro
