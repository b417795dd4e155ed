/*
 * Runs a handler when its key is pressed, by one of two routes that create() chooses between: key
 * grabs on the X server, or an event filter on the application. On X11, registering a key grabs it
 * on the root window and stores it in `grabs`; native events then pass through Impl to
 * handleNativeEvent, which looks the key up there. The fallback matches Qt key events against its
 * own list. On both routes the first matching entry wins, and a handler must not change the
 * registrations, since it runs while they are being walked.
 */
#include "platform/global_hot_keys.h"

#include <QAbstractNativeEventFilter>
#include <QGuiApplication>
#include <QKeyEvent>
#include <X11/keysym.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

namespace platform {

namespace {

// Keys are compared without the Keypad flag; Shift+Tab arrives as Backtab.
bool sameKey(const HotKey& key, int pressedKey, int pressedModifiers) {
  const int mask = Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
  int wanted = key.key;
  // Only a Tab registered with Shift is looked for as Backtab; the Shift bit must still match
  // below.
  if (wanted == Qt::Key_Tab && (key.modifiers & Qt::ShiftModifier) && pressedKey == Qt::Key_Backtab)
    wanted = Qt::Key_Backtab;
  return pressedKey == wanted && (pressedModifiers & mask) == (key.modifiers & mask);
}

}  // namespace

std::unique_ptr<GlobalHotKeys> GlobalHotKeys::create(foundation::Logger& log) {
  if (auto x11 = X11HotKeys::forApplication(log)) return x11;
  log.w("Hot keys: no X server to grab keys on; the print keys work only while the window has the focus");
  return std::make_unique<ApplicationHotKeys>();
}

// ---------------------------------------------------------------- application keys

ApplicationHotKeys::ApplicationHotKeys(QObject* parent) : GlobalHotKeys(parent) {
  // Filtering on the application object shows this filter the events of every object in the main
  // thread, so no window has to be hooked up by itself.
  if (QCoreApplication::instance()) QCoreApplication::instance()->installEventFilter(this);
}

ApplicationHotKeys::~ApplicationHotKeys() {
  if (QCoreApplication::instance()) QCoreApplication::instance()->removeEventFilter(this);
}

void ApplicationHotKeys::registerHotKey(const HotKey& hotKey, std::function<void()> onKeyDown) {
  _keys.push_back({hotKey, std::move(onKeyDown)});
}

bool ApplicationHotKeys::eventFilter(QObject* watched, QEvent* event) {
  // Each press reaches the filter once per receiver on its way up; only the
  // window's own delivery counts.
  if (event->type() != QEvent::KeyPress || !watched->isWindowType()) return false;
  const auto* key = static_cast<QKeyEvent*>(event);
  // A held key runs its handler once, on the first press.
  if (key->isAutoRepeat()) return false;
  for (const auto& entry : _keys) {
    if (sameKey(entry.key, key->key(), static_cast<int>(key->modifiers()))) {
      entry.onKeyDown();
      // Consumes the press, so the focused widget does not act on it as well.
      return true;
    }
  }
  return false;
}

// ---------------------------------------------------------------- X11

struct X11HotKeys::Impl : public QAbstractNativeEventFilter {
  // A key the server has granted, with the key code and modifiers needed to match its events and
  // to release it. `modifiers` holds no lock bits.
  struct Grab {
    HotKey key;
    xcb_keycode_t keycode = 0;
    std::uint16_t modifiers = 0;
    std::function<void()> onKeyDown;
  };

  xcb_connection_t* connection = nullptr;
  xcb_window_t root = 0;
  xcb_key_symbols_t* symbols = nullptr;
  // Stays at Mod2 when findNumLock() finds no mapping.
  std::uint16_t numLock = XCB_MOD_MASK_2;
  std::vector<Grab> grabs;
  X11HotKeys* owner = nullptr;
  foundation::Logger* log = nullptr;

  ~Impl() override {
    if (symbols) xcb_key_symbols_free(symbols);
  }

  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
    if (eventType != "xcb_generic_event_t") return false;
    return owner->handleNativeEvent(message);
  }

  // X matches a grab's modifiers exactly, so each key is grabbed once per lock state. With NumLock
  // on Mod2 (0x10) and CapsLock at 0x02, Ctrl (0x04) is grabbed as 0x04, 0x14, 0x06 and 0x16.
  // Grabbing and releasing must use the same list.
  std::vector<std::uint16_t> lockVariants() const {
    return {0, numLock, XCB_MOD_MASK_LOCK, static_cast<std::uint16_t>(numLock | XCB_MOD_MASK_LOCK)};
  }

  // The modifier bit NumLock is mapped to (Mod2 on nearly every keyboard).
  void findNumLock() {
    xcb_keycode_t* numLockCodes = xcb_key_symbols_get_keycode(symbols, XK_Num_Lock);
    if (!numLockCodes) return;
    auto cookie = xcb_get_modifier_mapping(connection);
    xcb_get_modifier_mapping_reply_t* reply = xcb_get_modifier_mapping_reply(connection, cookie, nullptr);
    if (reply) {
      const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(reply);
      const int perModifier = reply->keycodes_per_modifier;
      for (int mod = 0; mod < 8; ++mod) {
        for (int i = 0; i < perModifier; ++i) {
          // The table has eight rows of `perModifier` codes, one row per modifier bit, and 0 marks
          // an empty slot. With four codes per row, a NumLock code at index 17 is in row 4, which
          // gives 1 << 4 = 0x10, Mod2.
          const xcb_keycode_t code = codes[mod * perModifier + i];
          for (const xcb_keycode_t* n = numLockCodes; code && *n != XCB_NO_SYMBOL; ++n) {
            if (*n == code) numLock = static_cast<std::uint16_t>(1u << mod);
          }
        }
      }
      free(reply);
    }
    free(numLockCodes);
  }
};

