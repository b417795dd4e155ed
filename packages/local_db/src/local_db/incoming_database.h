#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>

#include "foundation/error.h"
#include "foundation/import_limits.h"
#include "local_db/folder_room.h"
#include "local_db/local_database_options.h"

namespace local_db {

// A file offered for import that is not taken. The codes: kNotAFile for
// anything but a regular file (a device, a pipe, a folder, a socket);
// kUnreadable when it cannot be opened or read; kEmpty for an empty file;
// kTooLarge for one over the bound (`bytes` is the bound); kNoSpace when the
// database folder has too little room (`bytes` is what the import needs);
// kCancelled when the copy was cancelled; kChanged for a file written by
// another program while it was read; kPendingLog for a database whose
// write-ahead log ("<file>-wal") beside it still holds changes;
// kPendingJournal for one beside a rollback journal ("<file>-journal") that
// holds a transaction cut off.
class ImportFileException : public foundation::CodedError {
 public:
  static constexpr const char* kPendingLog = "db.import_pending_log";
  static constexpr const char* kPendingJournal = "db.import_pending_journal";
  static constexpr const char* kNotAFile = "db.import_not_a_file";
  static constexpr const char* kUnreadable = "db.import_unreadable";
  static constexpr const char* kEmpty = "db.import_empty";
  static constexpr const char* kTooLarge = "db.import_too_large";
  static constexpr const char* kNoSpace = "db.import_no_space";
  static constexpr const char* kCancelled = "db.import_cancelled";
  static constexpr const char* kChanged = "db.import_changed";
  ImportFileException(const char* code, const std::string& message, std::int64_t bytes = 0)
      : CodedError(code, message), _bytes(bytes) {}
  std::int64_t bytes() const { return _bytes; }

 private:
  std::int64_t _bytes;
};

// What an import from disk may take (a `room` of none: folderRoom).
using ImportLimits = foundation::ImportLimits;

// Whether the rollback journal `journal` holds no transaction: empty (the
// journal mode TRUNCATE leaves it so) or its header zeroed (PERSIST), as
// SQLite itself tells a journal that is not hot. A link is not taken.
bool isSpentJournal(const std::filesystem::path& journal);

// Told the bytes copied and the whole size, on the copying thread.
using CopyProgressFn = std::function<void(std::int64_t copied, std::int64_t whole)>;

// What the name of an incoming file puts between the database's name and
// the letters or digits that make it unique.
inline constexpr char kIncomingInfix[] = ".incoming.";
inline constexpr std::size_t kIncomingLetters = 6;  // what mkostemp puts for "XXXXXX"

// The name of a new incoming file beside `databaseName` in `folder`:
// "<databaseName>.incoming.XXXXXX", made empty and exclusively (mkostemp,
// close-on-exec). Every temporary the program writes beside its database
// is made here. A start removes such files that a cut-off import left
// (removeReplaceLeftovers).
std::filesystem::path makeIncomingFile(const std::filesystem::path& folder, const std::string& databaseName);

// Removes an incoming file with whatever SQLite left beside it; nothing
// when it is gone.
void removeIncomingFile(const std::filesystem::path& file) noexcept;

// A temporary file (an incoming file, most often), removed with whatever
// SQLite left beside it when it goes.
struct TemporaryFile {
  std::filesystem::path path;
  TemporaryFile() = default;
  explicit TemporaryFile(std::filesystem::path file) : path(std::move(file)) {}
  TemporaryFile(TemporaryFile&& other) noexcept : path(std::exchange(other.path, std::filesystem::path())) {}
  TemporaryFile& operator=(TemporaryFile&& other) noexcept {
    if (this != &other) {
      remove();
      path = std::exchange(other.path, std::filesystem::path());
    }
    return *this;
  }
  ~TemporaryFile() { remove(); }
  void remove() noexcept {
    removeIncomingFile(path);
    path.clear();
  }
  // Gives the file up to the caller (it has been renamed).
  void release() noexcept { path.clear(); }
};

// Copies the operator's file `source` into a new incoming file of `folder`
// (makeIncomingFile) in pieces, never holding it whole, and gives its path.
// Only a regular file is taken (a link to one is followed): what the path
// names is looked at first and anything else (a device, a pipe, a folder)
// is refused without being opened; a file is opened without blocking and
// looked at again, and refused before anything is read when it is none,
// empty, over the bound or larger than the folder has room for, or when a
// write-ahead log beside it ("<file>-wal", beside the link or the file it
// names) holds committed changes the file alone lacks; an empty log, one
// whose pages are all in the file (checkpointed) and one whose frames are
// of an earlier log hold none (ImportFileException). `cancelled` is
// looked at between pieces; `progress` is told after each. On any failure
// or cancel nothing is left in the folder. Runs on the calling thread.
std::filesystem::path copyIntoIncomingFile(const std::filesystem::path& source, const std::filesystem::path& folder,
                                           const std::string& databaseName, const ImportLimits& limits,
                                           const CopyProgressFn& progress, const std::atomic<bool>& cancelled);

// Writes `bytes` into a new incoming file of `folder` and gives its path;
// nothing is left on failure. Runs on the calling thread.
std::filesystem::path writeIncomingFile(const std::filesystem::path& folder, const std::string& databaseName,
                                        const Bytes& bytes);

}  // namespace local_db
