// Goals: PileEstimator.estimate over 20,000 stems with 80,000 logs under
// 50 ms; one finder evaluation over a 20,000-stem object (closest stem,
// 20 m and 10 minute neighbourhood, unique logs, eye margin and standout
// of every log around) under 20 ms; the detector's add with 200 piles; a
// load-track append that costs the same however long the track is.
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <random>
#include <unordered_map>
#include <vector>

#include <benchmark/benchmark.h>

#include "foundation/clock.h"
#include "foundation/timer.h"
#include "services/forwarding/assortments.h"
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
      services::LogWithProduct entry;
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
  const services::Assortments assortments({services::AssortmentGroup{"g", "Massa", {{3, 5}, {3, 6}}}});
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
  const UniqueLogCalculator::SpeciesLookup species = [](const services::HarvestedLog&) { return std::optional<std::int64_t>(1); };
  std::size_t around = 0;
  for (auto _ : state) {
    const Stem* closest = UniqueLogCalculator::closestLog(all, machine);
    const auto near = UniqueLogCalculator::distanceFromPoint(all, machine);
    const auto inTime = UniqueLogCalculator::timeRange(near, closest->stem.harvestDate);
    std::vector<services::HarvestedLog> logs;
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
  services::PilePositions piles;
  for (int i = 0; i < 200; ++i) {
    piles.set("3:12:" + std::to_string(i) + ":product:3:1",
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

// ---- per fix with a load active, 20,000 stems: the piles of the object
// (every assortment on board), the forwarder creeping along the strip road.

struct OnBoard {
  std::vector<services::EstimatedPile> list;
  std::map<std::string, services::EstimatedPile> piles;
  OnBoard() {
    const services::Assortments assortments;
    list = services::PileEstimator::estimate(object20k(), assortments);
    for (const auto& pile : list) piles.insert_or_assign(pile.key(), pile);
  }
};

const OnBoard& onBoard() {
  static const OnBoard piles;
  return piles;
}

// Fix i: creeping along the stems (a stem every 40 fixes, under 2 km/h, so
// that every fix looks for the piles near it).
shared_kernel::LatLng fixAt(std::int64_t i) {
  const auto& stems = object20k();
  const auto& a = stems[static_cast<std::size_t>(i / 40 % 19'000)].position0;
  const auto& b = stems[static_cast<std::size_t>(i / 40 % 19'000 + 1)].position0;
  const double f = static_cast<double>(i % 40) / 40.0;
  return {a.latitude + (b.latitude - a.latitude) * f, a.longitude + (b.longitude - a.longitude) * f};
}

// What the forwarding service does with the piles at each fix.
void BM_FixPassedPiles(benchmark::State& state) {
  const auto& piles = onBoard().piles;
  services::PilePositions positions;
  for (const auto& [key, pile] : piles) positions.set(key, pile.position);
  services::PassedPileDetector detector;
  auto t = shared_kernel::DateTime::utc(2025, 3, 1, 8);
  std::int64_t i = 0;
  for (auto _ : state) {
    t = t.addSeconds(1);
    auto passed = detector.add(fixAt(i++), t, positions);
    benchmark::DoNotOptimize(passed.data());
  }
  state.counters["piles"] = static_cast<double>(piles.size());
}
BENCHMARK(BM_FixPassedPiles)->Unit(benchmark::kMicrosecond);

// The floor: the piles within 10 m of the fix from a plain grid of 10 m
// cells (nine cells probed, a flat distance at a fixed latitude).
void BM_FixPassedPilesGridFloor(benchmark::State& state) {
  const auto& piles = onBoard().piles;
  const double cellLatitude = 10.0 * kMetreLatitude, cellLongitude = 10.0 * kMetreLongitude;
  auto cellOf = [&](const shared_kernel::LatLng& p) {
    return std::pair(static_cast<std::int64_t>(std::floor(p.latitude / cellLatitude)),
                     static_cast<std::int64_t>(std::floor(p.longitude / cellLongitude)));
  };
  std::map<std::pair<std::int64_t, std::int64_t>, std::vector<shared_kernel::LatLng>> grid;
  for (const auto& [key, pile] : piles) grid[cellOf(pile.position)].push_back(pile.position);
  std::int64_t i = 0;
  for (auto _ : state) {
    const auto at = fixAt(i++);
    const auto [row, column] = cellOf(at);
    int near = 0;
    for (std::int64_t r = row - 1; r <= row + 1; ++r) {
      for (std::int64_t c = column - 1; c <= column + 1; ++c) {
        auto cell = grid.find({r, c});
        if (cell == grid.end()) continue;
        for (const auto& p : cell->second) {
          const double dn = (p.latitude - at.latitude) / kMetreLatitude;
          const double de = (p.longitude - at.longitude) / kMetreLongitude;
          near += dn * dn + de * de <= 100.0;
        }
      }
    }
    benchmark::DoNotOptimize(near);
  }
}
BENCHMARK(BM_FixPassedPilesGridFloor)->Unit(benchmark::kMicrosecond);

// The piles after a claim of one pile's logs: the stops of the claimed logs
// estimated again (what the service does now); BM_PileEstimate is the whole
// object estimated again.
void BM_PilesAfterClaim(benchmark::State& state) {
  const auto& stems = object20k();
  const services::Assortments assortments;
  const services::PileStops stops(stems);
  std::unordered_set<services::LogRef> claimed;
  std::size_t index = 0;
  std::vector<services::EstimatedPile> out;
  for (auto _ : state) {
    const auto& pile = onBoard().list[index++ % onBoard().list.size()];
    std::vector<services::LogRef> claim;
    for (const auto& [ref, key] : services::logsToClaim(pile, assortments, claimed, {pile.assortment.key})) {
      claim.push_back(ref);
    }
    std::set<std::size_t> touched;
    for (const auto& ref : claim) {
      for (std::size_t stop : stops.stopsOf(ref)) touched.insert(stop);
    }
    out.clear();
    for (std::size_t stop : touched) stops.pilesAt(stop, assortments, claimed, out);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_PilesAfterClaim)->Unit(benchmark::kMicrosecond);

// The finder's neighbourhood at a position: the nearest stem and the stems
// within 20 m of it, by two passes over every stem and from the stem grid.
void BM_FinderNeighbourhood(benchmark::State& state) {
  const auto all = UniqueLogCalculator::pointersTo(object20k());
  const services::StemIndex index(all);
  const bool indexed = state.range(0) == 1;
  std::int64_t i = 0;
  std::size_t near = 0;
  for (auto _ : state) {
    const auto at = fixAt(i);
    i += 97;
    if (indexed) {
      near = index.within(index.closest(at)->position0).size();
    } else {
      near = UniqueLogCalculator::distanceFromPoint(all, UniqueLogCalculator::closestLog(all, at)->position0).size();
    }
    benchmark::DoNotOptimize(near);
  }
  state.counters["stems near"] = static_cast<double>(near);
}
BENCHMARK(BM_FinderNeighbourhood)->Arg(0)->Arg(1)->ArgName("indexed")->Unit(benchmark::kMicrosecond);

}  // namespace
