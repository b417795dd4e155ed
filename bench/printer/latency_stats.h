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
    state.counters["p50_us"] = quantile(0.5);
    state.counters["p99_us"] = quantile(0.99);
  }
  // The latency below which the fraction `q` of the samples lie (0 for none).
  double quantile(double q) {
    if (_samples.empty()) return 0;
    std::sort(_samples.begin(), _samples.end());
    return _samples[static_cast<std::size_t>(q * static_cast<double>(_samples.size() - 1))];
  }

 private:
  std::vector<double> _samples;
};
