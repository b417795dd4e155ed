#pragma once

#include <memory>
#include <string>
#include <vector>

#include <QByteArray>
#include <qcoro/qcorotask.h>

#include "remote_db/backend_availability.h"
#include "remote_db/dao/storage_dao.h"

namespace quorvane_api {

// Guarded access to the backend's object storage: list a folder of a
// bucket, upload a file into the machine account's own folder of bucket
// "db", download a file. Every call runs inside the availability guard:
// while the backend counts as unreachable it fails at once, and a network
// failure marks it unreachable. Errors of the service reach the caller.
class StorageFeature {
 public:
  StorageFeature(remote_db::StorageDao& storageDao, remote_db::BackendAvailability& availability)
      : _dao(storageDao), _availability(availability) {}

  // One page of at most 100 entries from entry `offset` on.
  QCoro::Task<std::vector<remote_db::StorageFile>> listFiles(std::string bucket, std::string folder, int offset = 0);
  // Answers the stored object's key.
  QCoro::Task<std::string> uploadFile(QByteArray bytes, std::string name);
  // `control` (optional) follows the download and can cancel it; a
  // cancelled download is no network failure.
  QCoro::Task<QByteArray> downloadFile(std::string bucket, std::string path,
                                       std::shared_ptr<remote_db::TransferControl> control = {});

 private:
  remote_db::StorageDao& _dao;
  remote_db::BackendAvailability& _availability;
};

}  // namespace quorvane_api
