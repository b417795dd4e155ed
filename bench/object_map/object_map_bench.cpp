// The object map card opening on a harvest object of 20,000 stems and
// 80,000 logs, read from a real database file through the backend client's
// local mirror, in a 1045 x 640 window (offscreen, no map tiles).
//
// The iteration time is the time from the card's creation to the end of the
// map's first frame with the stems. Counters:
//   stems_loaded_ms   creation to the stems landing on the UI thread
//   first_frame_ms    creation to the end of the first map frame (the same
//                     as the iteration time)
//   first_frame_paint_ms  that frame's paint alone
//   piles_ms          creation to the (last) pile estimate landing
//   settled_ms        creation to everything done: stems, frame, piles,
//                     the unique-log distribution
//   longest_turn_ms   the longest single event the UI thread handled from
//                     creation to settled (goal < 16 ms)
//   longest_turn_cpu_ms  the longest turn in the UI thread's CPU time (the
//                     same without the waits for a core of a loaded machine)
//   longest_turn_not_frame_ms  the same leaving out frames (update requests
//                     and paints): the stems landing, the piles landing
//   late_ms           how late a 5 ms UI-thread timer came at worst meanwhile
//                     (longest gap - 5 ms; includes what longest_turn_ms
//                     misses: time outside events)
// BM_UiTicksAlone gives late_ms with nothing to do on the same machine, as
// the reference for the machine's own load.
//
// BM_FixWithLoad: the work of each GPS fix with the card open on an object
// of 5,000, 20,000 or 100,000 stems (a small object is fitted at a closer
// zoom) and a forwarder load active (its track over 5,000 points long),
// the machine driving across the object at 4 m a fix; time from a manual
// clock advanced a second a fix, so the figures are CPU time, not wall
// time. Counters:
//   ui_cpu_per_fix_ms       the UI thread's CPU time per fix (goal < 1 ms)
//   process_cpu_percent     the whole process's CPU time (every thread) per
//                           fix, as a share of one core at 1 fix/s (goal < 5)
// With frames=0 the map widget is hidden after the card settled, so no frame
// is painted: the per-fix work without the map's frame.
//   floor_..., ..._ratio    the same for a plain loop doing the work a fix
//                           needs on the same data (append the point, look
//                           for piles and stems near it in plain grids, draw
//                           the new piece of the track into a kept picture,
//                           lay the map's kept picture, the track and the
//                           marker into a frame), and the figure over it
#include <cmath>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>

#include <sys/resource.h>

#include <QVBoxLayout>
#include <QWidget>
#include <benchmark/benchmark.h>

#include "bench_log_file.h"
#include "qt_bench_run.h"
#include "card_bench_support.h"
#include "forestry_map/forest/machine_track_layer.h"
#include "forestry_map/forest/stem_layer.h"
#include "forestry_map/primitives/polyline_layer.h"
#include "foundation/preferences.h"
#include "services/forwarding/forwarding_service.h"
#include "services/gps/device_position.h"
#include "services/preferences/layer_filter_preference.h"
#include "services/process/process_wide.h"
#include "shared_kernel/geo_distance.h"
#include "testing/manual_clock.h"
#include "ui/workspace/card/map_card.h"

