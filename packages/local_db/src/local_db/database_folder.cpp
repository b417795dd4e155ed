/*
 * Keeps the folder and file name that were last set, and builds paths of files directly in that
 * folder. One mutex guards both values and the setter writes them together. Each getter locks for
 * itself, so two calls in a row may return values of different connects.
 */
#include "local_db/database_folder.h"

#include <mutex>
#include <stdexcept>

namespace fs = std::filesystem;

namespace local_db {
namespace {

std::mutex folderMutex;
std::optional<fs::path> folderResolved;
std::optional<std::string> nameResolved;

}  // namespace

std::optional<fs::path> resolvedDatabaseFolder() {
  std::lock_guard lock(folderMutex);
  return folderResolved;
}

std::optional<std::string> resolvedDatabaseName() {
  std::lock_guard lock(folderMutex);
  return nameResolved;
}

void setResolvedDatabaseFolder(const fs::path& folder, const std::string& databaseName) {
  std::lock_guard lock(folderMutex);
  folderResolved = folder;
  nameResolved = databaseName;
}

fs::path databaseFolder() {
  auto folder = resolvedDatabaseFolder();
  if (!folder) throw std::logic_error("The database folder is not known yet: no database has been connected");
  return *folder;
}

// Joins a bare file name to the database folder; refuses anything that
// could lead out of it.
fs::path databaseFileInFolder(const std::string& fileName) {
  // The name is judged before the folder is looked up, so a bad name is refused as such even
  // before any connect: "a/b.db" fails on its slash, "app.db" goes on.
  const bool bare = !fileName.empty() && fileName != "." && fileName != ".." &&
                    fileName.find('/') == std::string::npos && fileName.find('\\') == std::string::npos &&
                    fileName.find('\0') == std::string::npos;
  if (!bare) throw InvalidDatabaseNameException("Not a bare database file name: \"" + fileName + "\"");
  return databaseFolder() / fileName;
}

}  // namespace local_db