std::unique_ptr<X11HotKeys> X11HotKeys::forApplication(foundation::Logger& log) {
  auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  if (!app) return nullptr;
  auto* x11 = app->nativeInterface<QNativeInterface::QX11Application>();
  if (!x11 || !x11->connection()) return nullptr;
  auto impl = std::make_unique<Impl>();
  impl->connection = x11->connection();
  impl->root = xcb_setup_roots_iterator(xcb_get_setup(impl->connection)).data->root;
  impl->symbols = xcb_key_symbols_alloc(impl->connection);
  impl->log = &log;
  // Needs the connection and the symbol table set above, and must run before the first grab, which
  // uses `numLock`.
  impl->findNumLock();
  auto keys = std::unique_ptr<X11HotKeys>(new X11HotKeys(std::move(impl)));
  // Installed only after the constructor has set `owner`, which the filter calls through.
  app->installNativeEventFilter(keys->_impl.get());
  return keys;
}

X11HotKeys::X11HotKeys(std::unique_ptr<Impl> impl) : _impl(std::move(impl)) { _impl->owner = this; }

X11HotKeys::~X11HotKeys() {
  // The filter goes first, so no native event is looked up while the grabs are being released.
  if (QCoreApplication::instance()) QCoreApplication::instance()->removeNativeEventFilter(_impl.get());
  unregisterAll();
}

void X11HotKeys::registerHotKey(const HotKey& hotKey, std::function<void()> onKeyDown) {
  // Qt's codes for printable Latin-1 keys equal the X keysyms (Key_A and XK_A are both 0x41), but
  // Tab's do not, so it is mapped by hand.
  const xcb_keysym_t keysym = hotKey.key == Qt::Key_Tab ? XK_Tab : static_cast<xcb_keysym_t>(hotKey.key);
  xcb_keycode_t* codes = xcb_key_symbols_get_keycode(_impl->symbols, keysym);
  if (!codes || *codes == XCB_NO_SYMBOL) {
    free(codes);
    throw HotKeyError("Hot keys: no key code for " + hotKey.identifier);
  }
  const xcb_keycode_t keycode = codes[0];
  free(codes);

  std::uint16_t modifiers = 0;
  if (hotKey.modifiers & Qt::ControlModifier) modifiers |= XCB_MOD_MASK_CONTROL;
  if (hotKey.modifiers & Qt::ShiftModifier) modifiers |= XCB_MOD_MASK_SHIFT;
  if (hotKey.modifiers & Qt::AltModifier) modifiers |= XCB_MOD_MASK_1;
  if (hotKey.modifiers & Qt::MetaModifier) modifiers |= XCB_MOD_MASK_4;

  std::vector<xcb_void_cookie_t> cookies;
  for (const std::uint16_t lock : _impl->lockVariants()) {
    // The checked form keeps a refusal for xcb_request_check() below, instead of sending it to the
    // event queue. All requests go out before the first answer is awaited.
    cookies.push_back(xcb_grab_key_checked(_impl->connection, 1, _impl->root, modifiers | lock, keycode,
                                           XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
  }
  bool refused = false;
  // Goes on after a refusal, so every error reply is fetched and freed.
  for (const auto& cookie : cookies) {
    if (xcb_generic_error_t* error = xcb_request_check(_impl->connection, cookie)) {
      refused = true;
      free(error);
    }
  }
  if (refused) {
    // One refused variant fails the whole key. The others may have been granted, so all are
    // released; releasing one that is not held has no effect.
    for (const std::uint16_t lock : _impl->lockVariants())
      xcb_ungrab_key(_impl->connection, keycode, _impl->root, modifiers | lock);
    xcb_flush(_impl->connection);
    // Emitted before the throw, which leaves the method.
    emit keyTaken(QString::fromStdString(hotKey.identifier));
    throw HotKeyError("Hot keys: " + hotKey.identifier + " is taken by another program");
  }
  xcb_flush(_impl->connection);
  _impl->grabs.push_back({hotKey, keycode, modifiers, std::move(onKeyDown)});
}

void X11HotKeys::unregisterAll() {
  for (const auto& grab : _impl->grabs) {
    for (const std::uint16_t lock : _impl->lockVariants())
      xcb_ungrab_key(_impl->connection, grab.keycode, _impl->root, grab.modifiers | lock);
  }
  if (!_impl->grabs.empty()) xcb_flush(_impl->connection);
  _impl->grabs.clear();
}

bool X11HotKeys::handleNativeEvent(void* message) {
  const auto* event = static_cast<const xcb_generic_event_t*>(message);
  // The top bit only marks events sent by another client, so it is masked off before the type is
  // compared.
  const std::uint8_t type = event->response_type & ~0x80;
  if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE) return false;
  // Press and release events share one layout, so this cast fits both.
  const auto* key = static_cast<const xcb_key_press_event_t*>(message);
  // Drops lock and mouse button bits, which the stored modifiers lack: Ctrl with NumLock arrives
  // as 0x14 and is compared as 0x04.
  const std::uint16_t relevant = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_1 | XCB_MOD_MASK_4;
  const std::uint16_t state = key->state & relevant;
  for (const auto& grab : _impl->grabs) {
    if (grab.keycode != key->detail || grab.modifiers != state) continue;
    if (type == XCB_KEY_PRESS) grab.onKeyDown();
    // The release is consumed too, though only the press runs the handler.
    return true;
  }
  return false;
}

}  // namespace platform
