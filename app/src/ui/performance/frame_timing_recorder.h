#pragma once

#include <functional>
#include <vector>

#include <QObject>
#include <QPointer>

#include "services/performance/performance_log.h"

class QWidget;

namespace ui {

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
  using Sink = std::function<void(const std::vector<services::FrameTiming>&)>;
  FrameTimingRecorder(QWidget* window, Sink sink, QObject* parent = nullptr);
  ~FrameTimingRecorder() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QPointer<QWidget> _window;
  Sink _sink;
  QEvent* _redelivering = nullptr;
  services::Micros _pendingBuild{0};
  int _buildDepth = 0;
};

// Starts `log` over the program's main window and its lightweight mode (a
// line at each switch of the mode).
void startPerformanceLog(services::PerformanceLog& log, QWidget* window);

}  // namespace ui
