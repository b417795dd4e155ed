#pragma once

#include <string>
#include <vector>

#include <qcoro/qcorotask.h>

namespace quorvane_api {
class StorageFeature;
}
namespace remote_db {
struct StorageFile;
}

namespace services {

// The most entries a listing gathers.
inline constexpr int kMaxListedFiles = 10000;

// Every entry of `folder` in `bucket` by name ascending, fetched page after
// page until a page is short or `maxEntries` are gathered. Failures of any
// page reach the caller.
QCoro::Task<std::vector<remote_db::StorageFile>> listAllFiles(quorvane_api::StorageFeature& storage, std::string bucket,
                                                              std::string folder, int maxEntries = kMaxListedFiles);

}  // namespace services
