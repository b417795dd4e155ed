/*
 * Builds the frame around the current page and keeps the window's size, position and flags in step
 * with it. setPage stores the path and builder, and the state's minimized flag picks the layout;
 * both routes end in setUpWindow. A switch of layout deletes the old layout widget with everything
 * in it, and the QPointer members then read null, which placePage and setPage test. Completed
 * moves and resizes come back through saveBounds, so the next setUpWindow finds the bounds the
 * user left.
 */
#include "ui/shell/home_shell.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>

#include "communication/module_firmware_update.h"
#include "ui/shell/widgets/app_bar.h"
#include "ui/shell/widgets/heads_up_display.h"
#include "ui/shell/widgets/log_viewer.h"
#include "ui/shell/widgets/message_bars.h"
#include "ui/shell/widgets/module_update_banner.h"
#include "ui/shell/widgets/print_completed_listener.h"
#include "ui/shell/widgets/side_menu.h"
#include "ui/shell/shell_strips.h"
#include "ui/shell/shell_window.h"
#include "ui/view_model_connector.h"

namespace ui::shell {

// Called again after each navigation, so it must give the same result when nothing has changed: it
// reads the saved bounds anew each time and falls back to a default only when none are stored.
void setUpWindow(WindowService& window, WindowBoundsStore& bounds, bool minimized) {
  if (!minimized) {
    window.setTitleBarHidden(false);
    window.setAlwaysOnTop(false);
    window.setMinimumSize(QSize(900, 600));
    if (auto saved = bounds.loadNormalBounds()) {
      // The operator's own choice (only their moves and resizes are saved).
      window.setBounds(*saved, false);
    } else {
      // Nothing chosen yet: the whole available area of the screen, which
      // in the cab is there for this program (1045 x 640 without a known
      // screen).
      const QSize area = window.availableSize();
      window.setSize(area.isEmpty() ? QSize(1045, 640) : area, false);
      window.center();
    }
    // Runs for saved and default bounds alike, since saved ones may come from a screen that is no
    // longer there or has become smaller.
    window.keepOnScreen();
    return;
  }
  window.setTitleBarHidden(true);
  // The minimum has to drop before the size is set: with the normal layout's 900 x 600 still in
  // force, the window could not shrink to 380 x 55.
  window.setMinimumSize(QSize(380, 55));
  if (auto saved = bounds.loadMinimizedBounds()) {
    window.setBounds(*saved, true);
  } else {
    window.setSize(QSize(380, 55), true);
    window.alignTopCenter();
  }
  window.setAlwaysOnTop(true);
}

namespace {

// One factory for the strips of the app bar's first place: none, the one,
// or a row of them.
program::WidgetFactory inOneRow(std::vector<program::WidgetFactory> strips) {
  if (strips.empty()) return {};
  if (strips.size() == 1) return strips.front();
  // The factories move into the closure, so the result can be called after this function has
  // returned. Each strip gets the row as its parent and is deleted with it.
  return [strips = std::move(strips)](QWidget* parent) -> QWidget* {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    for (const auto& strip : strips) layout->addWidget(strip(row));
    return row;
  };
}

}  // namespace

HomeShell::HomeShell(ShellContext context, QWidget* parent) : QWidget(parent), _context(std::move(context)) {
  setObjectName(QStringLiteral("homeShell"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  connect(&_context.window, &WindowService::moved, this, &HomeShell::saveBounds);
  connect(&_context.window, &WindowService::resized, this, &HomeShell::saveBounds);
  connectViewModel<bool>(
      _context.store, this, [](const app_state::AppState& state) { return state.minimized; },
      [this](bool minimized) {
        _minimized = minimized;
        // Before the first setPage there is no path or builder to show, so a change of the flag is
        // only recorded; the first build then uses it.
        if (_built) buildLayout();
      });
}

// The first call builds the whole layout, later ones swap only the page. In the mini view the path
// and builder are just stored, and the next normal layout picks them up.
void HomeShell::setPage(const QString& path, PageBuilder builder) {
  _path = path;
  _builder = std::move(builder);
  if (!_built) {
    _built = true;
    buildLayout();
    return;
  }
  if (!_minimized) {
    placePage();
    if (_sideMenu) _sideMenu->setPath(_path);
  }
  setUpWindow(_context.window, _context.bounds, _minimized);
}

void HomeShell::buildLayout() {
  if (_layoutWidget) {
    // The notice strip outlives the layouts: it waits here, out of sight,
    // until the next normal layout takes it.
    if (_context.noticeStrip && _layoutWidget->isAncestorOf(_context.noticeStrip)) {
      _context.noticeStrip->hide();
      _context.noticeStrip->setParent(this);
    }
    layout()->removeWidget(_layoutWidget);
    // Deleted at once and not with deleteLater, so the old page and side menu are gone before
    // their successors are built. The notice strip must have been moved out by now, or it would be
    // deleted too.
    delete _layoutWidget;  // a running head cycle sends the head in here
  }
  _layoutWidget = _minimized ? new HeadsUpDisplay(_context.store, _context.timers, _context.window, this)
                             : buildNormal();
  layout()->addWidget(_layoutWidget);
  if (!_minimized) placePage();
  setUpWindow(_context.window, _context.bounds, _minimized);
}

QWidget* HomeShell::buildNormal() {
  auto* scaffold = new QWidget(this);
  scaffold->setObjectName(QStringLiteral("normalLayout"));
  auto* column = new QVBoxLayout(scaffold);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto& store = _context.store;
  // The features' strips among the shell's own, split at the app bar.
  std::vector<program::Placement> placed;
  for (const auto& strip : _context.strips) placed.push_back({strip.name, strip.after});
  // The result mixes the shell's names with the features'. For example, strip x after kAppBarStart
  // and strip y after kAppBar give appBarStart, x, appBar, y, moduleUpdateBanner: x goes into the
  // app bar, y above the update banner.
  const auto order = program::placeInOrder({kAppBarStart, kAppBar, kModuleUpdateBanner}, placed);
  auto stripOf = [this](const QString& name) -> program::WidgetFactory {
    for (const auto& strip : _context.strips) {
      if (strip.name == name) return strip.factory;
    }
    return {};
  };
  const auto appBarAt = std::find(order.begin(), order.end(), QString::fromLatin1(kAppBar));
  std::vector<program::WidgetFactory> inAppBar;
  for (auto it = order.begin(); it != appBarAt; ++it) {
    // The marker kAppBarStart stands in this range too, but no widget belongs to it: stripOf finds
    // no feature strip of that name and returns an empty factory, which is skipped.
    if (auto strip = stripOf(*it)) inAppBar.push_back(std::move(strip));
  }
  column->addWidget(new AppBar(store, _context.timers, inOneRow(std::move(inAppBar)),
                               [this] { showLog(_context.store, window()); }, scaffold));
  auto* divider = new QFrame(scaffold);
  divider->setFrameShape(QFrame::HLine);
  divider->setFrameShadow(QFrame::Plain);
  column->addWidget(divider);

  // Made without a parent because its place depends on the message bars: with them it is handed to
  // the PrintCompletedListener, without them it goes straight into the scaffold.
  auto* body = new QWidget();
  auto* bodyColumn = new QVBoxLayout(body);
  bodyColumn->setContentsMargins(0, 0, 0, 0);
  bodyColumn->setSpacing(0);
  for (auto it = appBarAt + 1; it < order.end(); ++it) {
    if (*it == QLatin1String(kModuleUpdateBanner)) {
      if (_context.moduleUpdate) bodyColumn->addWidget(new ModuleUpdateBanner(*_context.moduleUpdate, body));
    } else if (auto strip = stripOf(*it)) {
      bodyColumn->addWidget(strip(body));
    }
  }
  auto* row = new QHBoxLayout();
  row->setSpacing(0);
  _sideMenu = new SideMenu(store, _context.router, _context.drawer, body);
  _sideMenu->setPath(_path);
  row->addWidget(_sideMenu);
  auto* rule = new QFrame(body);
  rule->setFrameShape(QFrame::VLine);
  rule->setFrameShadow(QFrame::Plain);
  row->addWidget(rule);
  _pageArea = new QWidget(body);
  _pageArea->setObjectName(QStringLiteral("pageArea"));
  auto* pageLayout = new QVBoxLayout(_pageArea);
  pageLayout->setContentsMargins(0, 0, 0, 0);
  if (_context.noticeStrip) {
    // The strip under the page, beside the side menu, which keeps its height.
    auto* pageColumn = new QVBoxLayout();
    pageColumn->setSpacing(0);
    pageColumn->addWidget(_pageArea, 1);
    pageColumn->addWidget(_context.noticeStrip);
    _context.noticeStrip->show();
    row->addLayout(pageColumn, 1);
  } else {
    row->addWidget(_pageArea, 1);
  }
  bodyColumn->addLayout(row, 1);
  if (_context.messageBars) {
    column->addWidget(new PrintCompletedListener(store, *_context.messageBars, body, scaffold), 1);
  } else {
    body->setParent(scaffold);
    column->addWidget(body, 1);
  }
  return scaffold;
}

void HomeShell::placePage() {
  if (!_pageArea) return;
  if (_page) {
    _pageArea->layout()->removeWidget(_page);
    // The old page goes before the builder runs, so two pages never exist side by side in the page
    // area.
    delete _page;
  }
  if (_builder) {
    QWidget* page = _builder(_pageArea);
    // The page is built with the page area as parent first and then offered to wrapPage; what
    // comes back is the widget that is laid out, kept and deleted at the next navigation.
    _page = _context.wrapPage ? _context.wrapPage(page, _pageArea) : page;
    _pageArea->layout()->addWidget(_page);
  }
}

void HomeShell::saveBounds() {
  const QRectF bounds = _context.window.bounds();
  // Asks the store directly instead of using _minimized, so the bounds are filed under the layout
  // the state names at this moment.
  const bool minimized =
      viewModelNow<bool>(_context.store, [](const app_state::AppState& state) { return state.minimized; });
  if (minimized) {
    _context.bounds.saveMinimizedBounds(bounds);
  } else {
    _context.bounds.saveNormalBounds(bounds);
  }
}

}  // namespace ui::shell
