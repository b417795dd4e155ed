#pragma once

#include <memory>

#include <QToolButton>

#include "foundation/timer.h"
#include "state/store.h"
#include "ui/shell/shell_style.h"

namespace ui::shell {

// Runs the print head out and in `moveHeadCount` times, one step every
// `moveHeadStepMs`: out at once, then in, out, ... ending in; the button is
// disabled while a cycle runs. A control that goes away mid-cycle sends the
// head in.
class MoveHeadMultiple : public QToolButton {
  Q_OBJECT

 public:
  MoveHeadMultiple(app_state::Store& store, foundation::TimerFactory& timers, QWidget* parent = nullptr);
  ~MoveHeadMultiple() override;

  bool running() const { return _timer->isActive(); }

 private:
  void begin();
  void tick();
  void render();

  app_state::Store& _store;
  std::unique_ptr<foundation::Timer> _timer;
  app_state::Int _steps = 0;  // 2 x count
  app_state::Int _sent = 0;
  bool _out = false;
  KeptShellIcons _icons;
};

}  // namespace ui::shell
