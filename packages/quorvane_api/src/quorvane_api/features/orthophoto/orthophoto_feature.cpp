/*
 * Puts the backend in front of a per-user sealed cache for map coverage and tiles. A coverage
 * request goes through the availability guard to the DAO; a success is copied to the cache and
 * returned, and a failure falls back to the list kept for the same user. Tiles are not fetched
 * here: the caller gets the URL and headers, and hands the fetched bytes back to be kept. Cache
 * failures are logged and do not reach the caller.
 */
#include "quorvane_api/features/orthophoto/orthophoto_feature.h"

#include <exception>
#include <stdexcept>

#include "quorvane_api/common/feature_log.h"

// Every co_await here awaits a named task, never a temporary expression.
// Nothing is awaited inside a catch block.

namespace quorvane_api {
namespace {

void warn(const std::string& message) { logWarning("OrthophotoFeature", message); }

std::string tileText(int z, int x, int y) {
  return std::to_string(z) + "/" + std::to_string(x) + "/" + std::to_string(y);
}

}  // namespace

OrthophotoFeature::OrthophotoFeature(remote_db::OrthophotoDao& dao, remote_db::BackendAvailability& availability,
                                     SealedOrthophotoCache& cache, CurrentUserProvider currentUser)
    : _dao(dao), _availability(availability), _cache(cache), _currentUser(std::move(currentUser)) {}

QCoro::Task<std::vector<remote_db::OrthophotoCoverage>> OrthophotoFeature::coverage() {
  // The user is read once, before the first suspension, so the list is written and looked up under
  // the identity that asked, even if the account changes meanwhile. An empty provider counts as
  // signed out.
  const auto user = _currentUser ? _currentUser() : std::nullopt;
  std::exception_ptr failure;
  std::vector<remote_db::OrthophotoCoverage> fetched;
  try {
    // Thrown inside the try so that a stored identity takes the same path as a network failure, to
    // the kept list, without the backend being called.
    if (user && user->storedIdentity) throw remote_db::StateError("no session to ask with");
    auto fetching = _availability.guard([&] { return _dao.coverage(); });
    fetched = co_await std::move(fetching);
  } catch (...) {
    failure = std::current_exception();
  }

  if (!failure) {
    if (user) {
      std::exception_ptr notKept;
      try {
        auto keeping = _cache.writeCoverage(user->userId, fetched);
        co_await std::move(keeping);
      } catch (...) {
        notKept = std::current_exception();
      }
      if (notKept) warn("coverage not kept: " + errorText(notKept));
    }
    co_return fetched;
  }

  if (!user) std::rethrow_exception(failure);
  std::optional<std::vector<remote_db::OrthophotoCoverage>> kept;
  std::exception_ptr unreadable;
  try {
    auto reading = _cache.readCoverage(user->userId);
    kept = co_await std::move(reading);
  } catch (...) {
    unreadable = std::current_exception();
  }
  if (unreadable) warn("kept coverage unreadable: " + errorText(unreadable));
  // A kept list with no rectangles still counts as kept and is returned; without one, the
  // backend's failure is thrown, not the cache's.
  if (!kept) std::rethrow_exception(failure);
  co_return *kept;
}

QCoro::Task<> OrthophotoFeature::keepTile(int z, int x, int y, QByteArray bytes) {
  const auto user = _currentUser ? _currentUser() : std::nullopt;
  if (!user) co_return;
  std::exception_ptr error;
  try {
    auto writing = _cache.writeTile(user->userId, z, x, y, std::move(bytes));
    co_await std::move(writing);
  } catch (...) {
    error = std::current_exception();
  }
  if (error) warn("tile " + tileText(z, x, y) + " not kept: " + errorText(error));
}

QCoro::Task<std::optional<QByteArray>> OrthophotoFeature::keptTile(int z, int x, int y) {
  const auto user = _currentUser ? _currentUser() : std::nullopt;
  if (!user) co_return std::nullopt;
  std::optional<QByteArray> tile;
  std::exception_ptr error;
  try {
    auto reading = _cache.readTile(user->userId, z, x, y);
    tile = co_await std::move(reading);
  } catch (...) {
    error = std::current_exception();
  }
  // A tile that is merely absent arrives as none without an error, so only failed reads are
  // logged.
  if (error) {
    warn("kept tile " + tileText(z, x, y) + " unreadable: " + errorText(error));
    co_return std::nullopt;
  }
  co_return tile;
}

std::optional<OrthophotoFeature::Headers> OrthophotoFeature::tileHeaders() const { return _dao.tileHeaders(); }

std::string OrthophotoFeature::tilesUrl() const { return _dao.tilesUrl(); }

QCoro::Task<> OrthophotoFeature::forgetTiles() {
  std::exception_ptr error;
  try {
    auto clearing = _cache.clear();
    co_await std::move(clearing);
  } catch (...) {
    error = std::current_exception();
  }
  if (error) warn("kept tiles not removed: " + errorText(error));
}

}  // namespace quorvane_api
