/*
 * Times events by delivering them itself from inside the application's event filter and then
 * swallowing the originals. Build time piles up in _pendingBuild until the window's next update
 * request, which reports it with the raster time and resets it.
 */
#include "ui/performance/frame_timing_recorder.h"

#include <chrono>
#include <utility>

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

#include "services/preferences/lightweight_mode.h"

namespace ui {

FrameTimingRecorder::FrameTimingRecorder(QWidget* window, Sink sink, QObject* parent)
    : QObject(parent), _window(window), _sink(std::move(sink)) {
  if (QCoreApplication::instance()) QCoreApplication::instance()->installEventFilter(this);
}

FrameTimingRecorder::~FrameTimingRecorder() {
  if (QCoreApplication::instance()) QCoreApplication::instance()->removeEventFilter(this);
}

bool FrameTimingRecorder::eventFilter(QObject* watched, QEvent* event) {
  // sendEvent() below runs through this filter again. Letting the event in hand pass is what stops
  // endless recursion.
  if (event == _redelivering || !_window || !watched->isWidgetType()) return false;
  const auto type = event->type();
  const bool build = type == QEvent::LayoutRequest || type == QEvent::Polish || type == QEvent::PolishRequest;
  const bool frame = type == QEvent::UpdateRequest && watched == _window.data();
  if (!build && !frame) return false;
  auto* widget = static_cast<QWidget*>(watched);
  if (widget->window() != _window) return false;

  // Deliver the event here, timed, and stop the original delivery.
  const services::Micros buildBefore = _pendingBuild;
  if (build) ++_buildDepth;
  // Handling one event can send another that is timed too, so the outer event is remembered and
  // put back afterwards.
  QEvent* outer = std::exchange(_redelivering, event);
  const auto start = std::chrono::steady_clock::now();
  QCoreApplication::sendEvent(watched, event);
  const auto spent = std::chrono::duration_cast<services::Micros>(std::chrono::steady_clock::now() - start);
  _redelivering = outer;
  if (build) {
    --_buildDepth;
    // Only the outermost build event adds its time, since that already contains the nested ones:
    // with 1 ms pending, a 5 ms layout holding a 2 ms polish gives 6 ms, not 8.
    if (_buildDepth == 0) _pendingBuild = buildBefore + spent;
    return true;
  }
  // With 3 ms pending, a 10 ms update that includes 2 ms of layout reports 5 ms of build and 8 ms
  // of raster.
  const services::Micros buildInside = _pendingBuild - buildBefore;
  const services::FrameTiming timing{_pendingBuild, spent - buildInside};
  _pendingBuild = services::Micros(0);
  if (_sink) _sink({timing});
  return true;
}

void startPerformanceLog(services::PerformanceLog& log, QWidget* window) {
  // A second call leaves the running log alone and adds no second connection.
  if (log.started()) return;
  std::unique_ptr<QObject> recorder;
  if (window) {
    recorder = std::make_unique<FrameTimingRecorder>(
        window, [&log](const std::vector<services::FrameTiming>& timings) { log.addFrames(timings); });
  }
  log.start(std::move(recorder), [] { return services::LightweightMode::on(); });
  QObject::connect(&services::LightweightMode::notifier(), &services::LightweightMode::changed, &log,
                   &services::PerformanceLog::lightweightChanged);
}

}  // namespace ui