namespace {

using namespace card_bench;
using ui::workspace::MapCard;
using ui::workspace::MapCardController;

constexpr int kStems = 20'000;
constexpr int kLogsPerStem = 4;

// The seeded database folders, one for each object size, made once for the
// process (gone before the application).
std::map<int, std::unique_ptr<Store>> stores;

Store& seededStore(int stems = kStems) {
  auto& store = stores[stems];
  if (!store) {
    store = std::make_unique<Store>();
    auto client = store->open();
    seed(client->localDatabase(), {MirroredObject{1, "Norra skiftet", harvestObject(stems, kLogsPerStem, 3, 12)}});
    Store::close(std::move(client));
  }
  return *store;
}

void BM_UiTicksAlone(benchmark::State& state) {
  double worst = 0;
  for (auto _ : state) {
    Ticker ticks(5);
    const auto start = Clock::now();
    ticks.start();
    runFor(1000);
    worst = std::max(worst, ticks.stop());
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
  }
  state.counters["late_ms"] = worst - 5.0;
}
BENCHMARK(BM_UiTicksAlone)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_CardStart(benchmark::State& state) {
  Store& store = seededStore();
  double stemsLoaded = 0, firstFrame = 0, firstPaint = 0, piles = 0, settled = 0, longestTurn = 0, late = 0;
  double longestTurnCpu = 0;
  std::size_t stems = 0, logs = 0, pileCount = 0;
  std::string longestWhat, longestOtherWhat;
  double longestOther = 0;
  for (auto _ : state) {
    auto client = store.open();
    services::DevicePosition position;
    foundation::MemoryPreferences preferences;
    auto window = std::make_unique<QWidget>();
    window->resize(1045, 640);
    auto* column = new QVBoxLayout(window.get());
    column->setContentsMargins(0, 0, 0, 0);
    window->show();
    runUntil([&] { return window->isVisible(); }, 1000);

    std::optional<Clock::time_point> loadedAt, frameAt, pilesAt;
    double paintMs = 0;
    app().onMapPainted = [&](Clock::time_point from, Clock::time_point to) {
      if (frameAt) return;
      frameAt = to;
      paintMs = millisecondsBetween(from, to);
    };
    Ticker ticks(5);
    auto sources = std::make_unique<ui::workspace::ClientMapCardSources>(services::ObjectMapData(*client), nullptr, &position, preferences);

    const auto start = Clock::now();
    app().startMeasuring();
    ticks.start();
    auto* card = new MapCard(1, std::nullopt, MapCard::Parts{.sources = std::move(sources),
                                            .tiles = nullptr,
                                            .keepTilesAlive = nullptr,
                                            .terrainTilesUrl = {},
                                            .clock = foundation::Clock::system(),
                                            .timers = foundation::TimerFactory::system(),
                                            .log = foundation::logger(),
                                            .groupingDialog = {}});
    MapCardController& controller = card->controller();
    QObject::connect(&controller, &MapCardController::stemsLoaded, [&] { loadedAt = Clock::now(); });
    QObject::connect(&controller, &MapCardController::pilesChanged, [&] { pilesAt = Clock::now(); });
    column->addWidget(card);
    card->show();
    const bool done = runUntil(
        [&] {
          return frameAt && pilesAt && controller.loadingDone() && !controller.distribution().current().computing;
        },
        120'000);
    const auto end = Clock::now();
    const double gap = ticks.stop();
    const double turn = app().stopMeasuring();
    longestTurnCpu = std::max(longestTurnCpu, app().longestTurnCpuMs());
    app().onMapPainted = nullptr;
    if (!done) {
      state.SkipWithError("the card did not settle in 120 s (frame, piles, loading, distribution)");
      delete card;
      Store::close(std::move(client));
      break;
    }
    state.SetIterationTime(std::chrono::duration<double>(*frameAt - start).count());
    stemsLoaded = std::max(stemsLoaded, loadedAt ? millisecondsBetween(start, *loadedAt) : 0.0);
    firstFrame = std::max(firstFrame, millisecondsBetween(start, *frameAt));
    firstPaint = std::max(firstPaint, paintMs);
    piles = std::max(piles, millisecondsBetween(start, *pilesAt));
    settled = std::max(settled, millisecondsBetween(start, end));
    if (turn > longestTurn) {
      longestTurn = turn;
      longestWhat = app().longestTurn();
    }
    if (app().longestOtherTurnMs() > longestOther) {
      longestOther = app().longestOtherTurnMs();
      longestOtherWhat = app().longestOtherTurn();
    }
    late = std::max(late, ticks.lateMs(gap));
    stems = controller.allStems()->size();
    logs = 0;
    for (const auto& stem : *controller.allStems()) logs += stem.logs.size();
    pileCount = controller.estimatedPiles().size();

    delete card;
    window.reset();
    QCoreApplication::processEvents();
    Store::close(std::move(client));
  }
  state.SetLabel("longest turn: " + longestWhat + "; longest other than a frame: " + longestOtherWhat);
  state.counters["stems_loaded_ms"] = stemsLoaded;
  state.counters["first_frame_ms"] = firstFrame;
  state.counters["first_frame_paint_ms"] = firstPaint;
  state.counters["piles_ms"] = piles;
  state.counters["settled_ms"] = settled;
  state.counters["longest_turn_ms"] = longestTurn;
  state.counters["longest_turn_cpu_ms"] = longestTurnCpu;
  state.counters["longest_turn_not_frame_ms"] = longestOther;
  state.counters["late_ms"] = late;
  state.counters["stems"] = static_cast<double>(stems);
  state.counters["logs"] = static_cast<double>(logs);
  state.counters["piles"] = static_cast<double>(pileCount);
}
BENCHMARK(BM_CardStart)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// The CPU time of the whole process so far (every thread), in milliseconds.
double processCpuMs() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto ms = [](const timeval& t) { return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3; };
  return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// A lawnmower path over the stems' bounding box: columns 10 m apart going
// north and south, a fix every 4 m (about 14 km/h: moving, so no pile is
// claimed on the way).
std::vector<shared_kernel::LatLng> drivePath(const Stems& stems, std::size_t fixes) {
  double south = 90, north = -90, west = 180;
  for (const auto& stem : stems) {
    south = std::min(south, stem.position0.latitude);
    north = std::max(north, stem.position0.latitude);
    west = std::min(west, stem.position0.longitude);
  }
  const shared_kernel::LatLng corner{south, west};
  const double length = shared_kernel::flatDistance(corner, {north, west});
  const auto perColumn = static_cast<std::size_t>(length / 4);
  std::vector<shared_kernel::LatLng> path;
  for (std::size_t i = 0; i < fixes; ++i) {
    const std::size_t column = i / perColumn;
    const std::size_t along = column % 2 ? perColumn - i % perColumn : i % perColumn;
    path.push_back(testing_support::offsetMetres(corner, 4.0 * static_cast<double>(along),
                                                 5.0 + 10.0 * static_cast<double>(column % 20)));
  }
  return path;
}

// The floor of a fix: what a fix needs done, in plain loops over plain
// data of the same size.
class FixFloor {
 public:
  FixFloor(const Stems& stems, const std::vector<shared_kernel::LatLng>& piles, QSize view,
           const forestry_map::Camera& camera)
      : _camera(camera), _map(view, QImage::Format_ARGB32_Premultiplied),
        _track(view, QImage::Format_ARGB32_Premultiplied), _frame(view, QImage::Format_ARGB32_Premultiplied) {
    for (const auto& stem : stems) _stems[cellOf(stem.position0, 20)].push_back(stem.position0);
    for (const auto& pile : piles) _piles[cellOf(pile, 10)].push_back(pile);
    _map.fill(QColor(0xe8e4d8));
    _track.fill(Qt::transparent);
  }

  // One fix at `at`: the number of things found, so that nothing is left out.
  std::size_t fix(const shared_kernel::LatLng& at) {
    std::size_t found = 0;
    const QPointF to = _camera.project(at);
    if (!_points.empty()) {
      QPainter painter(&_track);
      painter.setRenderHint(QPainter::Antialiasing, true);
      painter.setPen(QPen(QColor(0xFFFFEB3B), 7, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      painter.drawLine(_camera.project(_points.back()), to);
    }
    _points.push_back(at);
    found += near(_piles, at, 10);
    found += near(_stems, at, 20);
    QPainter frame(&_frame);
    frame.drawImage(0, 0, _map);
    frame.drawImage(0, 0, _track);
    frame.setRenderHint(QPainter::Antialiasing, true);
    frame.setBrush(QColor(0xFF1E88E5));
    frame.drawEllipse(to, 9, 9);
    return found;
  }

 private:
  using Grid = std::unordered_map<std::int64_t, std::vector<shared_kernel::LatLng>>;
  static std::int64_t cellOf(const shared_kernel::LatLng& at, double metres, int dRow = 0, int dColumn = 0) {
    const auto row = static_cast<std::int64_t>(std::floor(at.latitude * 111'000 / metres)) + dRow;
    const auto column = static_cast<std::int64_t>(std::floor(at.longitude * 52'000 / metres)) + dColumn;
    return row * 1'000'003 + column;
  }
  static std::size_t near(const Grid& grid, const shared_kernel::LatLng& at, double metres) {
    std::size_t found = 0;
    for (int dr = -1; dr <= 1; ++dr) {
      for (int dc = -1; dc <= 1; ++dc) {
        const auto cell = grid.find(cellOf(at, metres, dr, dc));
        if (cell == grid.end()) continue;
        for (const auto& point : cell->second) found += shared_kernel::flatDistance(point, at) <= metres;
      }
    }
    return found;
  }

  forestry_map::Camera _camera;
  QImage _map, _track, _frame;
  Grid _stems, _piles;
  std::vector<shared_kernel::LatLng> _points;
};

void BM_FixWithLoad(benchmark::State& state) {
  constexpr std::size_t kTrackBefore = 5'000;
  constexpr std::size_t kMeasured = 600;
  const int stemCount = static_cast<int>(state.range(1));
  Store& store = seededStore(stemCount);
  const Stems stems = harvestObject(stemCount, kLogsPerStem, 3, 12);
  const auto path = drivePath(stems, kTrackBefore + kMeasured);
  double uiPerFix = 0, processPerFix = 0, floorUi = 0, floorProcess = 0;
  std::size_t trackPoints = 0, piles = 0;
  for (auto _ : state) {
    auto client = store.open();
    testing_support::ManualClock clock;
    services::DevicePosition position;
    foundation::MemoryPreferences preferences;
    auto owned = std::make_unique<services::ForwardingService>(
        services::ForwardingService::Features{client->forwarding, client->assortmentGroups, client->organization,
                                              client->controlMeasurement},
        position, clock, clock, services::ForwardingService::JournalFolder(), &foundation::logger());
    services::ForwardingService& service = *owned;
    service.start();
    try {
      // Stored locally first; handing it to the (absent) backend fails.
      testing_support::runTask(client->forwarding.startLoad({"product:3:1"}, 1, std::nullopt, 9),
                               std::chrono::seconds(60));
    } catch (const std::exception&) {
    }
    if (!runUntil([&] { return service.progress().has_value() && !service.piles().empty(); }, 120'000)) {
      state.SkipWithError("the load was not followed with its piles");
      owned.reset();
      Store::close(std::move(client));
      break;
    }
    auto window = std::make_unique<QWidget>();
    window->resize(1045, 640);
    auto* column = new QVBoxLayout(window.get());
    column->setContentsMargins(0, 0, 0, 0);
    window->show();
    auto sources = std::make_unique<ui::workspace::ClientMapCardSources>(services::ObjectMapData(*client), &service, &position, preferences);
    auto* card = new MapCard(1, std::nullopt, MapCard::Parts{.sources = std::move(sources),
                                                             .tiles = nullptr,
                                                             .keepTilesAlive = nullptr,
                                                             .terrainTilesUrl = {},
                                                             .clock = clock,
                                                             .timers = clock,
                                                             .log = foundation::logger(),
                                                             .groupingDialog = {}});
    column->addWidget(card);
    card->show();
    MapCardController& controller = card->controller();
    controller.layerSwitches().add({services::LayerType::forwarderTrack, true, false});
    if (!runUntil([&] { return controller.loadingDone() && !controller.distribution().current().computing; },
                  120'000)) {
      state.SkipWithError("the card did not settle");
      delete card;
      owned.reset();
      Store::close(std::move(client));
      break;
    }
    auto fix = [&](const shared_kernel::LatLng& at) {
      clock.advance(std::chrono::seconds(1));
      shared_kernel::Position p;
      p.latitude = at.latitude;
      p.longitude = at.longitude;
      p.hdop = 1;
      p.timeStampInUtc = clock.nowUtc();
      position.set(p);
      for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    };
    if (state.range(0) == 0) card->map()->hide();
    for (std::size_t i = 0; i < kTrackBefore; ++i) fix(path[i]);
    // Pictures and estimates begun on the way land before the measurement.
    runFor(500);

    const double ui0 = threadCpuMs(), process0 = processCpuMs();
    for (std::size_t i = kTrackBefore; i < path.size(); ++i) fix(path[i]);
    uiPerFix = (threadCpuMs() - ui0) / kMeasured;
    processPerFix = (processCpuMs() - process0) / kMeasured;
    trackPoints = service.trackPoints().size();
    piles = service.piles().size();

    // The floor on the same data, in the same run.
    std::vector<shared_kernel::LatLng> pilePositions;
    for (const auto& [key, pile] : service.piles()) pilePositions.push_back(pile.position);
    FixFloor floor(stems, pilePositions, QSize(1045, 640), card->map()->camera());
    std::size_t found = 0;
    for (std::size_t i = 0; i < kTrackBefore; ++i) found += floor.fix(path[i]);
    const double floorUi0 = threadCpuMs(), floorProcess0 = processCpuMs();
    for (std::size_t i = kTrackBefore; i < path.size(); ++i) found += floor.fix(path[i]);
    floorUi = (threadCpuMs() - floorUi0) / kMeasured;
    floorProcess = (processCpuMs() - floorProcess0) / kMeasured;
    benchmark::DoNotOptimize(found);
    state.SetIterationTime(uiPerFix / 1e3);

    delete card;
    window.reset();
    testing_support::runTask(service.shutDown(), std::chrono::seconds(60));
    owned.reset();
    QCoreApplication::processEvents();
    Store::close(std::move(client));
  }
  state.counters["ui_cpu_per_fix_ms"] = uiPerFix;
  state.counters["floor_ui_cpu_per_fix_ms"] = floorUi;
  state.counters["ui_ratio"] = floorUi > 0 ? uiPerFix / floorUi : 0;
  // Milliseconds of CPU a second, over ten: per cent of one core at 1 fix/s.
  state.counters["process_cpu_percent"] = processPerFix / 10;
  state.counters["floor_process_cpu_percent"] = floorProcess / 10;
  state.counters["process_ratio"] = floorProcess > 0 ? processPerFix / floorProcess : 0;
  state.counters["track_points"] = static_cast<double>(trackPoints);
  state.counters["piles"] = static_cast<double>(piles);
}
BENCHMARK(BM_FixWithLoad)
    ->ArgsProduct({{1, 0}, {5'000, 20'000, 100'000}})
    ->ArgNames({"frames", "stems"})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// The card's costliest layers alone on the same object, painted into an
// image of the card's size at the camera that fits the stems (the card's
// first frame): the machine's track as the track layer draws it (on a
// worker: the frame itself only shows the picture) and the stem dots. Each
// iteration is one drawing; `first` draws with a new layer each time (with
// everything it prepares), otherwise the same layer draws again.
void machineLayerFrame(benchmark::State& state, bool track) {
  const Stems stems = harvestObject(kStems, kLogsPerStem, 3, 12);
  std::vector<forestry_map::LatLng> machine, dots;
  for (const auto& stem : stems) {
    machine.push_back(stem.position0);
    dots.push_back(stem.position1 ? *stem.position1 : stem.position0);
  }
  const QSizeF view(1045, 640);
  const forestry_map::Camera camera =
      forestry_map::Camera(dots.front(), 15, 0, view).fittedTo(machine, QMarginsF(24, 24, 24, 24));
  const bool first = state.range(0) != 0;
  auto make = [&]() -> std::unique_ptr<forestry_map::Layer> {
    if (track) {
      const auto style = forestry_map::MachineTrackStyle::objectMapCard(false);
      forestry_map::Polyline line;
      line.points = machine;
      line.colour = QColor::fromRgba(style.colours.trackLine);
      line.width = style.strokeWidth;
      line.borderWidth = style.borderWidth;
      line.borderColour = QColor::fromRgba(forestry_map::forest_palette::kTrackBorder);
      return std::make_unique<forestry_map::PolylineLayer>(std::vector<forestry_map::Polyline>{line});
    }
    return std::make_unique<forestry_map::StemLayer>(dots);
  };
  auto layer = make();
  QImage image(view.toSize(), QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    if (first) {
      state.PauseTiming();
      layer = make();
      state.ResumeTiming();
    }
    image.fill(QColor(0xe8e4d8));
    QPainter painter(&image);
    layer->paint(painter, camera);
    painter.end();
    benchmark::DoNotOptimize(image.constBits());
  }
  state.counters["zoom"] = camera.zoom();
  state.counters["points"] = static_cast<double>(machine.size());
}

void BM_TrackFrame(benchmark::State& state) { machineLayerFrame(state, true); }
BENCHMARK(BM_TrackFrame)->Arg(1)->Arg(0)->ArgName("first")->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_StemDotsFrame(benchmark::State& state) { machineLayerFrame(state, false); }
BENCHMARK(BM_StemDotsFrame)->Arg(1)->Arg(0)->ArgName("first")->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  TimedApplication application(argc, argv);
  services::ProcessWide processWide;
  return bench_support::runQtBenchmarks(argc, argv, [] { stores.clear(); });
}
