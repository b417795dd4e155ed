#pragma once

// An X server of the test's own (Xvfb on a display it picks itself), and a
// window of another X client that takes the keyboard focus.

#include <memory>
#include <optional>
#include <string>

#include <QProcess>
#include <QStandardPaths>
#include <xcb/xcb.h>

namespace chain_tests {

class XvfbSession {
 public:
  // None when there is no Xvfb binary or it does not start.
  static std::unique_ptr<XvfbSession> start() {
    const QString binary = QStandardPaths::findExecutable("Xvfb");
    if (binary.isEmpty()) return nullptr;
    auto session = std::unique_ptr<XvfbSession>(new XvfbSession);
    // -displayfd: the server picks a free display and writes its number.
    session->_process.start(binary, {"-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp"});
    if (!session->_process.waitForStarted(5000)) return nullptr;
    QByteArray out;
    while (!out.contains('\n') && session->_process.waitForReadyRead(10000)) out += session->_process.readAllStandardOutput();
    bool ok = false;
    const int display = out.trimmed().toInt(&ok);
    if (!ok) return nullptr;
    session->_display = ":" + std::to_string(display);
    return session;
  }

  ~XvfbSession() {
    _process.terminate();
    if (!_process.waitForFinished(5000)) _process.kill();
    _process.waitForFinished(2000);
  }

  const std::string& display() const { return _display; }

 private:
  XvfbSession() = default;
  QProcess _process;
  std::string _display;
};

// A mapped window of a separate X client with the input focus.
class ForeignFocusedWindow {
 public:
  ForeignFocusedWindow() {
    _connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(_connection)) return;
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(_connection)).data;
    _window = xcb_generate_id(_connection);
    const std::uint32_t events = XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_KEY_RELEASE;
    xcb_create_window(_connection, XCB_COPY_FROM_PARENT, _window, screen->root, 10, 10, 300, 200, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_EVENT_MASK, &events);
    xcb_map_window(_connection, _window);
    xcb_aux_sync();
  }
  ~ForeignFocusedWindow() {
    if (_connection) xcb_disconnect(_connection);
  }

  bool focus() {
    if (!_connection || xcb_connection_has_error(_connection)) return false;
    xcb_set_input_focus(_connection, XCB_INPUT_FOCUS_POINTER_ROOT, _window, XCB_CURRENT_TIME);
    xcb_aux_sync();
    auto cookie = xcb_get_input_focus(_connection);
    xcb_get_input_focus_reply_t* reply = xcb_get_input_focus_reply(_connection, cookie, nullptr);
    const bool focused = reply && reply->focus == _window;
    free(reply);
    return focused;
  }

 private:
  void xcb_aux_sync() {
    free(xcb_get_input_focus_reply(_connection, xcb_get_input_focus(_connection), nullptr));
  }

  xcb_connection_t* _connection = nullptr;
  xcb_window_t _window = 0;
};

}  // namespace chain_tests
