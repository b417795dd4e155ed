/*
 * Sums up frame timings over a window of time and turns the sums, with the wall and processor time
 * used, into a line of the log. Frames gather in the window until write describes it and calls
 * beginWindow, which clears the sums and takes new starting values. The timer set up by start
 * calls write regularly, and a mode switch calls it in between. Processor figures are left out
 * when a reading is missing at either end of the window.
 */
#include "services/performance/performance_log.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>


namespace services {

void PerformanceWindow::add(Micros build, Micros raster) {
  ++frames;
  totalBuild += build;
  totalRaster += raster;
  longestBuild = std::max(longestBuild, build);
  longestRaster = std::max(longestRaster, raster);
}

void PerformanceWindow::addAll(const std::vector<FrameTiming>& timings) {
  for (const auto& timing : timings) add(timing.build, timing.raster);
}

namespace {

std::string oneDecimal(double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.1f", value);
  return buffer;
}

std::string phase(const char* name, std::int64_t frames, Micros total, Micros longest) {
  // Without frames the average is a dash, which also avoids a division by zero. The division is in
  // whole microseconds: 10000 over 3 frames gives 3333, shown as 3.3 ms.
  const std::string average =
      frames == 0 ? std::string("-") : oneDecimal(static_cast<double>(total.count() / frames) / 1000.0);
  return std::string(name) + " " + average + " ms (max " + oneDecimal(static_cast<double>(longest.count()) / 1000.0) +
         ")";
}

}  // namespace

std::string describe(const PerformanceWindow& window, Micros elapsed, std::optional<Micros> cpuUsed,
                     unsigned processors) {
  // Taking at least 1 microsecond keeps the divisions here and below from dividing by zero. 3588
  // frames in 60 s give 59.8 frames/s.
  const double seconds = static_cast<double>(std::max<std::int64_t>(elapsed.count(), 1)) / 1e6;
  std::string text = oneDecimal(static_cast<double>(window.frames) / seconds) + " frames/s";
  text += ", " + phase("build", window.frames, window.totalBuild, window.longestBuild);
  text += ", " + phase("raster", window.frames, window.totalRaster, window.longestRaster);
  if (cpuUsed) {
    // 7.5 s of processor time in a window of 60 s is 12.5% of a core, and over 8 processors 1.6%.
    // The first figure can pass 100 when several threads run at once.
    const double x = static_cast<double>(cpuUsed->count()) /
                     static_cast<double>(std::max<std::int64_t>(elapsed.count(), 1)) * 100.0;
    text += ", cpu " + oneDecimal(x) + "% of a core";
    if (processors != 0) {
      text += ", " + oneDecimal(x / processors) + "% of " + std::to_string(processors);
    }
  }
  return text;
}

std::optional<Micros> processCpuTime() {
  rusage usage{};
  if (getrusage(RUSAGE_SELF, &usage) != 0) return std::nullopt;
  auto micros = [](const timeval& t) {
    // A timeval holds whole seconds and the remaining microseconds apart: 2 and 500000 make
    // 2500000.
    return static_cast<std::int64_t>(t.tv_sec) * 1000000 + static_cast<std::int64_t>(t.tv_usec);
  };
  return Micros(micros(usage.ru_utime) + micros(usage.ru_stime));
}

unsigned processorCount() {
  const long count = sysconf(_SC_NPROCESSORS_ONLN);
  // sysconf gives -1 on failure; as 0 it makes describe leave out the share of all processors.
  return count > 0 ? static_cast<unsigned>(count) : 0;
}

// ---------------------------------------------------------------- frames

// ---------------------------------------------------------------- log

PerformanceLog::PerformanceLog(foundation::Logger& log, foundation::Clock& clock, foundation::TimerFactory& timers,
                               Options options, QObject* parent)
    : QObject(parent), _log(log), _clock(clock), _timers(timers), _options(std::move(options)) {
  _wallStart = _clock.monotonic();
}

PerformanceLog::~PerformanceLog() = default;

void PerformanceLog::start(std::unique_ptr<QObject> frameSource, std::function<bool()> lightweight) {
  // The timer doubles as the mark of being started. On a second call the new frame source is
  // destroyed with the parameter and the first one stays.
  if (_timer) return;
  _lightweight = std::move(lightweight);
  _frameSource = std::move(frameSource);
  // Must come after _lightweight is set, since it reads the mode. It also drops frames added
  // before the start, so the first line covers only the time from here.
  beginWindow();
  _timer = _timers.createTimer(this);
  _timer->setSingleShot(false);
  connect(_timer.get(), &foundation::Timer::timeout, this, &PerformanceLog::write);
  _timer->start(std::chrono::seconds(60));
}

void PerformanceLog::lightweightChanged() {
  // The timer is not restarted: a switch 40 s into a window gives a line for those 40 s, and the
  // next tick one for the remaining 20 s.
  if (_timer) write();
}

void PerformanceLog::beginWindow() {
  _window.clear();
  _cpuStart = _options.cpuTime ? _options.cpuTime() : std::nullopt;
  _wallStart = _clock.monotonic();
  _lightweightAtStart = _lightweight ? _lightweight() : false;
}

void PerformanceLog::write() {
  const auto cpuNow = _options.cpuTime ? _options.cpuTime() : std::nullopt;
  const auto elapsed = std::chrono::duration_cast<Micros>(_clock.monotonic() - _wallStart);
  std::optional<Micros> used;
  if (cpuNow && _cpuStart) used = *cpuNow - *_cpuStart;
  // The mode comes from the window's start because, at a switch, the current value already belongs
  // to the next window.
  _log.i("performance: " + describe(_window, elapsed, used, _options.processors) + ", lightweight " +
         (_lightweightAtStart ? "on" : "off"));
  // Reads the clocks afresh, so the time spent composing and logging the line counts in neither
  // window.
  beginWindow();
}

}  // namespace services
