#pragma once

// The names the files of the database folder take and the moves between
// them. A file that takes the name of a database (or of its staged
// replacement) is on the disk before it takes it, and the rename is on the
// disk after: a power cut leaves the file that had the name or the whole
// new one, never a torn one.

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace local_db {

// What puts written data on the disk: a file's bytes (`file`), a folder's
// entries, that is the renames in it (`folder`). Each fails with an
// exception when it cannot.
struct DiskSync {
  std::function<void(const std::filesystem::path&)> file;
  std::function<void(const std::filesystem::path&)> folder;
};

// fsync of a file, and of a folder opened as one.
DiskSync fsyncDisk();

// The syncs the moves below use: fsyncDisk() unless a DiskSyncInPlace lives.
void syncFile(const std::filesystem::path& file);
void syncFolder(const std::filesystem::path& folder);

// Puts `sync` in place of the syncs the moves use while it lives (a test
// sees the order of syncs and renames with it); the one before comes back
// when it goes.
class DiskSyncInPlace {
 public:
  explicit DiskSyncInPlace(DiskSync sync);
  ~DiskSyncInPlace();
  DiskSyncInPlace(const DiskSyncInPlace&) = delete;
  DiskSyncInPlace& operator=(const DiskSyncInPlace&) = delete;

 private:
  DiskSync _before;
};

// Starts writing what was written to `file` to the disk, without waiting
// for it: a later sync of the file (renameDurably) then has less left to
// wait for. Only a hint: it puts nothing on the disk for certain and never
// fails.
void startWritingToDisk(const std::filesystem::path& file);

// Gives `file` the name `name` (in the same folder) durably: the file put
// on the disk, renamed, and the folder's rename put on the disk.
void renameDurably(const std::filesystem::path& file, const std::filesystem::path& name);

// The files SQLite keeps beside a database file while it is used.
std::vector<std::filesystem::path> journalCompanions(const std::filesystem::path& file);

// Whether the SQLite file `file` says it is written with a write-ahead log
// (its header's write version, byte 18, is 2).
bool inWriteAheadLogMode(const std::filesystem::path& file);

// The staged replacement of `databaseName` in `folder`, if any.
std::filesystem::path stagedDatabasePath(const std::filesystem::path& folder, const std::string& databaseName);

// A free name "<stem><infix><stamp>.db" (or with "_2", "_3" ...) in `folder`.
std::filesystem::path datedName(const std::filesystem::path& folder, const std::string& stem, const std::string& infix,
                                const std::string& stamp);

// Moves `file` to `to`, its journal files first, so that a kept file is
// never without its journal. The folder's renames are not yet on the disk.
void moveWithCompanions(const std::filesystem::path& file, const std::filesystem::path& to);

}  // namespace local_db
