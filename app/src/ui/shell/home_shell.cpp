#include "ui/shell/home_shell.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "communication/module_firmware_update.h"
#include "ui/shell/widgets/app_bar.h"
#include "ui/shell/widgets/app_version_banner.h"
#include "ui/shell/widgets/heads_up_display.h"
#include "ui/shell/widgets/log_viewer.h"
#include "ui/shell/widgets/message_bars.h"
#include "ui/shell/widgets/module_update_banner.h"
#include "ui/shell/widgets/print_completed_listener.h"
#include "ui/shell/widgets/side_menu.h"
#include "ui/shell/shell_window.h"
#include "ui/view_model_connector.h"

namespace ui::shell {

void setUpWindow(WindowService& window, WindowBoundsStore& bounds, bool minimized) {
  if (!minimized) {
    window.setTitleBarHidden(false);
    window.setAlwaysOnTop(false);
    window.setMinimumSize(QSize(900, 600));
    if (auto saved = bounds.loadNormalBounds()) {
      window.setBounds(*saved, false);
    } else {
      window.setSize(QSize(1045, 640), false);
      window.center();
    }
    window.keepOnScreen();
    return;
  }
  window.setTitleBarHidden(true);
  window.setMinimumSize(QSize(380, 55));
  if (auto saved = bounds.loadMinimizedBounds()) {
    window.setBounds(*saved, true);
  } else {
    window.setSize(QSize(380, 55), true);
    window.alignTopCenter();
  }
  window.setAlwaysOnTop(true);
}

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
        if (_built) buildLayout();
      });
}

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
    layout()->removeWidget(_layoutWidget);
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
  column->addWidget(new AppBar(store, _context.timers, _context.gpsIndicators,
                               [this] { showLog(_context.store, window()); }, scaffold));
  auto* divider = new QFrame(scaffold);
  divider->setFrameShape(QFrame::HLine);
  divider->setFrameShadow(QFrame::Plain);
  column->addWidget(divider);

  auto* body = new QWidget();
  auto* bodyColumn = new QVBoxLayout(body);
  bodyColumn->setContentsMargins(0, 0, 0, 0);
  bodyColumn->setSpacing(0);
  if (_context.settingProposalBanner) bodyColumn->addWidget(_context.settingProposalBanner(body));
  if (_context.moduleUpdate) bodyColumn->addWidget(new ModuleUpdateBanner(*_context.moduleUpdate, body));
  if (_context.appVersionBanner) {
    bodyColumn->addWidget(_context.appVersionBanner(body));
  } else if (_context.backend) {
    bodyColumn->addWidget(AppVersionBanner::withOwnWatcher(*_context.backend, body));
  }
  auto* row = new QHBoxLayout();
  row->setSpacing(0);
  _sideMenu = new SideMenu(store, _context.router, body);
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
  row->addWidget(_pageArea, 1);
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
    delete _page;
  }
  if (_builder) {
    QWidget* page = _builder(_pageArea);
    _page = _context.wrapPage ? _context.wrapPage(page, _pageArea) : page;
    _pageArea->layout()->addWidget(_page);
  }
}

void HomeShell::saveBounds() {
  const QRectF bounds = _context.window.bounds();
  const bool minimized =
      viewModelNow<bool>(_context.store, [](const app_state::AppState& state) { return state.minimized; });
  if (minimized) {
    _context.bounds.saveMinimizedBounds(bounds);
  } else {
    _context.bounds.saveNormalBounds(bounds);
  }
}

}  // namespace ui::shell
