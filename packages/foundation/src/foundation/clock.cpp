#include "foundation/clock.h"

namespace foundation {

Clock& Clock::system() {
  static SystemClock clock;
  return clock;
}

}  // namespace foundation
