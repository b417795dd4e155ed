#pragma once

#include <memory>
#include <vector>

#include <QObject>

#include "foundation/timer.h"
#include "state/store.h"

namespace services {

// The ink page's timed cleaning runs. They belong to the application, not
// to the page: leaving the page does not stop a running cleaning or sweep.
//
// - continuous cleaning: toggles the cleaning flag and, every 2 s from then
//   on, cleans the chosen nozzle (arm still) while the flag is on; the
//   first tick that finds it off ends the run.
// - sweep: toggles the same flag and cleans nozzles 1 to 16, one a second
//   from 1 s after the start, then ends. It does not look at the flag.
// Each start runs on its own timer beside any that still run.
class InkCleaning : public QObject {
  Q_OBJECT
 public:
  static constexpr std::chrono::milliseconds kCleaningInterval{2000};
  static constexpr std::chrono::milliseconds kSweepInterval{1000};

  explicit InkCleaning(app_state::Store& store, foundation::TimerFactory& timers = foundation::TimerFactory::system(),
                       QObject* parent = nullptr);
  ~InkCleaning() override;

  void startContinuous();
  void startSweep();
  // Runs whose timers still tick.
  int running() const { return static_cast<int>(_timers.size()); }

 private:
  foundation::Timer* startTimer(std::chrono::milliseconds interval);
  void finish(foundation::Timer* timer);

  app_state::Store& _store;
  foundation::TimerFactory& _factory;
  std::vector<std::unique_ptr<foundation::Timer>> _timers;
};

}  // namespace services
