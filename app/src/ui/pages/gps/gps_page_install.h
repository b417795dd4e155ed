#pragma once

#include <functional>

#include <qcoro/qcorotask.h>

#include "program/program.h"

class QWidget;

namespace ui {

class GpsProvideScope;

// Provided by the feature that owns the mirror set-up dialog: opens it over
// `parent` and ends when it closes, true when the set-up succeeded and the
// dialog was closed after it.
struct GpsMirrorSetupLauncher {
  std::function<QCoro::Task<bool>(QWidget* parent)> open;
};

// Provided by the feature that owns the map engine: the current-position
// map of a GPS page.
struct CurrentPositionMapFactory {
  std::function<QWidget*(GpsProvideScope& scope, QWidget* parent)> make;
};

// The GPS settings page ("/gps", also the settings page's GPS tab "gps"),
// the fix and parser indicators in the app bar ("gpsIndicators"), and the GPS texts refilled after
// every language switch ("gpsPages").
void installGpsPage(program::Program& program);

}  // namespace ui
