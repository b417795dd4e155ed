// Goals: PileEstimator.estimate over 20,000 stems with 80,000 logs under
// 50 ms; one finder evaluation over a 20,000-stem object (closest stem,
// 20 m and 10 minute neighbourhood, unique logs, eye margin and standout
// of every log around) under 20 ms; the detector's add with 200 piles; a
// load-track append that costs the same however long the track is.
#include <cstdio>
#include <filesystem>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "foundation/clock.h"
#include "foundation/timer.h"
#include "services/assortments.h"
#include "services/forwarding/load_track.h"
#include "services/forwarding/piles.h"
#include "services/forwarding/unique_log_calculator.h"

namespace {

using services::Stem;
using services::UniqueLogCalculator;

constexpr double kMetreLatitude = 1.0 / 111'400.0;
constexpr double kMetreLongitude = 1.0 / 52'300.0;  // at 62°

// A harvester's object: stems along a winding strip road, a stem every
// 40 s, two to six at a stop, four logs a stem of six products.
std::vector<Stem> harvestObject(int stems) {
  std::mt19937 random(7);
  std::uniform_int_distribution<int> product(1, 6), length(300, 560), diameter(120, 420), perStop(2, 6);
  std::vector<Stem> result;
  result.reserve(static_cast<std::size_t>(stems));
  double latitude = 62.0, longitude = 17.0;
  const auto start = shared_kernel::DateTime::utc(2025, 3, 1, 6);
  int atStop = 0, stopSize = perStop(random);
  for (int i = 0; i < stems; ++i) {
    if (++atStop > stopSize) {
      atStop = 1;
      stopSize = perStop(random);
      latitude += 8 * kMetreLatitude * std::cos(i * 0.001);
      longitude += 8 * kMetreLongitude * std::sin(i * 0.001);
    }
    Stem stem;
    stem.stem.machineId = 3;
    stem.stem.objectKey = 12 + i / 10'000;
    stem.stem.stemNumber = i + 1;
    stem.stem.harvestDate = start.addSeconds(40LL * i);
    stem.position0 = {latitude + (atStop % 3) * kMetreLatitude, longitude + (atStop % 2) * kMetreLongitude};
    for (int k = 1; k <= 4; ++k) {
      local_db::LogWithProductDefinition entry;
      entry.log.machineId = 3;
      entry.log.objectKey = stem.stem.objectKey;
      entry.log.stemNumber = stem.stem.stemNumber;
      entry.log.logKey = k;
      entry.log.productKey = product(random);
      entry.log.length = length(random);
      const int top = diameter(random);
      entry.log.topOb = top;
      entry.log.midOb = top + 30;
      entry.log.buttOb = top + 60;
      stem.logs.push_back(entry);
    }
    result.push_back(std::move(stem));
  }
  return result;
}

const std::vector<Stem>& object20k() {
  static const std::vector<Stem> stems = harvestObject(20'000);
  return stems;
}

void BM_PileEstimate(benchmark::State& state) {
  const auto& stems = object20k();
  const services::Assortments assortments({quorvane_api::AssortmentGroup{"g", "Massa", {{3, 5}, {3, 6}}}});
  std::unordered_set<services::LogRef> claimed;
  for (int i = 0; i < 2000; ++i) claimed.insert({1, 3, 12, i * 5 + 1});
  for (auto _ : state) {
    auto piles = services::PileEstimator::estimate(stems, assortments, claimed);
    benchmark::DoNotOptimize(piles.data());
  }
}
BENCHMARK(BM_PileEstimate)->Unit(benchmark::kMillisecond);

void BM_FinderEvaluation(benchmark::State& state) {
  const auto& stems = object20k();
  const auto all = UniqueLogCalculator::pointersTo(stems);
  const Stem& middle = stems[stems.size() / 2];
  const shared_kernel::LatLng machine{middle.position0.latitude + 3 * kMetreLatitude, middle.position0.longitude};
  const UniqueLogCalculator::SpeciesLookup species = [](const local_db::LogData&) { return std::optional<std::int64_t>(1); };
  std::size_t around = 0;
  for (auto _ : state) {
    const Stem* closest = UniqueLogCalculator::closestLog(all, machine);
    const auto near = UniqueLogCalculator::distanceFromPoint(all, machine);
    const auto inTime = UniqueLogCalculator::timeRange(near, closest->stem.harvestDate);
    std::vector<local_db::LogData> logs;
    for (const Stem* stem : inTime) {
      for (const auto& entry : stem->logs) logs.push_back(entry.log);
    }
    around = logs.size();
    auto unique = UniqueLogCalculator::uniqueLogs(logs, 20, 10);
    double sum = 0;
    int standouts = 0;
    for (const auto& log : logs) {
      sum += UniqueLogCalculator::eyeMargin(log, logs, &species);
      standouts += static_cast<int>(UniqueLogCalculator::standout(log, logs, &species));
    }
    benchmark::DoNotOptimize(unique.data());
    benchmark::DoNotOptimize(sum);
    benchmark::DoNotOptimize(standouts);
  }
  state.counters["logs around"] = static_cast<double>(around);
}
BENCHMARK(BM_FinderEvaluation)->Unit(benchmark::kMillisecond);

void BM_DetectorAdd(benchmark::State& state) {
  std::map<std::string, shared_kernel::LatLng> piles;
  for (int i = 0; i < 200; ++i) {
    piles.emplace("3:12:" + std::to_string(i) + ":product:3:1",
                  shared_kernel::LatLng{62.0 + (i % 20) * 4 * kMetreLatitude, 17.0 + (i / 20) * 4 * kMetreLongitude});
  }
  services::PassedPileDetector detector;
  auto t = shared_kernel::DateTime::utc(2025, 3, 1, 8);
  std::int64_t i = 0;
  for (auto _ : state) {
    // Creeping through the pile field at 1.8 km/h, a fix a second.
    const shared_kernel::LatLng at{62.0 + (i % 80) * 0.5 * kMetreLatitude, 17.0 + (i % 40) * 0.1 * kMetreLongitude};
    t = t.addSeconds(1);
    auto passed = detector.add(at, t, piles);
    benchmark::DoNotOptimize(passed.data());
    ++i;
  }
}
BENCHMARK(BM_DetectorAdd)->Unit(benchmark::kMicrosecond);

// Appends state.range(0) points (3.5 m apart, every twentieth a save) and
// reports the time per point; with the journal when range(1) is 1.
void BM_LoadTrackAppend(benchmark::State& state) {
  const auto count = state.range(0);
  const bool journaled = state.range(1) == 1;
  const auto folder = std::filesystem::temp_directory_path() / "forwarding_bench";
  for (auto _ : state) {
    std::shared_ptr<services::TrackJournal> journal;
    if (journaled) {
      journal = std::make_shared<services::TrackJournal>(services::TrackJournal::fileFor(folder, "bench"),
                                                         foundation::Clock::system(),
                                                         foundation::TimerFactory::system());
    }
    services::LoadTrack track(
        "bench", [](std::string, services::TrackPoints) -> QCoro::Task<> { co_return; }, {}, journal);
    for (std::int64_t i = 0; i < count; ++i) {
      track.add({62.0 + static_cast<double>(i) * 3.5 * kMetreLatitude, 17.0});
      if (i % 1000 == 0) benchmark::DoNotOptimize(track.points());
    }
    benchmark::DoNotOptimize(track.points().size());
    state.PauseTiming();
    journal.reset();
    std::filesystem::remove_all(folder);
    state.ResumeTiming();
  }
  state.counters["per point"] =
      benchmark::Counter(static_cast<double>(count), benchmark::Counter::kIsIterationInvariantRate |
                                                         benchmark::Counter::kInvert);
}
BENCHMARK(BM_LoadTrackAppend)
    ->Args({1'000, 0})
    ->Args({10'000, 0})
    ->Args({100'000, 0})
    ->Args({1'000, 1})
    ->Args({100'000, 1})
    ->Unit(benchmark::kMillisecond);

}  // namespace
