// The HPR page's grid over 200 mirrored harvest objects of 250 stems (four
// logs each), read from a real database file through the backend client,
// in a 1045 x 640 window (offscreen, no map tiles): every live cell holds a
// real object map card, as the page makes them (the grid shows them in their
// compact form and hands a reused cell's card its new object).
//
// A 60 Hz timer on the UI thread scrolls the grid 48 pixels a frame from
// the top to the bottom and back, and paints the viewport at once: a frame
// is one tick's work (scroll, cells made and disposed, paint). Counters:
//   frame_p50_ms, frame_p99_ms, frame_max_ms  the frames' work (goal: p99
//                     < 16 ms)
//   frame_cpu_p99_ms  the same in the UI thread's CPU time (without the
//                     waits for a core of a loaded machine)
//   scroll_p99_ms     of which the scroll (cells laid out, cards made and
//                     disposed)
//   paint_p50_ms, paint_p99_ms  of which the viewport's paint (every live
//                     card's map)
//   interval_p99_ms, interval_max_ms  the time between a frame's start and
//                     the next one's (16.7 ms when nothing else holds the
//                     thread; the cards' loads landing between frames show
//                     here)
//   longest_turn_ms   the longest single event the UI thread handled
//                     during the scroll
//   frames, cards_made  frames drawn and cards made during the scroll (the
//                     cards are reused: none once the first rows are made)
// The iteration time is the scroll's wall time.
#include <memory>
#include <optional>
#include <vector>

#include <QPointer>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWidget>
#include <benchmark/benchmark.h>

#include "bench_log_file.h"
#include "qt_bench_run.h"
#include "card_bench_support.h"
#include "foundation/preferences.h"
#include "services/gps/device_position.h"
#include "services/process/process_wide.h"
#include "ui/map/hpr/hpr_grid.h"
#include "ui/map/card/map_card.h"

