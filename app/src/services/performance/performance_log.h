#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QObject>

#include "foundation/clock.h"
#include "foundation/logger.h"
#include "foundation/timer.h"

namespace services {

using Micros = std::chrono::microseconds;

// The time one drawn frame spent building (laying out and polishing
// widgets) and rastering (painting and flushing to the screen).
struct FrameTiming {
  Micros build{0};
  Micros raster{0};
};

// The frames of one window of time.
struct PerformanceWindow {
  std::int64_t frames = 0;
  Micros totalBuild{0};
  Micros totalRaster{0};
  Micros longestBuild{0};
  Micros longestRaster{0};

  void add(Micros build, Micros raster);
  void addAll(const std::vector<FrameTiming>& timings);
  void clear() { *this = PerformanceWindow(); }
};

// "59.8 frames/s, build 1.2 ms (max 4.5), raster 2.3 ms (max 8.1), cpu 12.5%
// of a core, 1.6% of 8": the window over `elapsed`, with the processor use
// when `cpuUsed` is known (and the share of all `processors` when not 0).
std::string describe(const PerformanceWindow& window, Micros elapsed, std::optional<Micros> cpuUsed,
                     unsigned processors);

// The processor time the process has used so far (user plus system); none
// when it cannot be read.
std::optional<Micros> processCpuTime();
// The processors of the computer; 0 when unknown.
unsigned processorCount();

struct PerformanceLogOptions {
  // The process's processor time so far; none when it cannot be read.
  std::function<std::optional<Micros>()> cpuTime = processCpuTime;
  unsigned processors = processorCount();
};

// Writes one line a minute, and at each switch of lightweight mode, with
// the frame rate, the average and longest build and raster times, and the
// processor use of the window: "performance: <description>, lightweight
// on|off" (the lightweight value at the window's start).
class PerformanceLog : public QObject {
  Q_OBJECT

 public:
  using Options = PerformanceLogOptions;

  PerformanceLog(foundation::Logger& log = foundation::logger(), foundation::Clock& clock = foundation::Clock::system(),
                 foundation::TimerFactory& timers = foundation::TimerFactory::system(), Options options = Options(),
                 QObject* parent = nullptr);
  ~PerformanceLog() override;

  // Starts writing; `lightweight` reads the mode. The frames come through
  // addFrames (the user interface measures its window and hands them on;
  // the log keeps the measuring object, `frameSource`, while it runs). Does
  // nothing when already started.
  void start(std::unique_ptr<QObject> frameSource, std::function<bool()> lightweight);
  bool started() const { return _timer != nullptr; }

  // Lightweight mode was switched: writes the window so far, then begins a
  // new one with the new value.
  void lightweightChanged();

  void addFrames(const std::vector<FrameTiming>& timings) { _window.addAll(timings); }
  const PerformanceWindow& window() const { return _window; }

 private:
  void beginWindow();
  void write();

  foundation::Logger& _log;
  foundation::Clock& _clock;
  foundation::TimerFactory& _timers;
  Options _options;
  std::function<bool()> _lightweight;
  std::unique_ptr<foundation::Timer> _timer;
  std::unique_ptr<QObject> _frameSource;
  PerformanceWindow _window;
  std::optional<Micros> _cpuStart;
  std::chrono::steady_clock::duration _wallStart{};
  bool _lightweightAtStart = false;
};

}  // namespace services
