#include "ui/workspace/card/layer_filter/orthophoto_source.h"

#include "foundation/worker.h"
#include "program/program.h"

namespace ui::workspace {

OrthophotoSource::OrthophotoSource(services::Orthophotos feature, QObject* parent)
    : QObject(parent), _feature(feature) {}

OrthophotoSource::~OrthophotoSource() = default;

forestry_map::OrthophotoCoverage OrthophotoSource::coverageOf(const services::OrthophotoCoverage& row) {
  return forestry_map::OrthophotoCoverage{row.west, row.south, row.east, row.north, static_cast<int>(row.minZoom),
                                          static_cast<int>(row.maxZoom)};
}

QCoro::Task<> OrthophotoSource::refresh() {
  auto pending = _inFlight;
  if (!pending || pending->done()) {
    pending = foundation::startPending(readAndPublish());
    // A read that finished at once needs no sharing.
    if (!pending->done()) _inFlight = pending;
  }
  auto waited = pending->wait();
  try {
    co_await waited;
  } catch (...) {
    // Never fails: the value stays as it was.
  }
}

std::function<std::shared_ptr<forestry_map::OrthophotoTiles>()> OrthophotoSource::indexedCoverages(
    std::vector<services::OrthophotoCoverage> rows) {
  return [rows = std::move(rows)] {
    auto tiles = std::make_shared<forestry_map::OrthophotoTiles>();
    tiles->coverages.reserve(rows.size());
    for (const auto& row : rows) tiles->coverages.push_back(coverageOf(row));
    tiles->coverageIndex.of(tiles->coverages);
    return tiles;
  };
}

QCoro::Task<> OrthophotoSource::readAndPublish() {
  auto alive = _lifetime.token();
  const std::uint64_t generation = ++_generation;
  ++_readsStarted;
  // A copy: the tiles outlive this source.
  auto feature = std::make_shared<services::Orthophotos>(_feature);
  std::vector<services::OrthophotoCoverage> rows;
  try {
    auto read = feature->coverage();
    rows = co_await std::move(read);
  } catch (...) {
    co_return;
  }
  if (!alive || generation <= _published) co_return;
  // The coverages and their index are made on a worker: with many
  // rectangles the index takes long, and the map's tile choice at the first
  // camera change then finds it made.
  auto indexing = foundation::onWorker(indexedCoverages(std::move(rows)));
  std::shared_ptr<forestry_map::OrthophotoTiles> tiles = co_await std::move(indexing);
  if (!alive) co_return;
  // Only a read newer than the one last published lands.
  if (generation <= _published) co_return;
  tiles->tilesUrl = feature->tilesUrl();
  tiles->tileHeaders = [feature]() -> std::optional<forestry_map::TileHeaders> {
    auto headers = feature->tileHeaders();
    if (!headers) return std::nullopt;
    return forestry_map::TileHeaders(headers->begin(), headers->end());
  };
  tiles->keptTile = [feature](int z, int x, int y) { return feature->keptTile(z, x, y); };
  tiles->keepTile = [feature](int z, int x, int y, QByteArray bytes) {
    return feature->keepTile(z, x, y, std::move(bytes));
  };
  _published = generation;
  _current = std::move(tiles);
  emit changed(_current);
}

OrthophotoSource& orthophotoSource(program::Program& program) {
  program::Program* p = &program;
  return program.once<OrthophotoSource>(
      [p] { return std::make_unique<OrthophotoSource>(services::Orthophotos::of(*p)); });
}

}  // namespace ui::workspace
