/*
 * Forwards listing, upload and download of stored files to the storage DAO, passing each call
 * through the availability guard and handing its result back to the caller.
 */
#include "quorvane_api/features/storage/storage_feature.h"

// Every co_await here awaits a named task, never a temporary expression.

namespace quorvane_api {

QCoro::Task<std::vector<remote_db::StorageFile>> StorageFeature::listFiles(std::string bucket, std::string folder,
                                                                           int offset) {
  // The lambda captures by reference: the parameters live in this coroutine's frame, and the
  // guarded task is awaited before that frame ends.
  auto guarded = _availability.guard([&] { return _dao.listFiles(bucket, folder, offset); });
  auto files = co_await std::move(guarded);
  co_return files;
}

QCoro::Task<std::string> StorageFeature::uploadFile(QByteArray bytes, std::string name) {
  auto guarded = _availability.guard([&] { return _dao.uploadFile(std::move(bytes), name); });
  auto key = co_await std::move(guarded);
  co_return key;
}

QCoro::Task<QByteArray> StorageFeature::downloadFile(std::string bucket, std::string path,
                                                     std::shared_ptr<remote_db::TransferControl> control) {
  auto guarded = _availability.guard([&] { return _dao.downloadFile(bucket, path, control); });
  auto bytes = co_await std::move(guarded);
  co_return bytes;
}

}  // namespace quorvane_api
