#pragma once

#include <functional>
#include <vector>

#include <QPointer>
#include <QString>
#include <QWidget>

#include "foundation/timer.h"
#include "program/registrations.h"
#include "state/store.h"
#include "ui/router/router.h"
#include "ui/shell/widgets/side_menu.h"

namespace communication {
class ModuleFirmwareUpdate;
}
namespace services {
class ForwardingService;
}

namespace ui::shell {

class MessageBars;
class WindowService;
class WindowBoundsStore;

// What the shell is built from. The optional parts are left out of the
// layout when not given.
struct ShellContext {
  app_state::Store& store;
  Router& router;
  WindowService& window;
  WindowBoundsStore& bounds;
  foundation::TimerFactory& timers = foundation::TimerFactory::system();
  // The window's message bars, where the print notices go (the app root
  // sets its own).
  MessageBars* messageBars = nullptr;
  // The module firmware update the module banner follows.
  communication::ModuleFirmwareUpdate* moduleUpdate = nullptr;
  // The side menu's entries, in their order.
  std::vector<program::DrawerItem> drawer = {};
  // The features' strips, each placed after one of the shell's own
  // (shell_strips.h) or after another feature's.
  std::vector<program::ShellStrip> strips = {};
  // Wraps every page (the assortment question banner); the page as it is
  // when not given.
  std::function<QWidget*(QWidget* page, QWidget* parent)> wrapPage = {};
  // The forwarding service whose assortment question is asked over every
  // page; none without forwarding.
  services::ForwardingService* forwarding = nullptr;
  // The notice strip of the window (the question and the message bars; the
  // app root sets its own): the normal layout lays it under the page, beside
  // the side menu; the mini view leaves it out.
  QWidget* noticeStrip = nullptr;
};

// Sets the main window up for a layout. Normal: title bar, not on top,
// minimum 900 x 600, the saved normal bounds or 1045 x 640 centred. Mini:
// no title bar, minimum 380 x 55, the saved mini bounds or 380 x 55 at the
// top centre, then always on top.
void setUpWindow(WindowService& window, WindowBoundsStore& bounds, bool minimized);

// The shell around every page. Two layouts, switched by the state's
// `minimized`: the normal one (app bar, banners, side menu and the page,
// with the print notices) and the mini view. The window is set up for the
// layout at the first build, after each navigation and at each switch; the
// window's bounds are saved per layout after each completed move or resize.
class HomeShell : public QWidget {
  Q_OBJECT

 public:
  explicit HomeShell(ShellContext context, QWidget* parent = nullptr);

  // Shows the page of `path` (built with `builder`; built again whenever
  // the normal layout is built anew).
  void setPage(const QString& path, PageBuilder builder);

  const QString& path() const { return _path; }
  bool minimized() const { return _minimized; }
  // The page widget shown, null in the mini view.
  QWidget* page() const { return _page; }
  // The layout widget shown: the normal layout or the mini view.
  QWidget* layoutWidget() const { return _layoutWidget; }
  SideMenu* sideMenu() const { return _sideMenu; }

 private:
  void buildLayout();
  QWidget* buildNormal();
  void placePage();
  void saveBounds();

  ShellContext _context;
  QString _path;
  PageBuilder _builder;
  bool _minimized = false;
  bool _built = false;
  QPointer<QWidget> _layoutWidget;
  QPointer<QWidget> _pageArea;
  QPointer<QWidget> _page;
  QPointer<SideMenu> _sideMenu;
};

}  // namespace ui::shell
