#pragma once

#include <optional>
#include <string>
#include <vector>

#include <QRectF>
#include <QSize>
#include <qcoro/qcorotask.h>

#include "platform/window_service.h"
#include "program/program.h"
#include "startup/main_window.h"

namespace startup {

// The window's size when no bounds are saved and the screen is not known,
// and its minimum size. With a known screen and nothing saved the window
// takes the screen's whole available area: the cab computer's screen is
// there for this program.
inline constexpr QSize kDefaultWindowSize{1045, 640};
inline constexpr QSize kMinimumWindowSize{900, 600};

// Prepares and shows the main window: the saved size (else the screen's
// available area, 1045 × 640 without a known screen),
// centred exactly when nothing was saved, in the task bar with a normal
// title bar; then, without waiting: minimum size 900 × 600, shown, moved to
// the saved left and top when saved, focused. The window fits the screen's
// available area: it shrinks to it, a saved position is moved inside it, and
// the minimum yields to a smaller screen.
QCoro::Task<> prepareMainWindow(platform::WindowService& window, std::optional<QRectF> saved);

// The first steps: logging, the toolkit (with the theme, built again at each
// switch of lightweight mode), the toolkit's and the asynchronous error
// hooks, and a look at the home folder: preferences that cannot be saved
// are told on screen (services::FailureNotices).
void installToolkit(program::Program& program);

// The window's steps: hot keys unregistered, the window service, the saved
// normal bounds and the prepared window. Needs the program's MainWindow,
// platform::WindowService, platform::ServiceRegistry and preferences; gives
// the chains the window as a platform::DesktopWindow.
void installWindow(program::Program& program);

// A user interface of the plain first page only, which saves the normal
// bounds after every move and resize (for a program without the router's
// pages).
void installPlaceholderUi(program::Program& program);

// Runs the start-up sequence (the program's: `program.startup().steps()`);
// a failed awaited step puts a plain error page up in `window` that names
// the step and the error.
QCoro::Task<> runStartup(std::vector<program::Step> steps, MainWindow* window);

}  // namespace startup
