#pragma once

#include <algorithm>
#include <chrono>
#include <vector>

#include <benchmark/benchmark.h>

// Per-iteration latencies, reported as median and 99th percentile counters
// (in microseconds).
class LatencyStats {
 public:
  void add(std::chrono::steady_clock::duration d) {
    _samples.push_back(std::chrono::duration<double, std::micro>(d).count());
  }
  void report(benchmark::State& state) {
    if (_samples.empty()) return;
    std::sort(_samples.begin(), _samples.end());
    auto at = [&](double q) { return _samples[static_cast<std::size_t>(q * static_cast<double>(_samples.size() - 1))]; };
    state.counters["p50_us"] = at(0.5);
    state.counters["p99_us"] = at(0.99);
  }

 private:
  std::vector<double> _samples;
};
