#pragma once

#include <chrono>

#include "shared_kernel/date_time.h"

namespace foundation {

// Source of the current time. Code that waits, stamps or compares times takes
// a Clock so tests can move time instead of sleeping.
class Clock {
 public:
  virtual ~Clock() = default;

  // Wall-clock time as a UTC value.
  virtual shared_kernel::DateTime nowUtc() const = 0;
  // Wall-clock time as a local value.
  virtual shared_kernel::DateTime nowLocal() const { return nowUtc().toLocal(); }
  // A clock that never jumps (unaffected by the wall clock being set).
  virtual std::chrono::steady_clock::duration monotonic() const = 0;

  // The process-wide real clock.
  static Clock& system();
};

class SystemClock final : public Clock {
 public:
  shared_kernel::DateTime nowUtc() const override { return shared_kernel::DateTime::nowUtc(); }
  std::chrono::steady_clock::duration monotonic() const override {
    return std::chrono::steady_clock::now().time_since_epoch();
  }
};

}  // namespace foundation
