#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

#include "shared_kernel/date_time.h"
#include "state/ink_pressure_reading.h"

namespace app_settings {

// The sensor reading is the state's own (bar, percent and the limits).
using app_state::InkPressureReading;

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
