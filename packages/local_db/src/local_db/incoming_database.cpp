#include "local_db/incoming_database.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <map>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "foundation/file_descriptor.h"
#include "local_db/schema.h"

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
  std::string pattern = (folder / (databaseName + kIncomingInfix + std::string(kIncomingLetters, 'X'))).string();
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

// ---------------------------------------------------------------- the write-ahead log

std::uint32_t bigEndian32(const unsigned char* bytes) {
  return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) | (std::uint32_t{bytes[2]} << 8) |
         std::uint32_t{bytes[3]};
}

std::uint32_t littleEndian32(const unsigned char* bytes) {
  return (std::uint32_t{bytes[3]} << 24) | (std::uint32_t{bytes[2]} << 16) | (std::uint32_t{bytes[1]} << 8) |
         std::uint32_t{bytes[0]};
}

// SQLite's running checksum of a log over `size` bytes (a multiple of 8).
struct LogChecksum {
  bool bigEndian = true;
  std::uint32_t s0 = 0;
  std::uint32_t s1 = 0;
  void add(const unsigned char* bytes, std::size_t size) {
    for (std::size_t i = 0; i + 8 <= size; i += 8) {
      s0 += (bigEndian ? bigEndian32(bytes + i) : littleEndian32(bytes + i)) + s1;
      s1 += (bigEndian ? bigEndian32(bytes + i + 4) : littleEndian32(bytes + i + 4)) + s0;
    }
  }
  bool matches(const unsigned char* stored) const { return bigEndian32(stored) == s0 && bigEndian32(stored + 4) == s1; }
};

// Whether the write-ahead log `log` holds a committed page that the database
// `file` lacks, as SQLite would read the two: only frames of the log's own
// header (its salts) with a sound checksum chain count, up to the last
// commit; each page they hold last must equal the file's. A log SQLite
// ignores (empty, shorter than its header, of an unknown form, a header
// that fails its checksum), one whose frames are of an earlier log, and one
// whose pages are all in the file already (checkpointed) hold nothing the
// file lacks.
bool logHoldsChanges(const fs::path& log, const fs::path& file) {
  constexpr std::size_t kHeader = 32;
  constexpr std::size_t kFrameHeader = 24;
  std::ifstream in(log, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + log.string());
  unsigned char header[kHeader] = {};
  if (!in.read(reinterpret_cast<char*>(header), kHeader)) return false;
  const std::uint32_t magic = bigEndian32(header);
  if (magic != 0x377f0682 && magic != 0x377f0683) return false;
  const std::uint32_t pageSize = bigEndian32(header + 8);
  if (pageSize < 512 || pageSize > 65536 || (pageSize & (pageSize - 1)) != 0) return false;
  LogChecksum checksum{.bigEndian = (magic & 1) != 0};
  checksum.add(header, 24);
  if (!checksum.matches(header + 24)) return false;
  std::map<std::uint32_t, std::streamoff> committed;  // page number: where its last committed content lies
  std::map<std::uint32_t, std::streamoff> pending;    // since the last commit
  std::vector<unsigned char> frame(kFrameHeader + pageSize);
  const auto frameSize = static_cast<std::streamsize>(frame.size());
  for (std::streamoff at = kHeader; in.read(reinterpret_cast<char*>(frame.data()), frameSize); at += frameSize) {
    const std::uint32_t page = bigEndian32(frame.data());
    if (page == 0 || std::memcmp(frame.data() + 8, header + 16, 8) != 0) break;
    checksum.add(frame.data(), 8);
    checksum.add(frame.data() + kFrameHeader, pageSize);
    if (!checksum.matches(frame.data() + 16)) break;
    pending[page] = at + static_cast<std::streamoff>(kFrameHeader);
    if (bigEndian32(frame.data() + 4) != 0) {
      for (const auto& [number, offset] : pending) committed[number] = offset;
      pending.clear();
    }
  }
  if (committed.empty()) return false;
  std::ifstream database(file, std::ios::binary);
  if (!database) throw std::runtime_error("cannot read " + file.string());
  std::ifstream pages(log, std::ios::binary);
  std::vector<unsigned char> inLog(pageSize);
  std::vector<unsigned char> inFile(pageSize);
  for (const auto& [number, offset] : committed) {
    pages.seekg(offset);
    if (!pages.read(reinterpret_cast<char*>(inLog.data()), pageSize)) return true;
    database.clear();
    database.seekg(static_cast<std::streamoff>(number - 1) * pageSize);
    if (!database.read(reinterpret_cast<char*>(inFile.data()), pageSize) || inLog != inFile) return true;
  }
  return false;
}

// Refuses a database whose write-ahead log beside it holds changes: SQLite
// reads the file together with "<file>-wal", and the file copied alone
// would lack what the log holds (logHoldsChanges; a log that cannot be
// read is taken to hold some). Looked at beside the path given and beside
// the file a link names.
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
    bool holdsChanges = true;
    try {
      holdsChanges = logHoldsChanges(log, file);
    } catch (const std::exception&) {
      // Not read: taken to hold changes.
    }
    if (!holdsChanges) continue;
    throw ImportFileException(ImportFileException::kPendingLog,
                              log.string() + " beside the file holds " + std::to_string(status.st_size) +
                                  " bytes of changes that the file alone lacks");
  }
}

