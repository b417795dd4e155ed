/*
 * Chooses the clock the process runs on: a replacement held in an atomic pointer when one is set,
 * otherwise a single static SystemClock. The pointer is not owned, so a replacement must outlive
 * its use; storing null brings the real clock back.
 */
#include "foundation/clock.h"
#include "foundation/system_time.h"

#include <atomic>

namespace foundation {
namespace {

std::atomic<Clock*> replacement{nullptr};

}  // namespace

Clock& Clock::system() {
  if (Clock* clock = replacement.load(std::memory_order_acquire)) return *clock;
  static SystemClock clock;
  return clock;
}

void replaceSystemClock(Clock* clock) { replacement.store(clock, std::memory_order_release); }

}  // namespace foundation
