/*
 * Lists, uploads and downloads storage objects through the client that the DAO shares with its
 * base class. Listing entries pass through fileOf, which is strict about name and id but lenient
 * about the rest. Upload names and listed names must both pass requireFileName before they become
 * part of a path.
 */
#include "remote_db/dao/storage_dao.h"

#include <cstdint>
#include <stdexcept>

#include "remote_db/backend_client.h"
#include "remote_db/json_fields.h"

// Every co_await here awaits a named task, never a temporary expression.

namespace remote_db {
namespace {

// Both slash styles are refused along with the dot names, so "a.bin" passes while "a/b", "a\b" and
// ".." throw.
void requireFileName(const std::string& name) {
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
      name.find('\\') != std::string::npos) {
    throw std::invalid_argument("StorageDao: not a single file name: \"" + name + "\"");
  }
}

// A missing or null id stays empty, which is what StorageFile::isFolder tests. A missing name, or
// a name or id of another type, throws and so fails the whole listing.
StorageFile fileOf(const Json& entry) {
  constexpr std::string_view what = "a storage entry";
  StorageFile file{.name = json_fields::text(entry, what, "name"),
                   .id = json_fields::textOrNull(entry, what, "id"),
                   .size = std::nullopt,
                   .updatedAt = std::nullopt};
  if (auto it = entry.find("updated_at"); it != entry.end() && it->is_string()) file.updatedAt = it->get<std::string>();
  // Folders and files without usable metadata keep an empty size; a fractional or textual size is
  // ignored too, without failing the entry.
  if (auto it = entry.find("metadata"); it != entry.end() && it->is_object()) {
    // A size beyond the signed 64-bit range is no size (never a negative one).
    if (auto size = it->find("size"); size != it->end() && size->is_number_integer() &&
                                      (!size->is_number_unsigned() ||
                                       size->get<std::uint64_t>() <= static_cast<std::uint64_t>(INT64_MAX))) {
      file.size = size->get<std::int64_t>();
    }
  }
  return file;
}

}  // namespace

// An empty folder adds no slash, so "a.bin" stays "a.bin", while folder "x" gives "x/a.bin".
std::string StorageDao::pathInFolder(const std::string& folder, const std::string& listedName) {
  requireFileName(listedName);
  return folder.empty() ? listedName : folder + "/" + listedName;
}

QCoro::Task<std::vector<StorageFile>> StorageDao::listFiles(std::string bucket, std::string folder, int offset) {
  auto listing = client().listObjects(std::move(bucket), std::move(folder), kListLimit, offset);
  const Json entries = co_await std::move(listing);
  std::vector<StorageFile> files;
  for (const auto& entry : entries) files.push_back(fileOf(entry));
  co_return files;
}

QCoro::Task<std::string> StorageDao::uploadFile(QByteArray bytes, std::string name) {
  // Inside a coroutine this exception is held by the task and surfaces when the caller awaits it,
  // before any request is made.
  requireFileName(name);
  const std::string userId = client().sessionUserId().value_or(std::string());
  std::string path = userId.empty() ? name : userId + "/" + name;
  UploadOptions options;
  options.upsert = false;
  options.cacheControl = "3600";
  auto uploading = client().uploadObject("db", std::move(path), std::move(bytes), options);
  std::string key = co_await std::move(uploading);
  co_return key;
}

QCoro::Task<QByteArray> StorageDao::downloadFile(std::string bucket, std::string path,
                                                 std::shared_ptr<TransferControl> control) {
  auto downloading = client().downloadObject(std::move(bucket), std::move(path), std::move(control));
  QByteArray bytes = co_await std::move(downloading);
  co_return bytes;
}

}  // namespace remote_db
