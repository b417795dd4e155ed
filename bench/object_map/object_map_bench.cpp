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
#include <memory>
#include <optional>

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
#include "services/gps/device_position.h"
#include "services/process/process_wide.h"
#include "ui/map/card/map_card.h"

namespace {

using namespace card_bench;
using ui::workspace::MapCard;
using ui::workspace::MapCardController;

constexpr int kStems = 20'000;
constexpr int kLogsPerStem = 4;

// The seeded database folder, made once for the process (gone before the
// application).
std::unique_ptr<Store> store;

Store& seededStore() {
  if (!store) {
    store = std::make_unique<Store>();
    auto client = store->open();
    seed(client->localDatabase(), {MirroredObject{1, "Norra skiftet", harvestObject(kStems, kLogsPerStem, 3, 12)}});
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
    auto sources = std::make_unique<ui::workspace::ClientMapCardSources>(*client, nullptr, &position, preferences);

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
  return bench_support::runQtBenchmarks(argc, argv, [] { store.reset(); });
}