// Refuses a database beside a hot rollback journal: a write cut off (the
// machine switched off) leaves "<file>-journal" holding the pages the file
// must return to, and the file alone is half a transaction. A journal that
// holds nothing (empty, or its header zeroed, as the journal modes
// TRUNCATE and PERSIST leave it) is no reason. Looked at beside the path
// given and beside the file a link names.
void checkNoHotJournal(const fs::path& source) {
  std::vector<fs::path> files{source};
  std::error_code error;
  const fs::path resolved = fs::canonical(source, error);
  if (!error && resolved != source) files.push_back(resolved);
  for (const fs::path& file : files) {
    fs::path journal = file;
    journal += "-journal";
    struct stat status {};
    if (::stat(journal.c_str(), &status) != 0 || !S_ISREG(status.st_mode) || status.st_size == 0) continue;
    const foundation::FileDescriptor in(::open(journal.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    unsigned char first = 0;
    if (in.get() < 0 || ::read(in.get(), &first, 1) != 1) {
      throw ImportFileException(ImportFileException::kUnreadable, failure("cannot read", journal, errno));
    }
    if (first == 0) continue;
    throw ImportFileException(ImportFileException::kPendingJournal,
                              journal.string() + " beside the file holds a transaction that was cut off");
  }
}

// The operator's file opened without blocking (a pipe without a writer or
// a device never holds the open up).
int openSource(const fs::path& source) {
  return ::open(source.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
}

// Whether the opened file is an SQLite database of this program's schema
// older than this version (by its header's schema version), read without
// moving the file's offset.
bool ofOlderVersion(int fd) {
  constexpr char kSqliteHeader[] = "SQLite format 3";  // with its terminating zero: 16 bytes
  constexpr off_t kUserVersionAt = 60;
  unsigned char header[64] = {};
  if (::pread(fd, header, sizeof header, 0) != static_cast<ssize_t>(sizeof header)) return false;
  if (std::memcmp(header, kSqliteHeader, sizeof kSqliteHeader) != 0) return false;
  const auto version = static_cast<std::int32_t>(bigEndian32(header + kUserVersionAt));
  return version > 0 && version < schema::kSchemaVersion;
}

// What tells that a file was written: its size, its times of change, and
// for an SQLite file the change counter of its header (moved on by every
// commit of a file of a rollback journal, also within one tick of the
// clock). Read from the opened file, without moving its offset.
struct WrittenMark {
  off_t size = 0;
  timespec modified{};
  timespec changed{};
  std::uint32_t counter = 0;
  bool operator==(const WrittenMark& other) const {
    return size == other.size && modified.tv_sec == other.modified.tv_sec &&
           modified.tv_nsec == other.modified.tv_nsec && changed.tv_sec == other.changed.tv_sec &&
           changed.tv_nsec == other.changed.tv_nsec && counter == other.counter;
  }
};

WrittenMark writtenMark(int fd) {
  WrittenMark mark;
  struct stat status {};
  if (::fstat(fd, &status) == 0) {
    mark.size = status.st_size;
    mark.modified = status.st_mtim;
    mark.changed = status.st_ctim;
  }
  unsigned char counter[4] = {};
  if (::pread(fd, counter, sizeof counter, 24) == static_cast<ssize_t>(sizeof counter)) {
    mark.counter = bigEndian32(counter);
  }
  return mark;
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
  // The copy, the scratch copy the check works on, the journal of its
  // upgrade for a file of an older version, and the database rebuilt from
  // it, each about as large.
  const std::int64_t needed = (ofOlderVersion(in.get()) ? 4 : 3) * size + limits.spareBytes;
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
  checkNoHotJournal(source);
  const foundation::FileDescriptor in(openSource(source));
  const std::int64_t size = checkSource(in, source, folder, limits);
  fs::path file;
  foundation::FileDescriptor out = createIncoming(folder, databaseName, file);
  try {
    // A file another program writes while it is read would be copied half
    // as it was and half as it became: refused, never taken mixed.
    const WrittenMark before = writtenMark(in.get());
    copyPieces(in.get(), out.get(), source, file, size, limits, progress, cancelled);
    if (!(writtenMark(in.get()) == before)) {
      throw ImportFileException(ImportFileException::kChanged,
                                source.string() + " was written by another program while it was read");
    }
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

bool isSpentJournal(const fs::path& journal) {
  if (!fs::is_regular_file(fs::symlink_status(journal))) return false;
  std::ifstream in(journal, std::ios::binary);
  char first = 0;
  if (!in.get(first)) return in.eof() && fs::file_size(journal) == 0;
  return first == 0;
}

}  // namespace local_db
