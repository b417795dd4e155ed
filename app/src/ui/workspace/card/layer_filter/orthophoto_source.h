#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <QObject>
#include <qcoro/qcorotask.h>

#include "forestry_map/tiles/orthophoto_tiles.h"
#include "foundation/async.h"
#include "foundation/lifetime.h"
#include "services/backend/orthophotos.h"

namespace program {
class Program;
}

namespace ui::workspace {

// The backend's own orthophoto tiles for every object map card: an
// observable OrthophotoTiles value (none at first) built from the backend
// client's orthophotos: the tile URL, the feature's request
// headers, kept-tile reader and tile keeper, and one coverage per coverage
// row (west, south, east, north, lowest and highest zoom; the capture date
// is not carried).
//
// refresh() reads the coverage rows (from the backend, or the copy kept
// sealed for the user) and publishes a new value, also when nothing
// changed; it never fails: a failed read leaves the value as it was. A
// refresh asked for while one runs shares that one's read, and a result
// never replaces one published from a later read.
class OrthophotoSource : public QObject {
  Q_OBJECT
 public:
  explicit OrthophotoSource(services::Orthophotos feature, QObject* parent = nullptr);
  ~OrthophotoSource() override;

  const forestry_map::OrthophotoTilesRef& current() const { return _current; }
  QCoro::Task<> refresh();

  // How many coverage reads were started (for the overlapping refreshes).
  int readsStarted() const { return _readsStarted; }

  static forestry_map::OrthophotoCoverage coverageOf(const services::OrthophotoCoverage& row);

 signals:
  // After every successful refresh.
  void changed(const forestry_map::OrthophotoTilesRef& tiles);

 private:
  QCoro::Task<> readAndPublish();
  // Makes a value of the rows' coverages with their index built (on the
  // worker that runs it); the rest is filled in by the caller.
  static std::function<std::shared_ptr<forestry_map::OrthophotoTiles>()> indexedCoverages(
      std::vector<services::OrthophotoCoverage> rows);

  services::Orthophotos _feature;
  forestry_map::OrthophotoTilesRef _current;
  std::shared_ptr<foundation::Pending<void>> _inFlight;
  std::uint64_t _generation = 0;
  std::uint64_t _published = 0;
  int _readsStarted = 0;
  foundation::Lifetime _lifetime;
};

// The program's one orthophoto source, made on first use over the backend
// client's orthophotos and never replaced.
OrthophotoSource& orthophotoSource(program::Program& program);

}  // namespace ui::workspace
