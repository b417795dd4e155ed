#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QByteArray>
#include <qcoro/qcorotask.h>

#include "quorvane_api/features/orthophoto/sealed_orthophoto_cache.h"
#include "remote_db/backend_availability.h"
#include "remote_db/dao/orthophoto_dao.h"

namespace quorvane_api {

// Aerial photographs as map tiles for the map widgets: the coverage list
// (kept sealed for use without network), the tile URL and request headers,
// and the sealed per-user tile cache.
class OrthophotoFeature {
 public:
  // Who the client works for: the signed-in user's id, and whether it is the
  // identity stored at an offline start-up (no live session).
  struct CurrentUser {
    std::string userId;
    bool storedIdentity = false;
  };
  // None while signed out.
  using CurrentUserProvider = std::function<std::optional<CurrentUser>()>;
  using Headers = std::vector<std::pair<std::string, std::string>>;

  OrthophotoFeature(remote_db::OrthophotoDao& dao, remote_db::BackendAvailability& availability,
                    SealedOrthophotoCache& cache, CurrentUserProvider currentUser);

  // The backend's coverage list, kept for the user. Without a live session
  // or without network: the kept list, else the failure (the guard's, a
  // network error, or "no session to ask with").
  QCoro::Task<std::vector<remote_db::OrthophotoCoverage>> coverage();
  // Keeps a fetched tile for the current user; never fails.
  QCoro::Task<> keepTile(int z, int x, int y, QByteArray bytes);
  // The kept tile, or none (no user, no tile, or one that does not open);
  // never fails.
  QCoro::Task<std::optional<QByteArray>> keptTile(int z, int x, int y);
  // "apikey" and "Authorization" for tile requests; none without a session.
  std::optional<Headers> tileHeaders() const;
  // The base URL of the tiles ("/z/x/y.webp" follows).
  std::string tilesUrl() const;
  // Removes the key, the coverage copy and every tile; never fails.
  QCoro::Task<> forgetTiles();

 private:
  remote_db::OrthophotoDao& _dao;
  remote_db::BackendAvailability& _availability;
  SealedOrthophotoCache& _cache;
  CurrentUserProvider _currentUser;
};

}  // namespace quorvane_api
