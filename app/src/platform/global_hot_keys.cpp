#include "platform/global_hot_keys.h"

#include <cstdlib>
#include <map>
#include <utility>

#include <QAbstractNativeEventFilter>
#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include "foundation/logger.h"

namespace platform {
namespace {

constexpr uint16_t kModifierMask = XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_4;
// Caps Lock and Num Lock (Mod2 on common layouts) must not stop a hot key.
constexpr uint16_t kIgnoredModifiers[] = {0, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2, XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2};

std::optional<xcb_keysym_t> keysymOf(Qt::Key key) {
  if (key >= Qt::Key_A && key <= Qt::Key_Z) return static_cast<xcb_keysym_t>('a' + (key - Qt::Key_A));
  if (key >= Qt::Key_0 && key <= Qt::Key_9) return static_cast<xcb_keysym_t>('0' + (key - Qt::Key_0));
  if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return static_cast<xcb_keysym_t>(0xffbe + (key - Qt::Key_F1));
  switch (key) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return 0xff09;
    case Qt::Key_Space: return 0x20;
    case Qt::Key_Return: return 0xff0d;
    case Qt::Key_Enter: return 0xff8d;
    case Qt::Key_Escape: return 0xff1b;
    case Qt::Key_Insert: return 0xff63;
    case Qt::Key_Delete: return 0xffff;
    case Qt::Key_Home: return 0xff50;
    case Qt::Key_End: return 0xff57;
    case Qt::Key_PageUp: return 0xff55;
    case Qt::Key_PageDown: return 0xff56;
    case Qt::Key_Left: return 0xff51;
    case Qt::Key_Up: return 0xff52;
    case Qt::Key_Right: return 0xff53;
    case Qt::Key_Down: return 0xff54;
    default: return std::nullopt;
  }
}

uint16_t modifiersOf(Qt::KeyboardModifiers mods) {
  uint16_t out = 0;
  if (mods & Qt::ShiftModifier) out |= XCB_MOD_MASK_SHIFT;
  if (mods & Qt::ControlModifier) out |= XCB_MOD_MASK_CONTROL;
  if (mods & Qt::AltModifier) out |= XCB_MOD_MASK_1;
  if (mods & Qt::MetaModifier) out |= XCB_MOD_MASK_4;
  return out;
}

}  // namespace

struct X11GlobalHotKeys::Impl : public QAbstractNativeEventFilter {
  struct Grab {
    xcb_keycode_t keycode;
    uint16_t modifiers;
    QKeyCombination keys;
    std::function<void()> onPress;
  };

  X11GlobalHotKeys* owner;
  xcb_connection_t* connection = nullptr;
  xcb_window_t root = 0;
  xcb_key_symbols_t* symbols = nullptr;
  std::vector<Grab> grabs;

  explicit Impl(X11GlobalHotKeys* o) : owner(o) {
    if (auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr) {
      connection = x11->connection();
    }
    if (!connection) return;
    const xcb_setup_t* setup = xcb_get_setup(connection);
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(setup);
    if (it.rem == 0) {
      connection = nullptr;
      return;
    }
    root = it.data->root;
    symbols = xcb_key_symbols_alloc(connection);
    qGuiApp->installNativeEventFilter(this);
  }

  ~Impl() override {
    if (!connection) return;
    // The connection belongs to the application object: without it, it is gone.
    if (qGuiApp) {
      ungrabAll();
      qGuiApp->removeNativeEventFilter(this);
    }
    if (symbols) xcb_key_symbols_free(symbols);
  }

  void ungrab(const Grab& grab) {
    for (uint16_t extra : kIgnoredModifiers) {
      xcb_ungrab_key(connection, grab.keycode, root, grab.modifiers | extra);
    }
  }

  void ungrabAll() {
    for (const auto& grab : grabs) ungrab(grab);
    grabs.clear();
    xcb_flush(connection);
  }

  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
    if (eventType != "xcb_generic_event_t") return false;
    auto* event = static_cast<xcb_generic_event_t*>(message);
    if ((event->response_type & ~0x80) != XCB_KEY_PRESS) return false;
    auto* press = reinterpret_cast<xcb_key_press_event_t*>(event);
    const uint16_t mods = press->state & kModifierMask;
    for (const auto& grab : grabs) {
      if (grab.keycode == press->detail && grab.modifiers == mods) {
        auto onPress = grab.onPress;
        auto keys = grab.keys;
        if (onPress) onPress();
        emit owner->pressed(keys);
        return true;
      }
    }
    return false;
  }
};

X11GlobalHotKeys::X11GlobalHotKeys() : _impl(std::make_unique<Impl>(this)) {}
X11GlobalHotKeys::~X11GlobalHotKeys() = default;

bool X11GlobalHotKeys::available() const { return _impl->connection != nullptr; }

bool X11GlobalHotKeys::registerHotKey(QKeyCombination keys, std::function<void()> onPress) {
  auto& impl = *_impl;
  if (!impl.connection) {
    foundation::logger().w("hot keys: no X11 display, " + QKeySequence(keys).toString().toStdString() +
                           " is not registered");
    return false;
  }
  auto keysym = keysymOf(keys.key());
  if (!keysym) return false;
  xcb_keycode_t* codes = xcb_key_symbols_get_keycode(impl.symbols, *keysym);
  if (!codes) return false;
  const xcb_keycode_t keycode = codes[0];
  std::free(codes);
  if (keycode == XCB_NO_SYMBOL) return false;
  const uint16_t modifiers = modifiersOf(keys.keyboardModifiers());
  unregisterHotKey(keys);

  bool refused = false;
  for (uint16_t extra : kIgnoredModifiers) {
    auto cookie = xcb_grab_key_checked(impl.connection, 1, impl.root, modifiers | extra, keycode,
                                       XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
    if (xcb_generic_error_t* error = xcb_request_check(impl.connection, cookie)) {
      refused = true;
      std::free(error);
    }
  }
  Impl::Grab grab{keycode, modifiers, keys, std::move(onPress)};
  if (refused) {
    impl.ungrab(grab);
    xcb_flush(impl.connection);
    foundation::logger().w("hot keys: " + QKeySequence(keys).toString().toStdString() +
                           " is taken by another program");
    return false;
  }
  impl.grabs.push_back(std::move(grab));
  xcb_flush(impl.connection);
  return true;
}

void X11GlobalHotKeys::unregisterHotKey(QKeyCombination keys) {
  auto& impl = *_impl;
  if (!impl.connection) return;
  for (auto it = impl.grabs.begin(); it != impl.grabs.end();) {
    if (it->keys == keys) {
      impl.ungrab(*it);
      it = impl.grabs.erase(it);
    } else {
      ++it;
    }
  }
  xcb_flush(impl.connection);
}

void X11GlobalHotKeys::unregisterAll() {
  if (_impl->connection) _impl->ungrabAll();
}

}  // namespace platform
