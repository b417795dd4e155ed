#include "services/backend/orthophotos.h"

#include <utility>

#include "program/program.h"
#include "quorvane_api/quorvane_client.h"

namespace services {

Orthophotos Orthophotos::of(const program::Program& program) {
  return Orthophotos(program.get<quorvane_api::QuorvaneClient>().orthophoto);
}

QCoro::Task<std::vector<remote_db::OrthophotoCoverage>> Orthophotos::coverage() { return _feature->coverage(); }

QCoro::Task<> Orthophotos::keepTile(int z, int x, int y, QByteArray bytes) {
  return _feature->keepTile(z, x, y, std::move(bytes));
}

QCoro::Task<std::optional<QByteArray>> Orthophotos::keptTile(int z, int x, int y) {
  return _feature->keptTile(z, x, y);
}

std::optional<Orthophotos::Headers> Orthophotos::tileHeaders() const { return _feature->tileHeaders(); }

std::string Orthophotos::tilesUrl() const { return _feature->tilesUrl(); }

}  // namespace services
