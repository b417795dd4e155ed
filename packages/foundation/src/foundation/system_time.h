#pragma once

#include "foundation/clock.h"
#include "foundation/timer.h"

namespace foundation {

// For a harness that runs the whole program on simulated time: from the
// call on, Clock::system() gives `clock` and TimerFactory::system() gives
// `timers` (nullptr: the real ones again), so every part built with the
// defaults reads that clock and waits on those timers. Set them before the
// parts are built; both must outlive the parts and their timers.
void replaceSystemClock(Clock* clock);
void replaceSystemTimers(TimerFactory* timers);

}  // namespace foundation
