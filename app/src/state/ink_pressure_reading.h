#pragma once

#include <cmath>
#include <cstdint>

namespace app_state {

// One raw value of the module's ink-pressure sensor with its bar and
// percent forms: bar = raw * 0.069, percent = (bar - 1.2) / 1.3 * 100.
struct InkPressureReading {
  std::int64_t raw = 0;

  double bar() const { return static_cast<double>(raw) * 0.069; }
  double percent() const { return (bar() - 1.2) / 1.3 * 100.0; }
  // Finite and at most 500 % (negative values are plausible); a missing
  // sensor reads far above that.
  bool isPlausible() const { return std::isfinite(percent()) && percent() <= 500.0; }
  bool isAboveWorkingLimit() const { return percent() > 100.0; }
};

}  // namespace app_state
