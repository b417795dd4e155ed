/*
 * Tracks one spell above the working limit. An observation opens the spell, raises its peak and
 * asks for a write, and asks again at later readings until the caller marks it written; the next
 * reading at or below the limit then resets it.
 */
#include "settings/ink_pressure.h"

namespace app_settings {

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
    // A peak set at 10 s is still on hold at 70 s, because the wait must exceed kHold; a later
    // reading asks for the write.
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
