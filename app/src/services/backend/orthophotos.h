#pragma once

#include <optional>
#include <string>
#include <vector>

#include <QByteArray>
#include <qcoro/qcorotask.h>

#include "services/backend/storage_values.h"

namespace program {
class Program;
}
namespace quorvane_api {
class OrthophotoFeature;
}

namespace services {

// The backend's own orthophoto tiles as the maps use them: the coverage
// rows, the tile URL and request headers, and the tiles kept sealed for the
// user. A handle over the backend client's orthophoto feature; copies share
// it.
class Orthophotos {
 public:
  using Headers = std::vector<std::pair<std::string, std::string>>;

  // Implicit: the feature is the whole of it.
  Orthophotos(quorvane_api::OrthophotoFeature& feature) : _feature(&feature) {}  // NOLINT(google-explicit-constructor)
  // Over the program's backend client.
  static Orthophotos of(const program::Program& program);

  // The coverage list (kept for the user when the backend cannot be asked);
  // fails when there is neither.
  QCoro::Task<std::vector<OrthophotoCoverage>> coverage();
  // Keeps a fetched tile for the current user; never fails.
  QCoro::Task<> keepTile(int z, int x, int y, QByteArray bytes);
  // The kept tile, or none; never fails.
  QCoro::Task<std::optional<QByteArray>> keptTile(int z, int x, int y);
  // None without a session.
  std::optional<Headers> tileHeaders() const;
  // The base URL of the tiles ("/z/x/y.webp" follows).
  std::string tilesUrl() const;

 private:
  quorvane_api::OrthophotoFeature* _feature;
};

}  // namespace services
