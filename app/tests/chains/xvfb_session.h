/*
 * Opens a second X connection with a small window of its own and moves the keyboard focus there,
 * so that key presses go to a client other than the program under test. The display comes from the
 * DISPLAY variable, and focus() is called once the window is up.
 */
#pragma once

// A window of another X client that takes the keyboard focus, on the
// test's own X server.

#include <memory>
#include <optional>
#include <string>

#include <xcb/xcb.h>

#include "testing/xvfb_session.h"

namespace chain_tests {

using testing_support::XvfbSession;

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
    // The window must be mapped before focus() runs, as X refuses the focus to a window that is
    // not viewable.
    xcb_aux_sync();
  }
  ~ForeignFocusedWindow() {
    if (_connection) xcb_disconnect(_connection);
  }

  bool focus() {
    if (!_connection || xcb_connection_has_error(_connection)) return false;
    xcb_set_input_focus(_connection, XCB_INPUT_FOCUS_POINTER_ROOT, _window, XCB_CURRENT_TIME);
    xcb_aux_sync();
    // Setting the focus brings no reply, so the server is asked who holds it now.
    auto cookie = xcb_get_input_focus(_connection);
    xcb_get_input_focus_reply_t* reply = xcb_get_input_focus_reply(_connection, cookie, nullptr);
    const bool focused = reply && reply->focus == _window;
    free(reply);
    return focused;
  }

 private:
  void xcb_aux_sync() {
    // Waiting for any reply makes the server work through the requests sent before it.
    free(xcb_get_input_focus_reply(_connection, xcb_get_input_focus(_connection), nullptr));
  }

  xcb_connection_t* _connection = nullptr;
  xcb_window_t _window = 0;
};

}  // namespace chain_tests
