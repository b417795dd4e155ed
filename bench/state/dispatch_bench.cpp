// One action through the whole store with the full initial state: the
// middleware list (three chains that only look at the action, the
// persistence chain, the logging step writing to a logger without
// destination), appReducer, the change signal to one listener and the
// hand-over to every chain. A hot-key print must never wait on the store:
// the goal is at least 100k actions a second.
#include <chrono>

#include <QCoreApplication>
#include <benchmark/benchmark.h>

#include "../printer/latency_stats.h"
#include "foundation/preferences.h"
#include "state/init_store.h"

using namespace app_state;

namespace {

class Discard : public foundation::LogOutput {
 public:
  void output(const foundation::LogEvent&, const std::vector<std::string>&) override {}
};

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
  foundation::Logger log{std::make_unique<Discard>(), [](const std::string&) {}};
  std::unique_ptr<Store> store;
  long published = 0;

  Rig() {
    foundation::setLogLevel(foundation::Level::info);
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

const char* kindName(int kind) {
  switch (kind) {
    case 0: return "SetBoldLevelAction";
    case 1: return "InkPressure";
    default: return "PrinterPrintAction";
  }
}

// One action at a time: dispatch, then run the event loop until it has been
// published and handed to every chain.
void BM_DispatchOne(benchmark::State& state) {
  const int kind = static_cast<int>(state.range(0));
  state.SetLabel(kindName(kind));
  Rig rig;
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
  state.SetLabel(kindName(kind));
  Rig rig;
  std::int64_t i = 0;
  for (auto _ : state) {
    for (int n = 0; n < 1000; ++n) rig.store->dispatch(actionFor(kind, ++i));
    QCoreApplication::processEvents();
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}

}  // namespace

BENCHMARK(BM_DispatchOne)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DispatchBurst)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
