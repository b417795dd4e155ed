#include "local_db/database_files.h"

#include <cstdio>
#include <ctime>
#include <fstream>
#include <iostream>
#include <iterator>
#include <mutex>

#include "foundation/async.h"
#include "local_db/app_database.h"
#include "local_db/database_snapshot.h"
#include "local_db/schema.h"

namespace fs = std::filesystem;

namespace local_db {
namespace {

std::mutex resolvedMutex;
std::optional<fs::path> resolvedPath;
std::optional<std::string> resolvedName;

void setResolvedFolder(const fs::path& folder, const std::string& name) {
  std::lock_guard lock(resolvedMutex);
  resolvedPath = folder;
  resolvedName = name;
}

// The local date and time as YYYY-MM-DDTHH-MM-SS.
std::string localStamp() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H-%M-%S", &local);
  return text;
}

fs::path folderOrThrow() {
  auto folder = resolvedDatabaseFolder();
  if (!folder) throw std::logic_error("The database folder is not known yet: no database has been connected");
  return *folder;
}

// Joins a bare file name to the database folder; refuses anything that
// could lead out of it.
fs::path fileInFolderOrThrow(const std::string& fileName) {
  const bool bare = !fileName.empty() && fileName != "." && fileName != ".." &&
                    fileName.find('/') == std::string::npos && fileName.find('\\') == std::string::npos &&
                    fileName.find('\0') == std::string::npos;
  if (!bare) throw InvalidDatabaseNameException("Not a bare database file name: \"" + fileName + "\"");
  return folderOrThrow() / fileName;
}

void writeFile(const fs::path& file, const Bytes& bytes) {
  // Written beside the target and renamed over it, so that a failure never
  // leaves half a database behind.
  fs::path partial = file;
  partial += ".partial";
  {
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error("cannot write " + partial.string());
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.flush();
    if (!out) {
      out.close();
      std::error_code ignored;
      fs::remove(partial, ignored);
      throw std::runtime_error("cannot write " + partial.string());
    }
  }
  fs::rename(partial, file);
}

QCoro::Task<> prepareDatabaseFile(LocalDatabaseOptions options, std::shared_ptr<DelayedConnection> target) {
  // The caller gets the pending connection before anything is looked at.
  auto turn = foundation::yieldToEventLoop();
  co_await std::move(turn);
  try {
    std::optional<std::string> folderName;
    if (options.databaseDirectory) folderName = co_await options.databaseDirectory();
    const fs::path folder = folderName ? fs::path(*folderName) : fs::path("./database");
    setResolvedFolder(folder, options.databaseName);
    fs::create_directories(folder);
    const fs::path file = folder / options.databaseName;
    // A replacement staged while the program ran takes the file's place
    // now, before anything opens it.
    try {
      if (auto kept = swapInStagedDatabase(folder, options.databaseName, localStamp())) {
        std::cout << "staged database swapped in: " << file.string() << ", replaced database kept as "
                  << kept->string() << std::endl;
      }
    } catch (const std::exception& e) {
      std::cout << "error swapping in the staged database: " << e.what() << std::endl;
    }
    if (fs::exists(file)) {
      std::cout << "fileExists:  size: " << fs::file_size(file) << " dbPath: " << file.string() << std::endl;
    } else {
      std::cout << "no database file found, writing initial supplied database to file: " << file.string()
                << std::endl;
      try {
        if (!options.initialDatabase) throw std::runtime_error("no initial database is supplied");
        std::optional<Bytes> bytes = co_await options.initialDatabase();
        if (bytes && !bytes->empty()) {
          writeFile(file, *bytes);
          std::cout << "database file written: size: " << fs::file_size(file) << " " << file.string() << std::endl;
        }
      } catch (const std::exception& e) {
        std::cout << "error writing initial database to file: " << e.what() << std::endl;
      }
    }
    target->resolve(file);
  } catch (...) {
    target->fail(std::current_exception());
  }
}

}  // namespace

std::shared_ptr<DelayedConnection> connect(LocalDatabaseOptions options) {
  auto target = DelayedConnection::pending();
  foundation::startDetached(prepareDatabaseFile(std::move(options), target), "LocalDatabase: connect");
  return target;
}

std::optional<fs::path> resolvedDatabaseFolder() {
  std::lock_guard lock(resolvedMutex);
  return resolvedPath;
}

std::optional<std::string> resolvedDatabaseName() {
  std::lock_guard lock(resolvedMutex);
  return resolvedName;
}

fs::path databaseFileInFolder(const std::string& fileName) { return fileInFolderOrThrow(fileName); }

QCoro::Task<std::vector<std::string>> listDatabases() {
  const fs::path folder = folderOrThrow();
  std::vector<std::string> paths;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    // is_regular_file follows links, so a link to a folder is left out.
    if (!entry.is_regular_file()) continue;
    const std::string path = entry.path().string();
    if (path.size() >= 3 && path.compare(path.size() - 3, 3, ".db") == 0) paths.push_back(path);
  }
  co_return paths;
}

QCoro::Task<> importDatabase(std::string fileName, Bytes bytes) {
  const fs::path file = fileInFolderOrThrow(fileName);
  fs::create_directories(file.parent_path());
  writeFile(file, bytes);
  co_return;
}

QCoro::Task<std::optional<Bytes>> exportDatabase(std::string fileName) {
  const fs::path file = fileInFolderOrThrow(fileName);
  if (!fs::exists(file)) co_return std::nullopt;
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + file.string());
  Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throw std::runtime_error("cannot read " + file.string());
  co_return bytes;
}

QCoro::Task<> deleteDatabase(std::string fileName) {
  const fs::path file = fileInFolderOrThrow(fileName);
  std::error_code error;
  // The companions go too, so that a database made later under this name
  // never pairs with an old journal.
  for (const fs::path& companion : journalCompanions(file)) fs::remove(companion);
  fs::remove(stagedDatabasePath(file.parent_path(), fileName));
  const auto status = fs::symlink_status(file, error);
  if (error || !fs::exists(status)) co_return;
  fs::remove(file);
}

QCoro::Task<> validateDatabaseSchema(AppDatabase& database) {
  auto validated = database.run([](Session& session) { schema::validateDatabaseSchema(session); });
  co_await std::move(validated);
}

}  // namespace local_db
