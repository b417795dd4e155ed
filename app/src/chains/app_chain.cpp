#include "chains/app_chain.h"

#include <QPointer>

namespace app_chains {

using namespace app_state;

AppChain::AppChain(AppChainCollaborators collaborators)
    : _c(std::move(collaborators)), _hotKeys(_c.hotKeys) {
  _c.log.t("createEpic: created");
}

AppChain::~AppChain() { stop(); }

void AppChain::start(Store& store) {
  _store = &store;
  // On a later turn of the event loop, once the store is built.
  QMetaObject::invokeMethod(this, &AppChain::registerHotKeys, Qt::QueuedConnection);
}

void AppChain::stop() {
  if (_store && _hotKeys) _hotKeys->unregisterAll();
  _store = nullptr;
}

void AppChain::registerHotKeys() {
  if (!_store || !_hotKeys) return;
  // Each key on its own: one that cannot be had leaves the other working.
  const struct {
    platform::HotKey key;
    void (AppChain::*handler)();
  } keys[] = {
      {{"down", Qt::Key_Tab, Qt::ControlModifier}, &AppChain::printKeyDown},
      {{"second-print", Qt::Key_Tab, Qt::ControlModifier | Qt::ShiftModifier}, &AppChain::secondPrintKeyDown},
  };
  QPointer<AppChain> self(this);
  for (const auto& entry : keys) {
    try {
      _hotKeys->registerHotKey(entry.key, [self, handler = entry.handler] {
        if (self) (self->*handler)();
      });
    } catch (const std::exception& e) {
      _c.log.e("Hot keys: could not register " + entry.key.identifier, e.what());
    }
  }
}

void AppChain::printKeyDown() {
  if (!_store) return;
  // What shows as the key goes down decides whether the press answers a
  // question: the press is served a turn later, when a question asked
  // meanwhile (the marking before it finishing) was never seen.
  const bool questionShowing = _c.questionShowing && _c.questionShowing();
  // What the operator typed and sees is what is printed and logged.
  _store->editsInProgress().commitAll();
  _store->dispatch(PrinterPrintAction{.questionShowing = questionShowing});
  const MarkingStatePtr& marking = _store->state()->printer->marking;
  _store->dispatch(LogAddEntryAction{marking->contractor, marking->id, _c.clock.nowLocal()});
}

void AppChain::secondPrintKeyDown() {
  if (!_store) return;
  _store->editsInProgress().commitAll();
  _store->dispatch(PrinterSecondPrintAction{});
  const AppStatePtr state = _store->state();
  if (state->persistenceState->contractItems.empty()) return;
  _store->dispatch(LogAddEntryAction{state->persistenceState->contractItems.front(), state->printer->marking->id,
                                     _c.clock.nowLocal()});
}

void AppChain::onAction(const Action& action) {
  if (std::holds_alternative<AppExpandToNormalAction>(action)) expandToNormal();
}

void AppChain::expandToNormal() {
  if (!_store) return;
  if (_c.window) {
    const QSize minimum(kMinimumWidth, kMinimumHeight);
    _c.window->setTitleBarNormal();
    _c.window->setAlwaysOnTop(false);
    _c.window->setMinimumSize(minimum);
    const std::optional<QRect> bounds = _c.loadNormalBounds ? _c.loadNormalBounds() : std::nullopt;
    if (!bounds) {
      _c.window->setSize(minimum);
      _c.window->center();
    } else {
      _c.window->setBounds(*bounds);
    }
  }
  _store->dispatch(AppSetWindowStateAction{false});
}

}  // namespace app_chains
