// Goals: the distribution of a 10,000- and a 20,000-stem object (four logs a
// stem, dense stops) runs off the UI thread: a 5 ms timer on the UI thread is
// never late by more than 16 ms while it runs (counter late_ms; the wall
// time from the stems' arrival to the results is the iteration time). The
// UI thread's own turns are add_turn_ms (the stems handed over) and
// result_turn_ms (from the last tick to the results landed); BM_UiTicksAlone
// shows how late the timer is with nothing to do on the same machine. One
// finder evaluation per position stays under 10 ms with 500 logs in the
// neighbourhood (50 and 200 for the trend).
#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <memory>
#include <numbers>
#include <vector>

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include "services/unique_logs/unique_log_distribution.h"
#include "services/unique_logs/unique_logs_bloc.h"
#include "testing/synthetic_stems.h"

namespace {

using Clock = std::chrono::steady_clock;
using Stems = std::vector<services::HarvestedStem>;

double millisecondsBetween(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

// A harvester's object: stops 8 m apart along rows of 25, four or so stems
// a stop 40 s apart, four logs a stem (made once, shared read-only as the
// card shares its stems).
std::shared_ptr<const Stems> sharedObject(int stems) {
  static std::map<int, std::shared_ptr<const Stems>> objects;
  auto& object = objects[stems];
  if (!object) {
    testing_support::StemGrid grid;
    grid.stemsPerStop = 4;
    grid.stops = stems / grid.stemsPerStop;
    grid.stopsPerRow = 25;
    grid.stopSpacingMetres = 8;
    grid.stemSpreadMetres = 1.5;
    grid.logsPerStem = 4;
    grid.secondsPerStem = 40;
    object = std::make_shared<const Stems>(testing_support::buildStems(grid));
  }
  return object;
}

const Stems& harvestObject(int stems) { return *sharedObject(stems); }

// The same timer with nothing else to do: how late the machine alone makes
// it (other processes share the cores), as the reference for late_ms.
void BM_UiTicksAlone(benchmark::State& state) {
  double worstGap = 0;
  for (auto _ : state) {
    QEventLoop loop;
    QTimer ticks;
    ticks.setTimerType(Qt::PreciseTimer);
    ticks.setInterval(5);
    Clock::time_point last = Clock::now();
    double gap = 0;
    QObject::connect(&ticks, &QTimer::timeout, [&] {
      const auto now = Clock::now();
      gap = std::max(gap, millisecondsBetween(last, now));
      last = now;
    });
    QTimer::singleShot(1000, &loop, &QEventLoop::quit);
    const auto start = Clock::now();
    ticks.start();
    loop.exec();
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    worstGap = std::max(worstGap, gap);
  }
  state.counters["late_ms"] = worstGap - 5.0;
  state.counters["longest_tick_gap_ms"] = worstGap;
}
BENCHMARK(BM_UiTicksAlone)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// From the stems' arrival to the results, with a 5 ms timer on the UI
// thread: how late its ticks came at worst.
void BM_DistributionWhileTheUiTicks(benchmark::State& state) {
  const Stems& object = harvestObject(static_cast<int>(state.range(0)));
  double worstLate = 0, worstGap = 0, worstAtResult = 0, worstAdd = 0;
  std::size_t locations = 0;
  for (auto _ : state) {
    Stems stems = object;  // the card's copy, made before the measurement
    services::UniqueLogDistributionBloc distribution;
    QEventLoop loop;
    Clock::time_point landed;
    QObject::connect(&distribution, &services::UniqueLogDistributionBloc::changed, &loop,
                     [&](const services::UniqueLogDistributionState& s) {
                       if (s.computing || s.results.empty()) return;
                       landed = Clock::now();
                       loop.quit();
                     });
    QTimer ticks;
    ticks.setTimerType(Qt::PreciseTimer);
    ticks.setInterval(5);
    Clock::time_point last;
    double gap = 0;
    QObject::connect(&ticks, &QTimer::timeout, [&] {
      const auto now = Clock::now();
      gap = std::max(gap, millisecondsBetween(last, now));
      last = now;
    });
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    limit.start(120'000);

    const auto start = Clock::now();
    last = start;
    ticks.start();
    distribution.add(services::UniqueLogDistributionLoadedEvent{std::move(stems)});
    worstAdd = std::max(worstAdd, millisecondsBetween(start, Clock::now()));
    loop.exec();
    const auto end = Clock::now();
    ticks.stop();
    // The turn that brought the results: from the last tick before them.
    worstAtResult = std::max(worstAtResult, millisecondsBetween(last, landed));
    gap = std::max(gap, millisecondsBetween(last, end));
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    worstGap = std::max(worstGap, gap);
    worstLate = std::max(worstLate, gap - 5.0);
    locations = distribution.current().results.size();
    if (distribution.current().computing) state.SkipWithError("the distribution did not finish in 120 s");
  }
  state.counters["late_ms"] = worstLate;
  state.counters["longest_tick_gap_ms"] = worstGap;
  state.counters["locations"] = static_cast<double>(locations);
  state.counters["result_turn_ms"] = worstAtResult;
  state.counters["add_turn_ms"] = worstAdd;
}
BENCHMARK(BM_DistributionWhileTheUiTicks)
    ->Arg(10'000)
    ->Arg(20'000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// The floor: the same results from plain loops over the same stems, written
// apart from the product code (its own distance, its own comparison of two
// logs), with one scratch list of the neighbourhood's logs; each result
// keeps pointers to its logs' rows in the stems, as the distribution does.
namespace floor_loop {

using Log = services::HarvestedLog;

double flatMetres(const shared_kernel::LatLng& a, const shared_kernel::LatLng& b) {
  constexpr double kRadians = std::numbers::pi / 180.0;
  const double phi = (a.latitude + b.latitude) / 2.0 * kRadians;
  const double s = std::sin(phi);
  const double w = 1.0 - 0.00669437999014 * s * s;
  const double sw = std::sqrt(w);
  const double north = (a.latitude - b.latitude) * kRadians * (6335439.327292829 / (w * sw));
  const double east = (a.longitude - b.longitude) * kRadians * (6378137.0 / sw) * std::cos(phi);
  return std::sqrt(east * east + north * north);
}

double apart(std::int64_t a, std::int64_t b, std::int64_t tolerance) {
  const std::int64_t d = a > b ? a - b : b - a;
  if (tolerance > 0) return static_cast<double>(d) / static_cast<double>(tolerance);
  return d == 0 ? 0.0 : HUGE_VAL;
}

double apart(const std::optional<std::int64_t>& a, const std::optional<std::int64_t>& b, std::int64_t tolerance) {
  return a && b ? apart(*a, *b, tolerance) : 0.0;
}

bool sameFields(const Log& a, const Log& b) {
  return a.machineId == b.machineId && a.objectKey == b.objectKey && a.stemNumber == b.stemNumber &&
         a.logKey == b.logKey && a.productKey == b.productKey && a.topOb == b.topOb && a.midOb == b.midOb &&
         a.buttOb == b.buttOb && a.length == b.length;
}

// Unique: markable, and every other log (one equal in every field aside)
// of another product or more than one tolerance away.
bool unique(const Log& log, const std::vector<const Log*>& logs, const services::DistributionSettings& settings) {
  if (log.length < 200) return false;
  for (const Log* other : logs) {
    if (other == &log || other->productKey != log.productKey) continue;
    double s = apart(log.length, other->length, settings.lengthTolerance);
    s = std::max(s, apart(log.buttOb, other->buttOb, settings.diameterTolerance));
    s = std::max(s, apart(log.midOb, other->midOb, settings.diameterTolerance));
    s = std::max(s, apart(log.topOb, other->topOb, settings.diameterTolerance));
    if (s <= 1.0 && !(s == 0 && sameFields(log, *other))) return false;
  }
  return true;
}

std::vector<services::UniqueLogsForLocation> distribution(const services::DistributionSettings& settings,
                                                           const std::shared_ptr<const Stems>& shared) {
  const Stems& stems = *shared;
  constexpr std::int64_t kMicrosPerMinute = 60'000'000;
  const auto minutes = [](const services::HarvestedStem& a, const services::HarvestedStem& b) {
    return (b.stem.harvestDate.microsecondsSinceEpoch() - a.stem.harvestDate.microsecondsSinceEpoch()) /
           kMicrosPerMinute;
  };
  const double radius = static_cast<double>(settings.radius);
  std::vector<services::UniqueLogsForLocation> results(stems.size());
  std::vector<const Log*> logs;
  std::vector<char> isUnique;
  const auto count = static_cast<std::ptrdiff_t>(stems.size());
  for (std::ptrdiff_t i = 0; i < count; ++i) {
    const auto& centre = stems[static_cast<std::size_t>(i)];
    logs.clear();
    for (std::ptrdiff_t j = i + 1; j < count; ++j) {
      const auto& stem = stems[static_cast<std::size_t>(j)];
      if (flatMetres(centre.position0, stem.position0) > radius || minutes(centre, stem) > settings.timeRange) break;
      for (const auto& entry : stem.logs) logs.push_back(&entry.log);
    }
    for (std::ptrdiff_t j = i - 1; j >= 0; --j) {
      const auto& stem = stems[static_cast<std::size_t>(j)];
      if (flatMetres(centre.position0, stem.position0) > radius || minutes(stem, centre) > settings.timeRange) break;
      for (const auto& entry : stem.logs) logs.push_back(&entry.log);
    }
    isUnique.assign(logs.size(), 0);
    std::size_t uniques = 0, markable = 0;
    for (std::size_t k = 0; k < logs.size(); ++k) {
      if (logs[k]->length >= 200) ++markable;
      if (unique(*logs[k], logs, settings)) {
        isUnique[k] = 1;
        ++uniques;
      }
    }
    auto& result = results[static_cast<std::size_t>(i)];
    result.location = centre.position0;
    std::vector<const Log*> uniqueRows, otherRows;
    uniqueRows.reserve(uniques);
    otherRows.reserve(markable - uniques);
    for (std::size_t k = 0; k < logs.size(); ++k) {
      if (isUnique[k]) {
        uniqueRows.push_back(logs[k]);
      } else if (logs[k]->length >= 200) {
        otherRows.push_back(logs[k]);
      }
    }
    result.unique = services::SharedLogRows(shared, std::move(uniqueRows));
    result.others = services::SharedLogRows(shared, std::move(otherRows));
    result.ratio = markable == 0 ? 0.0 : static_cast<double>(uniques) / static_cast<double>(markable);
  }
  return results;
}

}  // namespace floor_loop

// The distribution the object's card runs on its worker against the floor
// above, on the same stems and settings, one after the other in each
// iteration: distribution_ms and floor_ms (each iteration's time), ratio
// (distribution / floor; goal under 2 at 20,000 stems), us_per_stem for
// the growth. The iteration time is the distribution's.
void BM_DistributionAgainstItsFloor(benchmark::State& state) {
  const auto stems = sharedObject(static_cast<int>(state.range(0)));
  const services::DistributionSettings settings;
  double distributionMs = 0, floorMs = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    auto results = services::computeUniqueLogsForLocation(settings, stems);
    const auto computed = Clock::now();
    auto floorResults = floor_loop::distribution(settings, stems);
    const auto end = Clock::now();
    if (results != floorResults) state.SkipWithError("the floor's results differ from the distribution's");
    distributionMs += millisecondsBetween(start, computed);
    floorMs += millisecondsBetween(computed, end);
    state.SetIterationTime(std::chrono::duration<double>(computed - start).count());
    // The results go outside the timed part.
    results = {};
    floorResults = {};
  }
  const auto iterations = static_cast<double>(state.iterations());
  state.counters["distribution_ms"] = distributionMs / iterations;
  state.counters["floor_ms"] = floorMs / iterations;
  state.counters["ratio"] = distributionMs / floorMs;
  state.counters["us_per_stem"] = distributionMs / iterations * 1000.0 / static_cast<double>(stems->size());
}
BENCHMARK(BM_DistributionAgainstItsFloor)
    ->Arg(10'000)
    ->Arg(20'000)
    ->Arg(50'000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// An object whose stops lie 40 m apart (farther than the finder's 20 m), so
// a position at a stop has the stop's stems, harvested 4 s apart, as its
// neighbourhood: `logs` logs (five a stem).
Stems stopsOf(int logs) {
  testing_support::StemGrid grid;
  grid.logsPerStem = 5;
  grid.stemsPerStop = logs / grid.logsPerStem;
  grid.stops = 40;
  grid.stopsPerRow = 8;
  grid.stopSpacingMetres = 40;
  grid.stemSpreadMetres = 4;
  grid.secondsPerStem = 4;
  return testing_support::buildStems(grid);
}

// One position at a time, alternating between two points 1 m apart beside
// the first stop (under the 2 m that would set a heading): each is one
// evaluation (found list, then sorted list).
void BM_FinderEvaluationPerPosition(benchmark::State& state) {
  const int logs = static_cast<int>(state.range(0));
  services::UniqueLogsBloc finder;
  finder.add(services::UniqueLogsLoadedEvent{stopsOf(logs), std::nullopt, std::nullopt});
  testing_support::StemGrid grid;
  const auto stop = testing_support::stopPosition(grid, 0);
  shared_kernel::Position a, b;
  const auto pa = testing_support::offsetMetres(stop, 0.5, 0), pb = testing_support::offsetMetres(stop, -0.5, 0);
  a.latitude = pa.latitude;
  a.longitude = pa.longitude;
  b.latitude = pb.latitude;
  b.longitude = pb.longitude;
  bool flip = false;
  for (auto _ : state) {
    finder.add(services::UniqueLogsAddPositionEvent{flip ? a : b});
    flip = !flip;
    benchmark::DoNotOptimize(finder.current().uniqueLogs.data());
  }
  state.counters["neighbourhood_logs"] = static_cast<double>(finder.current().filteredLogsCount);
  state.counters["unique_logs"] = static_cast<double>(finder.current().uniqueLogs.size());
}
BENCHMARK(BM_FinderEvaluationPerPosition)->Arg(50)->Arg(200)->Arg(500)->Unit(benchmark::kMillisecond);

}  // namespace
