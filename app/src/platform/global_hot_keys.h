#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <QKeySequence>
#include <QObject>

namespace platform {

// Key combinations that reach the program while another program has the
// focus (Ctrl+Tab prints).
class GlobalHotKeys : public QObject {
  Q_OBJECT

 public:
  ~GlobalHotKeys() override = default;

  // Registers one combination (one key with modifiers, e.g.
  // QKeyCombination(Qt::ControlModifier, Qt::Key_Tab)); `onPress` runs on the
  // UI thread at every press. False when the system refused it (taken by
  // another program, no display that supports it).
  virtual bool registerHotKey(QKeyCombination keys, std::function<void()> onPress) = 0;
  virtual void unregisterHotKey(QKeyCombination keys) = 0;
  // Releases every combination this process holds.
  virtual void unregisterAll() = 0;

 signals:
  void pressed(QKeyCombination keys);
};

// X11: the key is grabbed on the root window (also with Caps Lock and Num
// Lock on), and presses are taken from the toolkit's native event stream.
// On a platform without X11 (offscreen, Wayland without XWayland) every
// registration is refused.
class X11GlobalHotKeys final : public GlobalHotKeys {
  Q_OBJECT

 public:
  X11GlobalHotKeys();
  ~X11GlobalHotKeys() override;

  bool registerHotKey(QKeyCombination keys, std::function<void()> onPress) override;
  void unregisterHotKey(QKeyCombination keys) override;
  void unregisterAll() override;

  bool available() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> _impl;
};

}  // namespace platform
