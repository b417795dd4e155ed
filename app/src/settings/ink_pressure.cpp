#include "settings/ink_pressure.h"

#include <cmath>

namespace app_settings {

double InkPressureReading::bar() const { return static_cast<double>(_raw) * 0.069; }

double InkPressureReading::percent() const { return (bar() - 1.2) / 1.3 * 100; }

bool InkPressureReading::isPlausible() const {
  const double p = percent();
  return std::isfinite(p) && p <= 500;
}

bool InkPressureReading::isAboveWorkingLimit() const { return percent() > 100; }

void InkPressureExcursion::reset() {
  if (_peak || _written) ++_generation;
  _peak.reset();
  _written = false;
}

void InkPressureExcursion::raise(Time now, shared_kernel::DateTime wallNow, double percent) {
  _peak = percent;
  _peakTime = wallNow;
  _lastRise = now;
}

InkPressureAction InkPressureExcursion::observe(Time now, shared_kernel::DateTime wallNow, bool powerPlaneActive,
                                                const InkPressureReading& reading) {
  if (!powerPlaneActive || !reading.isPlausible()) {
    reset();
    return InkPressureAction::none;
  }
  const double percent = reading.percent();
  if (reading.isAboveWorkingLimit()) {
    if (!_peak) {
      ++_generation;
      raise(now, wallNow, percent);
      return InkPressureAction::none;
    }
    if (percent > *_peak) {
      raise(now, wallNow, percent);
      return _written ? InkPressureAction::revise : InkPressureAction::none;
    }
    return !_written && now - _lastRise > kHold ? InkPressureAction::write : InkPressureAction::none;
  }
  // Back at or below the limit: a spell not yet written is written now,
  // with its peak (kept until the write is done).
  const bool unwritten = _peak && !_written;
  if (!unwritten) {
    reset();
    return InkPressureAction::none;
  }
  _written = false;
  return InkPressureAction::write;
}

}  // namespace app_settings
