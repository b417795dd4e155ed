/*
 * Gathers a storage folder's entries page by page, with the number gathered so far as the offset
 * of the next request.
 */
#include "services/backend/storage_listing.h"

#include <algorithm>

#include "quorvane_api/features/storage/storage_feature.h"
#include "remote_db/dao/storage_dao.h"

// Every co_await here awaits a named task, never a temporary expression.

namespace services {

QCoro::Task<std::vector<remote_db::StorageFile>> listAllFiles(quorvane_api::StorageFeature& storage, std::string bucket,
                                                              std::string folder, int maxEntries) {
  std::vector<remote_db::StorageFile> files;
  // A limit of zero or less gives an empty list without a request.
  while (static_cast<int>(files.size()) < maxEntries) {
    auto listing = storage.listFiles(bucket, folder, static_cast<int>(files.size()));
    std::vector<remote_db::StorageFile> page = co_await std::move(listing);
    const bool last = static_cast<int>(page.size()) < remote_db::StorageDao::kListLimit;
    // Cuts the page that would pass the limit: with maxEntries 10 and pages of 4, the third page
    // is cut to 2.
    const std::size_t room = static_cast<std::size_t>(maxEntries) - files.size();
    if (page.size() > room) page.resize(room);
    files.insert(files.end(), std::make_move_iterator(page.begin()), std::make_move_iterator(page.end()));
    if (last) break;
  }
  co_return files;
}

}  // namespace services
