#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QByteArray>
#include <qcoro/qcorotask.h>

#include "remote_db/dao/remote_dao.h"

namespace remote_db {

class TransferControl;

// One entry of a storage listing: a file, or a folder (no id).
struct StorageFile {
  std::string name;
  std::optional<std::string> id;
  std::optional<std::int64_t> size;
  std::optional<std::string> updatedAt;

  bool isFolder() const { return !id.has_value(); }
  friend bool operator==(const StorageFile&, const StorageFile&) = default;
};

// Backend side of: files in the storage buckets.
class StorageDao : public RemoteDao {
 public:
  using RemoteDao::RemoteDao;

  static constexpr int kListLimit = 100;

  // The first 100 entries under `folder` ("" for the bucket's top level),
  // by name ascending, from entry `offset` on; further entries are not
  // fetched.
  QCoro::Task<std::vector<StorageFile>> listFiles(std::string bucket, std::string folder, int offset = 0);
  // Stores the bytes in bucket "db" at "<session user id>/<name>" (the bare
  // name without a session), never overwriting: an existing object makes
  // the service refuse. Answers the object's key. `name` must be one file
  // name (std::invalid_argument otherwise).
  QCoro::Task<std::string> uploadFile(QByteArray bytes, std::string name);
  // The bytes of the object at `path`, over the authenticated download;
  // `control` (optional) follows it and can cancel it.
  QCoro::Task<QByteArray> downloadFile(std::string bucket, std::string path,
                                       std::shared_ptr<TransferControl> control = {});

  // The path of a listed entry inside `folder`. A listed name is outside
  // input: one that is empty, "." or "..", or holds a "/" or "\", is refused
  // with std::invalid_argument, so it can never reach another path.
  static std::string pathInFolder(const std::string& folder, const std::string& listedName);
};

}  // namespace remote_db
