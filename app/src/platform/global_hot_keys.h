#pragma once

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <QObject>

#include "foundation/logger.h"

namespace platform {

// A hot key that could not be registered (taken by another program, no
// key code for it, no display).
class HotKeyError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One key with its modifiers (Qt::Key and Qt::KeyboardModifiers values).
struct HotKey {
  std::string identifier;
  int key = 0;
  int modifiers = 0;
};

// System-wide hot keys: a registered key's handler runs on its key press
// (not on its release) whichever program has the keyboard focus.
class GlobalHotKeys : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;
  ~GlobalHotKeys() override = default;

  // Throws HotKeyError when the key cannot be registered.
  virtual void registerHotKey(const HotKey& hotKey, std::function<void()> onKeyDown) = 0;
  virtual void unregisterAll() = 0;
  // True when keys reach the program also while another one has the focus.
  virtual bool isSystemWide() const = 0;

  // The X11 grab when the application runs on an X server, else keys of
  // the application only (the reason is logged).
  static std::unique_ptr<GlobalHotKeys> create(foundation::Logger& log = foundation::logger());

 signals:
  // A key could not be registered because another program holds it (also
  // thrown as HotKeyError); the window tells the operator.
  void keyTaken(const QString& identifier);
};

// Keys of the application's own windows, for desktops without a way to
// grab keys (Wayland): they work only while a window of the program has the
// focus.
class ApplicationHotKeys final : public GlobalHotKeys {
  Q_OBJECT

 public:
  explicit ApplicationHotKeys(QObject* parent = nullptr);
  ~ApplicationHotKeys() override;

  void registerHotKey(const HotKey& hotKey, std::function<void()> onKeyDown) override;
  void unregisterAll() override { _keys.clear(); }
  bool isSystemWide() const override { return false; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Entry {
    HotKey key;
    std::function<void()> onKeyDown;
  };
  std::vector<Entry> _keys;
};

// Grabs the keys on the X server's root window (with every NumLock and
// CapsLock combination, so those locks do not hide a press) and picks the
// presses out of the application's native events.
class X11HotKeys final : public GlobalHotKeys {
  Q_OBJECT

 public:
  // Null when the application does not run on an X server.
  static std::unique_ptr<X11HotKeys> forApplication(foundation::Logger& log = foundation::logger());
  ~X11HotKeys() override;

  void registerHotKey(const HotKey& hotKey, std::function<void()> onKeyDown) override;
  void unregisterAll() override;
  bool isSystemWide() const override { return true; }

  // A native event of the application; true when it was a registered key.
  bool handleNativeEvent(void* event);

 private:
  struct Impl;
  explicit X11HotKeys(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> _impl;
};

}  // namespace platform
