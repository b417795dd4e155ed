#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

#include "shared_kernel/date_time.h"

namespace app_settings {

// One raw value of the module's ink-pressure sensor with its bar and
// percent forms. 100 % is the top of the working range.
class InkPressureReading {
 public:
  explicit InkPressureReading(std::int64_t raw) : _raw(raw) {}

  std::int64_t raw() const { return _raw; }
  // raw × 0.069
  double bar() const;
  // (bar − 1.2) / 1.3 × 100
  double percent() const;
  // Finite and at most 500 % (below zero is plausible).
  bool isPlausible() const;
  // Above 100 %.
  bool isAboveWorkingLimit() const;

 private:
  std::int64_t _raw;
};

// What one observation of the ink pressure asks for.
enum class InkPressureAction { none, write, revise };

// One spell of ink pressure above the working limit. Its event is written
// once: when its peak has stood for more than the hold time without a
// higher value, or when the pressure falls back to the limit before that;
// every higher peak after that revises it. The power plane going off, or an
// implausible reading, ends a spell without an event.
class InkPressureExcursion {
 public:
  using Time = std::chrono::steady_clock::duration;
  static constexpr std::chrono::seconds kHold{60};

  // `now` times the hold; `wallNow` stamps the peak.
  InkPressureAction observe(Time now, shared_kernel::DateTime wallNow, bool powerPlaneActive,
                            const InkPressureReading& reading);
  void markWritten() { _written = true; }
  void reset();

  const std::optional<double>& peak() const { return _peak; }
  const shared_kernel::DateTime& peakTime() const { return _peakTime; }
  bool written() const { return _written; }
  // Changes whenever a new spell starts or one ends; an answer that comes
  // back for an older spell must not mark the current one written.
  std::uint64_t generation() const { return _generation; }

 private:
  void raise(Time now, shared_kernel::DateTime wallNow, double percent);

  std::optional<double> _peak;
  shared_kernel::DateTime _peakTime{};
  Time _lastRise{};
  bool _written = false;
  std::uint64_t _generation = 0;
};

}  // namespace app_settings
