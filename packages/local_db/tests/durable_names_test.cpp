// Every file that takes the name of the database, of its staged
// replacement or of another database of the folder is on the disk before
// it takes it, and the rename is on the disk after: a machine switched off
// at any moment finds the file that had the name or the whole new one.
#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <mutex>
#include <optional>

#include <gtest/gtest.h>

#include "local_db/app_database.h"
#include "local_db/database_files.h"
#include "local_db/database_moves.h"
#include "local_db/database_snapshot.h"
#include "local_db/incoming_database.h"
#include "local_db/schema.h"
#include "local_db/sqlite.h"
#include "testing/run_task.h"
#include "testing/temp_dir.h"

using namespace local_db;
using testing_support::runTask;
using testing_support::TempDir;
namespace fs = std::filesystem;

namespace {

Bytes bytesOf(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

Bytes newDatabase() {
  TempDir seed;
  schema::createDatabaseFile(seed.file("seed.db"));
  return bytesOf(seed.file("seed.db"));
}

LocalDatabaseOptions optionsFor(const fs::path& folder) {
  LocalDatabaseOptions options;
  options.initialDatabase = []() -> QCoro::Task<std::optional<Bytes>> { co_return newDatabase(); };
  options.databaseDirectory = [folder]() -> QCoro::Task<std::optional<std::string>> { co_return folder.string(); };
  return options;
}

void startOnce(const fs::path& folder) {
  testing::internal::CaptureStdout();
  {
    AppDatabase db(connect(optionsFor(folder)));
    runTask(db.run([](Session& s) { s.select("SELECT COUNT(*) FROM machine"); }));
    runTask(db.close());
  }
  testing::internal::GetCapturedStdout();
}

std::optional<ino_t> inodeOf(const fs::path& path) {
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0) return std::nullopt;
  return status.st_ino;
}

// The syncs asked of the disk while it lives, each with what the watched
// name held at that moment (its inode; none while it is free).
class SyncRecorder {
 public:
  struct Sync {
    bool folder = false;
    fs::path path;
    std::optional<ino_t> synced;  // what the synced path is
    std::optional<ino_t> named;   // what the watched name held then
  };

  explicit SyncRecorder(fs::path watched)
      : _watched(std::move(watched)),
        _inPlace(DiskSync{[this](const fs::path& file) { record(false, file); },
                          [this](const fs::path& folder) { record(true, folder); }}) {}

  // Whether the file that holds the watched name now was synced while the
  // name did not hold it yet, and its folder synced after it did; tells
  // which is missing otherwise.
  std::string missing() const {
    const std::optional<ino_t> now = inodeOf(_watched);
    if (!now) return "nothing took the name " + _watched.filename().string();
    std::size_t fileSynced = _syncs.size();
    for (std::size_t i = 0; i < _syncs.size(); ++i) {
      if (!_syncs[i].folder && _syncs[i].synced == now && _syncs[i].named != now) fileSynced = i;
    }
    if (fileSynced == _syncs.size()) return "the file was not synced before it took the name";
    for (std::size_t i = fileSynced + 1; i < _syncs.size(); ++i) {
      if (_syncs[i].folder && _syncs[i].path == _watched.parent_path() && _syncs[i].named == now) return {};
    }
    return "the folder was not synced after the file took the name";
  }

 private:
  void record(bool folder, const fs::path& path) {
    std::lock_guard lock(_mutex);
    _syncs.push_back({folder, path, inodeOf(path), inodeOf(_watched)});
  }

  fs::path _watched;
  std::mutex _mutex;
  std::vector<Sync> _syncs;
  DiskSyncInPlace _inPlace;
};

QCoro::Task<> nothingToRelease() { co_return; }

// Each way a file comes to the name of a database of the folder.
TEST(DurableNames, EveryFileIsOnTheDiskBeforeItTakesADatabasesNameAndTheRenameAfter) {
  struct Case {
    const char* path;
    const char* name;                                 // the name it takes
    std::function<void(const fs::path& folder)> run;  // after a first start
  };
  const std::vector<Case> cases = {
      {"staged for the next start", "app.db.staged",
       [](const fs::path&) {
         runTask(replaceDatabase("app.db", newDatabase(), [] { return nothingToRelease(); }));
       }},
      {"swapped in by the next start", "app.db",
       [](const fs::path& folder) {
         const Bytes bytes = newDatabase();
         std::ofstream(stagedDatabasePath(folder, "app.db"), std::ios::binary)
             .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
         swapInStagedDatabase(folder, "app.db", "2026-01-31T14-05-09");
       }},
      {"imported under another name", "field.db",
       [](const fs::path&) {
         runTask(replaceDatabase("field.db", newDatabase(), [] { return nothingToRelease(); }));
       }},
      {"written under another name", "notes.db",
       [](const fs::path&) { runTask(importDatabase("notes.db", newDatabase())); }},
      {"set aside at a start", "app.db",
       [](const fs::path& folder) {
         {
           auto connection = Connection::open(folder / "app.db");
           connection->executeScript("CREATE TRIGGER swallow AFTER INSERT ON landing BEGIN SELECT 1; END;");
         }
         ASSERT_TRUE(setAsideForeignDatabase(folder, "app.db", "2026-01-31T14-05-09", {}).has_value());
       }},
      {"the way forward of a database the start could not open", "app.db.staged",
       [](const fs::path& folder) {
         const fs::path rebuilt = writeIncomingFile(folder, "app.db", newDatabase());
         keepDatabaseAside(folder, "app.db", keptAsideName(folder, "app.db", "2026-01-31T14-05-09"), rebuilt);
       }},
      {"the initial database of a first start", "app.db",
       [](const fs::path& folder) {
         fs::remove(folder / "app.db");
         startOnce(folder);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    TempDir dir;
    const fs::path folder = dir.path() / "Brannoc";
    startOnce(folder);
    SyncRecorder recorder(folder / c.name);
    c.run(folder);
    EXPECT_EQ(recorder.missing(), "");
  }
}

}  // namespace
