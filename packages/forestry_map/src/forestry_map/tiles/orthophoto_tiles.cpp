/*
 * Decides where orthophoto tiles exist and loads them. Coverage rectangles are filed in a grid
 * whose cells narrow down the candidates, and an exact test then settles each one; the grid is
 * built on the first question and cached beside the rectangles. Loading tries the kept tile first
 * and then the network, decodes on a worker, and hands freshly fetched bytes over for keeping.
 * Because a load can outlast its source, it checks a lifetime token before going on to use the
 * source's members after a wait.
 */
#include "forestry_map/tiles/orthophoto_tiles.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>

#include "forestry_map/tiles/tile_image.h"
#include "forestry_map/tiles/tile_provider.h"

namespace forestry_map {

bool OrthophotoCoverage::hasTile(int z, int x, int y) const {
  if (z < lowestZoom || z > highestZoom) return false;
  return tile_math::overlapsInside(tile_math::geoBox({z, x, y}), bounds());
}

namespace {

// A rectangle over more cells than this is tested for every box; a box over
// more cells than this tests every rectangle.
constexpr std::int64_t kWideCells = 256;
constexpr std::int64_t kManyCells = 4096;
// With indices below 1e9 in size, a column or row fits in 32 bits, and the cell count of a range,
// at most about 4e18, fits in 64.
constexpr double kLargestIndex = 1e9;

}  // namespace

// Only a reference to the vector is held, so it must outlive the index and stay unchanged.
CoverageIndex::CoverageIndex(const std::vector<OrthophotoCoverage>& coverages) : _coverages(coverages) {
  // Cells about as large as the typical rectangle.
  std::vector<double> sides;
  sides.reserve(coverages.size());
  for (const auto& c : coverages) {
    const double side = std::max(c.east - c.west, c.north - c.south);
    if (std::isfinite(side) && side > 0) sides.push_back(side);
  }
  if (!sides.empty()) {
    // Finds the median side without a full sort: sides of 0.5, 2 and 1 give cells of 1 degree. A
    // few huge rectangles therefore hardly affect the cell size.
    std::nth_element(sides.begin(), sides.begin() + static_cast<std::ptrdiff_t>(sides.size() / 2), sides.end());
    _cell = std::max(sides[sides.size() / 2], 1e-6);
  }
  for (std::uint32_t i = 0; i < coverages.size(); ++i) {
    std::int64_t west = 0, south = 0, east = 0, north = 0;
    if (!cellRange(coverages[i].bounds(), west, south, east, north)) {
      // Not finite or inside out: overlaps nothing an index could find.
      _wide.push_back(i);
      continue;
    }
    // A range of 16 x 16 cells is still filed in the grid; 17 x 16 makes 272 and goes to the list
    // tested for every box.
    if ((east - west + 1) * (north - south + 1) > kWideCells) {
      _wide.push_back(i);
      continue;
    }
    for (std::int64_t column = west; column <= east; ++column) {
      for (std::int64_t row = south; row <= north; ++row) _cells[cellKey(column, row)].push_back(i);
    }
  }
}

std::uint64_t CoverageIndex::cellKey(std::int64_t column, std::int64_t row) {
  // The column takes the high 32 bits and the row the low 32. The mask matters for negative rows,
  // whose sign bits would otherwise flip the column: column 1, row -1 gives 0x1FFFFFFFF.
  return (static_cast<std::uint64_t>(column) << 32) ^ (static_cast<std::uint64_t>(row) & 0xFFFF'FFFFull);
}

bool CoverageIndex::cellRange(const LatLngBounds& box, std::int64_t& west, std::int64_t& south, std::int64_t& east,
                              std::int64_t& north) const {
  // Both ends are inclusive: with 2 degree cells, west -3 and east 5 cover columns -2 to 2.
  const double w = std::floor(box.west / _cell), s = std::floor(box.south / _cell);
  const double e = std::floor(box.east / _cell), n = std::floor(box.north / _cell);
  for (double v : {w, s, e, n}) {
    // Written as a negated comparison so that NaN is refused as well as infinity and large values.
    if (!(std::fabs(v) < kLargestIndex)) return false;
  }
  if (e < w || n < s) return false;
  west = static_cast<std::int64_t>(w);
  south = static_cast<std::int64_t>(s);
  east = static_cast<std::int64_t>(e);
  north = static_cast<std::int64_t>(n);
  return true;
}

// The exact test behind every route through the index; sharing a cell only makes a rectangle a
// candidate.
bool CoverageIndex::matches(std::uint32_t index, const LatLngBounds& box, std::optional<int> zoom) const {
  const OrthophotoCoverage& c = _coverages[index];
  if (zoom && (*zoom < c.lowestZoom || *zoom > c.highestZoom)) return false;
  return tile_math::overlapsInside(c.bounds(), box);
}

bool CoverageIndex::overlaps(const LatLngBounds& box, std::optional<int> zoom) const {
  std::int64_t west = 0, south = 0, east = 0, north = 0;
  if (!cellRange(box, west, south, east, north) || (east - west + 1) * (north - south + 1) > kManyCells) {
    for (std::uint32_t i = 0; i < _coverages.size(); ++i) {
      if (matches(i, box, zoom)) return true;
    }
    return false;
  }
  for (std::uint32_t i : _wide) {
    if (matches(i, box, zoom)) return true;
  }
  for (std::int64_t column = west; column <= east; ++column) {
    for (std::int64_t row = south; row <= north; ++row) {
      auto cell = _cells.find(cellKey(column, row));
      if (cell == _cells.end()) continue;
      // A rectangle filed in several cells may be tested more than once, which costs time but
      // cannot change a yes or no answer.
      for (std::uint32_t i : cell->second) {
        if (matches(i, box, zoom)) return true;
      }
    }
  }
  return false;
}

// The index is dropped rather than copied because it refers to the other object's vector. Dropping
// it also matters for the old one: an assigned vector can reuse its storage at the same size, and
// the check in `of` would then accept an outdated grid.
CoverageIndexCache& CoverageIndexCache::operator=(const CoverageIndexCache& other) {
  if (this == &other) return *this;
  std::lock_guard lock(_mutex);
  _index.reset();
  _data = nullptr;
  _size = 0;
  return *this;
}

bool CoverageIndexCache::madeFor(const std::vector<OrthophotoCoverage>& coverages) const {
  std::lock_guard lock(_mutex);
  return _index && _data == coverages.data() && _size == coverages.size();
}

// Recognises the vector by address and size, not content. The lock is held while building, so
// simultaneous first callers get one index. The returned reference outlives the lock and holds
// until another vector is asked about or the cache is assigned to.
const CoverageIndex& CoverageIndexCache::of(const std::vector<OrthophotoCoverage>& coverages) const {
  std::lock_guard lock(_mutex);
  if (!_index || _data != coverages.data() || _size != coverages.size()) {
    _index = std::make_unique<CoverageIndex>(coverages);
    _data = coverages.data();
    _size = coverages.size();
  }
  return *_index;
}

bool OrthophotoTiles::isInView(const LatLngBounds& bounds) const {
  return coverageIndex.of(coverages).overlaps(bounds);
}

bool OrthophotoTiles::hasTile(const TileId& tile) const {
  return coverageIndex.of(coverages).overlaps(tile_math::geoBox(tile), tile.z);
}

int OrthophotoTiles::lowestZoom() const {
  int lowest = std::numeric_limits<int>::max();
  for (const auto& c : coverages) lowest = std::min(lowest, c.lowestZoom);
  // Without coverages the loop leaves the largest int, so 0 is given instead.
  return coverages.empty() ? 0 : lowest;
}

int OrthophotoTiles::highestZoom() const {
  int highest = std::numeric_limits<int>::min();
  for (const auto& c : coverages) highest = std::max(highest, c.highestZoom);
  return coverages.empty() ? 0 : highest;
}

namespace {
std::atomic<unsigned long long> nextSourceNumber{1};
}

OrthophotoTileSource::OrthophotoTileSource(OrthophotoTilesRef tiles, TileGate& gate, std::string userAgent,
                                           foundation::TimerFactory& timers, std::chrono::milliseconds timeout)
    : _tiles(std::move(tiles)),
      _client(std::make_unique<TileHttpClient>(gate, std::move(userAgent), timers)),
      _timeout(timeout),
      _key("orthophoto#" + std::to_string(nextSourceNumber++)) {}

OrthophotoTileSource::~OrthophotoTileSource() { _lifetime.end(); }

QCoro::Task<QImage> OrthophotoTileSource::load(TileId tile, int priority, std::shared_ptr<TileCancel> cancel) {
  const auto alive = _lifetime.token();
  // Copied into the coroutine with the token, since the source may be destroyed while the load is
  // suspended.
  const OrthophotoTilesRef tiles = _tiles;
  const std::string name = "orthophoto " + tile.toString();
  if (tiles->keptTile) {
    auto finding = tiles->keptTile(tile.z, tile.x, tile.y);
    std::optional<QByteArray> kept = co_await std::move(finding);
    if (kept) {
      std::optional<QImage> image;
      try {
        auto decoding = decodeOnWorker(std::move(*kept));
        image = co_await std::move(decoding);
      } catch (const std::exception&) {
        // A kept tile that does not open is fetched again.
      }
      // Returned without asking for headers, so kept tiles open while nobody is signed in.
      if (image) co_return std::move(*image);
    }
  }
  // Must come before `_client` is touched, because the waits above may have outlasted the source.
  if (!alive || (cancel && cancel->cancelled())) throw TileError(TileError::kCancelled, name + ": no longer wanted");
  const auto headers = tiles->tileHeaders ? tiles->tileHeaders() : std::nullopt;
  if (!headers) throw TileError(TileError::kSignedOut, "nobody is signed in");
  const QUrl url(QString::fromStdString(tiles->tilesUrl + "/" + std::to_string(tile.z) + "/" + std::to_string(tile.x) +
                                        "/" + std::to_string(tile.y) + ".webp"));
  auto getting = _client->get(url, *headers, priority, cancel, _timeout);
  auto answer = co_await std::move(getting);
  if (answer.status != 200) {
    throw TileError(TileError::kStatus, "no orthophoto tile " + tile.toString());
  }
  // Taken before the body is moved into decoding, since the keeping needs the encoded bytes.
  QByteArray bytes = answer.body;
  auto decoding = decodeOnWorker(std::move(answer.body));
  // A decoding failure leaves by exception here, so such bytes never reach keepTile.
  QImage image = co_await std::move(decoding);
  if (!alive || (cancel && cancel->cancelled())) throw TileError(TileError::kCancelled, name + ": no longer wanted");
  // Kept only once it decodes; the keeping runs on without being waited for.
  if (tiles->keepTile) {
    foundation::startDetached(tiles->keepTile(tile.z, tile.x, tile.y, std::move(bytes)), name + " keep");
  }
  co_return image;
}

}  // namespace forestry_map
