#pragma once

#include <functional>
#include <optional>

#include <QObject>
#include <QPointer>
#include <QRect>

#include "foundation/clock.h"
#include "foundation/logger.h"
#include "platform/desktop_window.h"
#include "platform/global_hot_keys.h"
#include "state/store.h"

namespace app_chains {

struct AppChainCollaborators {
  // Null: no hot keys.
  platform::GlobalHotKeys* hotKeys = nullptr;
  // Null: no window to arrange.
  platform::DesktopWindow* window = nullptr;
  // The saved normal bounds (at least 900 x 600), none when none are saved.
  std::function<std::optional<QRect>()> loadNormalBounds = {};
  // Whether an assortment question shows now. Null: none ever shows.
  std::function<bool()> questionShowing = {};
  foundation::Clock& clock = foundation::Clock::system();
  foundation::Logger& log = foundation::logger();
};

// The effect chain between the program and the desktop: the two
// system-wide print keys (Ctrl+Tab prints, Ctrl+Shift+Tab prints the first
// contract), each press also an entry of the on-screen log, and the normal
// window restored when the operator leaves the mini view.
class AppChain final : public QObject, public app_state::Chain {
  Q_OBJECT

 public:
  static constexpr int kMinimumWidth = 900;
  static constexpr int kMinimumHeight = 600;

  explicit AppChain(AppChainCollaborators collaborators = {});
  ~AppChain() override;

  void start(app_state::Store& store) override;
  void onAction(const app_state::Action& action) override;
  void stop() override;

  // The key handlers (also what a test of the chain presses).
  void printKeyDown();
  void secondPrintKeyDown();

 private:
  void registerHotKeys();
  void expandToNormal();

  AppChainCollaborators _c;
  // The hot keys may go before the chain does (the service registry is
  // emptied at exit before the store goes).
  QPointer<platform::GlobalHotKeys> _hotKeys;
  app_state::Store* _store = nullptr;
};

}  // namespace app_chains
