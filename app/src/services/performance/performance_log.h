#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QObject>
#include <QPointer>

#include "foundation/clock.h"
#include "foundation/logger.h"
#include "foundation/timer.h"

class QWidget;

namespace performance {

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

// Measures the frames drawn in one top-level window with an application
// event filter, and hands each drawn frame on:
// - build: handling of layout requests and polishing of the window's
//   widgets since the previous frame;
// - raster: handling of the window's update request (painting every dirty
//   widget and flushing the result to the screen), less any layout or
//   polishing done inside it, which counts as build.
// A frame ends with each update request of the window.
class FrameTimingRecorder : public QObject {
  Q_OBJECT

 public:
  using Sink = std::function<void(const std::vector<FrameTiming>&)>;
  FrameTimingRecorder(QWidget* window, Sink sink, QObject* parent = nullptr);
  ~FrameTimingRecorder() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QPointer<QWidget> _window;
  Sink _sink;
  QEvent* _redelivering = nullptr;
  Micros _pendingBuild{0};
  int _buildDepth = 0;
};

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

  static PerformanceLog& instance();

  // Starts measuring `window` (none: only the timer and the lightweight
  // switch) and writing; `lightweight` reads the mode. Does nothing when
  // already started.
  void start(QWidget* window, std::function<bool()> lightweight);
  // Start-up's call: the main window, and the program's lightweight mode
  // (a line at each switch).
  void start(QWidget* window);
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
  std::unique_ptr<FrameTimingRecorder> _recorder;
  PerformanceWindow _window;
  std::optional<Micros> _cpuStart;
  std::chrono::steady_clock::duration _wallStart{};
  bool _lightweightAtStart = false;
};

}  // namespace performance