namespace {

using namespace card_bench;
using ui::HprGrid;
using ui::workspace::MapCard;

constexpr int kObjects = 200;
constexpr int kStemsPerObject = 250;
constexpr int kStep = 48;

std::unique_ptr<Store> store;

Store& seededStore() {
  if (!store) {
    store = std::make_unique<Store>();
    std::vector<MirroredObject> objects;
    for (int i = 1; i <= kObjects; ++i) {
      // Objects about 1 km apart, one machine object each.
      const shared_kernel::LatLng origin{62.0 + 0.01 * (i / 20), 17.0 + 0.02 * (i % 20)};
      objects.push_back(MirroredObject{i, numbered("Object ", i),
                                       harvestObject(kStemsPerObject, 4, 3, 100 + i, origin)});
    }
    auto client = store->open();
    seed(client->localDatabase(), objects);
    Store::close(std::move(client));
  }
  return *store;
}

void BM_GridScroll(benchmark::State& state) {
  Store& seeded = seededStore();
  std::vector<double> frames, scrolls, paints, intervals, frameCpu;
  double longestTurn = 0;
  std::size_t cardsMade = 0;
  std::string longestWhat;
  for (auto _ : state) {
    auto client = seeded.open();
    services::DevicePosition position;
    foundation::MemoryPreferences preferences;
    services::HarvestMirror mirror(client->organization);
    std::vector<QPointer<MapCard>> made;
    auto window = std::make_unique<QWidget>();
    window->resize(1045, 640);
    auto* column = new QVBoxLayout(window.get());
    column->setContentsMargins(0, 0, 0, 0);
    auto* grid = new HprGrid(
        mirror,
        [&](shared_kernel::HarvestObjectId id, std::optional<shared_kernel::HarvestSubObjectId> sub,
            QWidget* parent) -> QWidget* {
          auto sources = std::make_unique<ui::workspace::ClientMapCardSources>(services::ObjectMapData(*client), nullptr, &position, preferences);
          auto* card = new MapCard(id.id, sub ? std::optional(sub->id) : std::nullopt,
                                   MapCard::Parts{.sources = std::move(sources),
                                            .tiles = nullptr,
                                            .keepTilesAlive = nullptr,
                                            .terrainTilesUrl = {},
                                            .clock = foundation::Clock::system(),
                                            .timers = foundation::TimerFactory::system(),
                                            .log = foundation::logger(),
                                            .groupingDialog = {}}, parent);
          made.emplace_back(card);
          return card;
        });
    column->addWidget(grid);
    window->show();
    // A card put aside (its controller disposed) reads nothing more.
    auto settledCards = [&] {
      for (const auto& card : made) {
        if (card && card->controller().isShown() && !card->controller().loadingDone()) return false;
      }
      return true;
    };
    if (!runUntil([&] { return !grid->isLoading() && grid->objects().size() == kObjects && settledCards(); }, 60'000)) {
      state.SkipWithError("the grid did not list its objects and load its first cards in 60 s");
      window.reset();
      runFor(200);
      Store::close(std::move(client));
      break;
    }
    const std::size_t before = made.size();
    QScrollBar* bar = grid->verticalScrollBar();
    const int bottom = bar->maximum();

    // Down to the bottom, then back up: one frame a tick.
    std::vector<int> targets;
    for (int top = kStep; top < bottom; top += kStep) targets.push_back(top);
    targets.push_back(bottom);
    for (int top = bottom - kStep; top > 0; top -= kStep) targets.push_back(top);
    targets.push_back(0);

    QEventLoop loop;
    QTimer frameTimer;
    frameTimer.setTimerType(Qt::PreciseTimer);
    frameTimer.setInterval(16);
    std::size_t next = 0;
    std::optional<Clock::time_point> lastStart;
    QObject::connect(&frameTimer, &QTimer::timeout, [&] {
      const auto start = Clock::now();
      const double startCpu = threadCpuMs();
      if (lastStart) intervals.push_back(millisecondsBetween(*lastStart, start));
      lastStart = start;
      if (next == targets.size()) {
        loop.quit();
        return;
      }
      bar->setValue(targets[next++]);
      const auto scrolled = Clock::now();
      grid->viewport()->repaint();
      const auto painted = Clock::now();
      scrolls.push_back(millisecondsBetween(start, scrolled));
      paints.push_back(millisecondsBetween(scrolled, painted));
      frames.push_back(millisecondsBetween(start, painted));
      frameCpu.push_back(threadCpuMs() - startCpu);
    });
    const auto start = Clock::now();
    app().startMeasuring();
    frameTimer.start();
    loop.exec();
    frameTimer.stop();
    const double turn = app().stopMeasuring();
    if (turn > longestTurn) {
      longestTurn = turn;
      longestWhat = app().longestTurn();
    }
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    cardsMade += made.size() - before;

    // The reads under way end before the client goes.
    runUntil(settledCards, 30'000);
    window.reset();
    runFor(200);
    Store::close(std::move(client));
  }
  state.SetLabel("longest turn: " + longestWhat);
  state.counters["frame_p50_ms"] = percentile(frames, 0.50);
  state.counters["frame_p99_ms"] = percentile(frames, 0.99);
  state.counters["frame_max_ms"] = percentile(frames, 1.0);
  state.counters["frame_cpu_p99_ms"] = percentile(frameCpu, 0.99);
  state.counters["scroll_p99_ms"] = percentile(scrolls, 0.99);
  state.counters["paint_p50_ms"] = percentile(paints, 0.50);
  state.counters["paint_p99_ms"] = percentile(paints, 0.99);
  state.counters["interval_p99_ms"] = percentile(intervals, 0.99);
  state.counters["interval_max_ms"] = percentile(intervals, 1.0);
  state.counters["longest_turn_ms"] = longestTurn;
  state.counters["frames"] = static_cast<double>(frames.size());
  state.counters["cards_made"] = static_cast<double>(cardsMade);
}
BENCHMARK(BM_GridScroll)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  TimedApplication application(argc, argv);
  services::ProcessWide processWide;
  return bench_support::runQtBenchmarks(argc, argv, [] { store.reset(); });
}
