/*
 * Passes orthophoto calls on to the backend client's feature, which is held by plain pointer and
 * so must outlive every copy of the handle. Only coverage() adds a step, converting the feature's
 * rows to the services' own type.
 */
#include "services/backend/orthophotos.h"

#include <utility>

#include "program/program.h"
#include "quorvane_api/quorvane_client.h"
#include "services/backend/storage_backend.h"

namespace services {

Orthophotos Orthophotos::of(const program::Program& program) {
  return Orthophotos(program.get<quorvane_api::QuorvaneClient>().orthophoto);
}

QCoro::Task<std::vector<OrthophotoCoverage>> Orthophotos::coverage() {
  auto reading = _feature->coverage();
  const auto rows = co_await std::move(reading);
  std::vector<OrthophotoCoverage> coverage;
  coverage.reserve(rows.size());
  for (const auto& row : rows) coverage.push_back(orthophotoCoverageFrom(row));
  co_return coverage;
}

// Not a coroutine: the feature's task is returned directly, so this handle is not needed once the
// call returns.
QCoro::Task<> Orthophotos::keepTile(int z, int x, int y, QByteArray bytes) {
  return _feature->keepTile(z, x, y, std::move(bytes));
}

QCoro::Task<std::optional<QByteArray>> Orthophotos::keptTile(int z, int x, int y) {
  return _feature->keptTile(z, x, y);
}

std::optional<Orthophotos::Headers> Orthophotos::tileHeaders() const { return _feature->tileHeaders(); }

std::string Orthophotos::tilesUrl() const { return _feature->tilesUrl(); }

}  // namespace services
