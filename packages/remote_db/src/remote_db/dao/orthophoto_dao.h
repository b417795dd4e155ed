#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <qcoro/qcorotask.h>

#include "remote_db/backend_config.h"
#include "remote_db/dao/remote_dao.h"
#include "shared_kernel/date_time.h"

namespace remote_db {

// One rectangle where orthophoto tiles exist, with its zoom range.
struct OrthophotoCoverage {
  double west = 0;
  double south = 0;
  double east = 0;
  double north = 0;
  std::int64_t minZoom = 0;
  std::int64_t maxZoom = 0;
  shared_kernel::DateTime capturedOn;

  friend bool operator==(const OrthophotoCoverage&, const OrthophotoCoverage&) = default;
};

// Backend side of: orthophoto coverage and tile requests.
class OrthophotoDao : public RemoteDao {
 public:
  using RemoteDao::RemoteDao;

  // The base URL of the tiles; a tile is at this + "/z/x/y.webp".
  static std::string tilesUrl(const BackendConfig& config);
  std::string tilesUrl() const;

  // Every coverage row the backend lets the user see.
  QCoro::Task<std::vector<OrthophotoCoverage>> coverage();

  // "apikey" and "Authorization" for a tile request; none without a session
  // holding an access token.
  std::optional<std::vector<std::pair<std::string, std::string>>> tileHeaders() const;
};

}  // namespace remote_db
