/*
 * Names the files of the database folder and moves them so that a rename survives a power cut.
 * renameDurably goes through syncFile and syncFolder, which take a copy of the syncs in place
 * under a mutex and call it after unlocking. DiskSyncInPlace exchanges those syncs for its
 * lifetime. moveWithCompanions only renames, so its caller must sync the folder afterwards.
 */
#include "local_db/database_moves.h"

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <utility>

namespace fs = std::filesystem;

namespace local_db {
namespace {

// Puts what was written to `path` (a file, or a folder's entries) on the disk.
void fsyncPath(const fs::path& path, bool folder) {
  // A read-only descriptor is enough for fsync; O_DIRECTORY makes the open fail when the path is
  // not a folder.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | (folder ? O_DIRECTORY : 0));
  if (fd < 0) throw std::runtime_error("cannot open " + path.string() + " to put it on the disk");
  const int rc = ::fsync(fd);
  ::close(fd);
  if (rc != 0) throw std::runtime_error("cannot put " + path.string() + " on the disk");
}

// The syncs in place; read under the lock, called outside it.
std::mutex syncMutex;
DiskSync syncInPlace = fsyncDisk();

DiskSync currentSync() {
  std::lock_guard lock(syncMutex);
  return syncInPlace;
}

}  // namespace

DiskSync fsyncDisk() {
  return DiskSync{[](const fs::path& file) { fsyncPath(file, false); },
                  [](const fs::path& folder) { fsyncPath(folder, true); }};
}

void startWritingToDisk(const fs::path& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
  ::close(fd);
}

void syncFile(const fs::path& file) { currentSync().file(file); }
void syncFolder(const fs::path& folder) { currentSync().folder(folder); }

// Each object remembers the syncs it replaced, so nested ones must end in reverse order, or an
// earlier set comes back too soon.
DiskSyncInPlace::DiskSyncInPlace(DiskSync sync) {
  std::lock_guard lock(syncMutex);
  _before = std::exchange(syncInPlace, std::move(sync));
}

DiskSyncInPlace::~DiskSyncInPlace() {
  std::lock_guard lock(syncMutex);
  syncInPlace = std::move(_before);
}

void renameDurably(const fs::path& file, const fs::path& name) {
  syncFile(file);
  fs::rename(file, name);
  syncFolder(name.parent_path());
}

std::vector<fs::path> journalCompanions(const fs::path& file) {
  std::vector<fs::path> companions;
  for (const char* suffix : {"-wal", "-shm", "-journal"}) {
    fs::path companion = file;
    companion += suffix;
    // symlink_status does not follow links, so a link whose target is gone is listed too.
    if (fs::exists(fs::symlink_status(companion))) companions.push_back(companion);
  }
  return companions;
}

bool inWriteAheadLogMode(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  char header[19] = {};
  in.read(header, sizeof header);
  // Byte 18 is the last of the 19 read. A shorter file, such as an empty or missing one, gives
  // false.
  return in.gcount() == static_cast<std::streamsize>(sizeof header) && header[18] == 2;
}

fs::path stagedDatabasePath(const fs::path& folder, const std::string& databaseName) {
  return folder / (databaseName + ".staged");
}

fs::path datedName(const fs::path& folder, const std::string& stem, const std::string& infix, const std::string& stamp) {
  fs::path dated = folder / (stem + infix + stamp + ".db");
  // With stem "app" and infix "_replaced_", the first try is "app_replaced_<stamp>.db", the next
  // "app_replaced_<stamp>_2.db".
  for (int n = 2; fs::exists(fs::symlink_status(dated)); ++n) {
    dated = folder / (stem + infix + stamp + "_" + std::to_string(n) + ".db");
  }
  return dated;
}

void moveWithCompanions(const fs::path& file, const fs::path& to) {
  for (const fs::path& companion : journalCompanions(file)) {
    fs::path target = to;
    // Cutting off the length of the old path leaves the suffix: "app.db-wal" gives "-wal", which
    // is added to the new name.
    target += companion.string().substr(file.string().size());
    fs::rename(companion, target);
  }
  fs::rename(file, to);
}

}  // namespace local_db
