#include "local_db/incoming_database.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <vector>

#include "foundation/file_descriptor.h"

namespace fs = std::filesystem;

namespace local_db {
namespace {

// The pieces an import is copied in.
constexpr std::size_t kPiece = std::size_t{1} << 20;

std::string failure(const std::string& what, const fs::path& file, int error) {
  return what + " " + file.string() + ": " + std::strerror(error);
}

// A new incoming file, opened for writing; its path in `path`.
foundation::FileDescriptor createIncoming(const fs::path& folder, const std::string& databaseName, fs::path& path) {
  std::string pattern = (folder / (databaseName + ".incoming.XXXXXX")).string();
  const int fd = mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0) throw std::runtime_error(failure("cannot create a file in", folder, errno));
  path = pattern;
  return foundation::FileDescriptor(fd);
}

void writeAll(int fd, const std::uint8_t* data, std::size_t size, const fs::path& file) {
  while (size > 0) {
    const ssize_t written = ::write(fd, data, size);
    if (written < 0 && errno == EINTR) continue;
    if (written < 0 && (errno == ENOSPC || errno == EDQUOT)) {
      throw ImportFileException(ImportFileException::kNoSpace, failure("cannot write", file, errno));
    }
    if (written <= 0) throw std::runtime_error(failure("cannot write", file, errno));
    data += written;
    size -= static_cast<std::size_t>(written);
  }
}

// Refuses `source` unless it names a regular file (a link to one is
// followed), before anything opens it: opening a device may act on it (a
// serial port's control lines), opening a pipe may wait for a writer.
void checkPathBeforeOpening(const fs::path& source) {
  using E = ImportFileException;
  struct stat status {};
  if (::stat(source.c_str(), &status) != 0) throw E(E::kUnreadable, failure("cannot look at", source, errno));
  if (!S_ISREG(status.st_mode)) throw E(E::kNotAFile, "not a regular file: " + source.string());
}

// Refuses a database whose write-ahead log beside it holds changes: SQLite
// reads the file together with "<file>-wal", and the file copied alone
// would lack what the log holds. Looked at beside the path given and
// beside the file a link names.
void checkNoPendingLog(const fs::path& source) {
  std::vector<fs::path> files{source};
  std::error_code error;
  const fs::path resolved = fs::canonical(source, error);
  if (!error && resolved != source) files.push_back(resolved);
  for (const fs::path& file : files) {
    fs::path log = file;
    log += "-wal";
    struct stat status {};
    if (::stat(log.c_str(), &status) != 0 || !S_ISREG(status.st_mode) || status.st_size == 0) continue;
    throw ImportFileException(ImportFileException::kPendingLog,
                              log.string() + " beside the file holds " + std::to_string(status.st_size) +
                                  " bytes of changes that the file alone lacks");
  }
}

// The operator's file opened without blocking (a pipe without a writer or
// a device never holds the open up).
int openSource(const fs::path& source) {
  return ::open(source.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
}

// Checks the opened source before anything is read; gives its size.
std::int64_t checkSource(const foundation::FileDescriptor& in, const fs::path& source, const fs::path& folder,
                         const ImportLimits& limits) {
  using E = ImportFileException;
  if (in.get() < 0) {
    const int error = errno;
    // A socket cannot be opened at all.
    if (error == ENXIO || error == EISDIR) throw E(E::kNotAFile, failure("not a regular file:", source, error));
    throw E(E::kUnreadable, failure("cannot open", source, error));
  }
  struct stat status {};
  if (::fstat(in.get(), &status) != 0) throw E(E::kUnreadable, failure("cannot look at", source, errno));
  if (!S_ISREG(status.st_mode)) throw E(E::kNotAFile, "not a regular file: " + source.string());
  const auto size = static_cast<std::int64_t>(status.st_size);
  if (size == 0) throw E(E::kEmpty, "empty: " + source.string());
  if (size > limits.maxBytes) {
    throw E(E::kTooLarge, source.string() + " holds " + std::to_string(size) + " bytes, more than the " +
                              std::to_string(limits.maxBytes) + " an import may have", limits.maxBytes);
  }
  const std::int64_t available = (limits.room ? limits.room : folderRoom)(folder);
  // The copy, the scratch copy the check upgrades and the database rebuilt
  // from it, each about as large.
  const std::int64_t needed = 3 * size + limits.spareBytes;
  if (available < needed) {
    throw E(E::kNoSpace, folder.string() + " has room for " + std::to_string(available) +
                             " bytes; the import needs " + std::to_string(needed), needed);
  }
  return size;
}

void copyPieces(int in, int out, const fs::path& source, const fs::path& file, std::int64_t size,
                const ImportLimits& limits, const CopyProgressFn& progress, const std::atomic<bool>& cancelled) {
  using E = ImportFileException;
  std::vector<std::uint8_t> piece(kPiece);
  std::int64_t copied = 0;
  for (;;) {
    if (cancelled) throw E(E::kCancelled, "the import of " + source.string() + " was cancelled");
    const ssize_t got = ::read(in, piece.data(), piece.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) throw E(E::kUnreadable, failure("cannot read", source, errno));
    if (got == 0) break;
    copied += got;
    // A file that grows while it is read is held to the bound too.
    if (copied > limits.maxBytes) {
      throw E(E::kTooLarge, source.string() + " grew past the " + std::to_string(limits.maxBytes) +
                                " bytes an import may have", limits.maxBytes);
    }
    writeAll(out, piece.data(), static_cast<std::size_t>(got), file);
    if (progress) progress(copied, std::max(size, copied));
  }
  if (copied == 0) throw E(E::kEmpty, "empty: " + source.string());
}

}  // namespace

fs::path makeIncomingFile(const fs::path& folder, const std::string& databaseName) {
  fs::path path;
  createIncoming(folder, databaseName, path);
  return path;
}

void removeIncomingFile(const fs::path& file) noexcept {
  if (file.empty()) return;
  std::error_code ignored;
  for (const char* suffix : {"-wal", "-shm", "-journal"}) {
    fs::path companion = file;
    companion += suffix;
    fs::remove(companion, ignored);
  }
  fs::remove(file, ignored);
}

fs::path copyIntoIncomingFile(const fs::path& source, const fs::path& folder, const std::string& databaseName,
                              const ImportLimits& limits, const CopyProgressFn& progress,
                              const std::atomic<bool>& cancelled) {
  fs::create_directories(folder);
  checkPathBeforeOpening(source);
  checkNoPendingLog(source);
  const foundation::FileDescriptor in(openSource(source));
  const std::int64_t size = checkSource(in, source, folder, limits);
  fs::path file;
  foundation::FileDescriptor out = createIncoming(folder, databaseName, file);
  try {
    copyPieces(in.get(), out.get(), source, file, size, limits, progress, cancelled);
    if (!out.close()) throw std::runtime_error(failure("cannot write", file, errno));
  } catch (...) {
    removeIncomingFile(file);
    throw;
  }
  return file;
}

fs::path writeIncomingFile(const fs::path& folder, const std::string& databaseName, const Bytes& bytes) {
  fs::create_directories(folder);
  fs::path file;
  foundation::FileDescriptor out = createIncoming(folder, databaseName, file);
  try {
    writeAll(out.get(), bytes.data(), bytes.size(), file);
    if (!out.close()) throw std::runtime_error(failure("cannot write", file, errno));
  } catch (...) {
    removeIncomingFile(file);
    throw;
  }
  return file;
}

}  // namespace local_db
