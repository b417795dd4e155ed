// One action through the whole store with the full initial state: the
// middleware list (three chains that only look at the action, the
// persistence chain, the logging step), appReducer, the change signal to one
// listener and the hand-over to every chain. A hot-key print must never wait
// on the store: the goal is at least 100k actions a second.
//
// The logging step writes to the product's log output: the daily file in the
// benchmark's scratch folder, with no console attached (as in the cab, where
// no console shows). Each logged action runs twice: logged, and with the
// threshold above info so that the same action goes unlogged; a logged
// dispatch should cost less than twice an unlogged one.
#include <chrono>
#include <string>

#include <QCoreApplication>
#include <benchmark/benchmark.h>

#include "../printer/latency_stats.h"
#include "foundation/logger.h"
#include "foundation/preferences.h"
#include "state/init_store.h"

using namespace app_state;

namespace {

// A chain that reads the state for every action, as the printer chain does.
class LookingChain : public Chain {
 public:
  void start(Store& store) override { _store = &store; }
  void onAction(const Action& action) override {
    if (std::holds_alternative<PrinterPrintAction>(action)) benchmark::DoNotOptimize(_store->state()->printer->marking);
    benchmark::DoNotOptimize(_store->state()->printer->powerPlaneActive);
  }

 private:
  Store* _store = nullptr;
};

struct Rig {
  foundation::MemoryPreferences prefs;
  foundation::Logger log{std::make_unique<foundation::LogFileOutput>("logs", foundation::ConsoleWriter{}),
                         [](const std::string&) {}};
  std::unique_ptr<Store> store;
  long published = 0;

  explicit Rig(bool logged) {
    foundation::setLogLevel(logged ? foundation::Level::info : foundation::Level::warning);
    std::vector<std::unique_ptr<Chain>> chains;
    for (int i = 0; i < 3; ++i) chains.push_back(std::make_unique<LookingChain>());
    StoreSetup setup{prefs, foundation::Clock::system(), foundation::TimerFactory::system(), log, std::move(chains)};
    store = createStore(std::move(setup));
    QObject::connect(store.get(), &Store::stateChanged, [this](const AppStatePtr&) { ++published; });
    QCoreApplication::processEvents();
  }
};

Action actionFor(int kind, std::int64_t i) {
  switch (kind) {
    case 0: return SetBoldLevelAction{i % 11};          // a dragged slider: logged, new style records
    case 1: return InkPressureAction{i % 2 == 0 ? 1000 : 1001};  // the module's report every second: not logged
    default: return PrinterPrintAction{};             // the print hot key: logged, state unchanged
  }
}

std::string kindName(int kind, bool logged) {
  switch (kind) {
    case 0: return logged ? "SetBoldLevelAction logged" : "SetBoldLevelAction unlogged";
    case 1: return "InkPressure (never logged)";
    default: return logged ? "PrinterPrintAction logged" : "PrinterPrintAction unlogged";
  }
}

// One action at a time: dispatch, then run the event loop until it has been
// published and handed to every chain.
void BM_DispatchOne(benchmark::State& state) {
  const int kind = static_cast<int>(state.range(0));
  const bool logged = state.range(1) != 0;
  state.SetLabel(kindName(kind, logged));
  Rig rig(logged);
  LatencyStats stats;
  std::int64_t i = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    rig.store->dispatch(actionFor(kind, ++i));
    QCoreApplication::processEvents();
    stats.add(std::chrono::steady_clock::now() - start);
  }
  state.SetItemsProcessed(state.iterations());
  stats.report(state);
  if (rig.published < state.iterations()) state.SkipWithError("not every state was published");
}

// Bursts of 1000 actions, delivered by one turn of the event loop.
void BM_DispatchBurst(benchmark::State& state) {
  const int kind = static_cast<int>(state.range(0));
  const bool logged = state.range(1) != 0;
  state.SetLabel(kindName(kind, logged));
  Rig rig(logged);
  std::int64_t i = 0;
  for (auto _ : state) {
    for (int n = 0; n < 1000; ++n) rig.store->dispatch(actionFor(kind, ++i));
    QCoreApplication::processEvents();
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}

}  // namespace

// Arguments: the action's kind, and whether the logging step logs it.
BENCHMARK(BM_DispatchOne)
    ->Args({0, 1})->Args({0, 0})->Args({1, 1})->Args({2, 1})->Args({2, 0})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DispatchBurst)
    ->Args({0, 1})->Args({0, 0})->Args({1, 1})->Args({2, 1})->Args({2, 0})
    ->Unit(benchmark::kMillisecond);
