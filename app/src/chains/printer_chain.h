#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QObject>
#include <qcoro/qcorotask.h>

#include "chains/chain_wait.h"
#include "chains/print_services.h"
#include "communication/protocol/quarnel_entity_model.h"
#include "communication/protocol/serial_printer_service.h"
#include "foundation/async.h"
#include "foundation/clock.h"
#include "foundation/logger.h"
#include "foundation/timer.h"
#include "state/store.h"

namespace app_chains {

struct PrinterChainCollaborators {
  // Null: the services of a machine without backend features.
  PrintServices* services = nullptr;
  foundation::Clock& clock = foundation::Clock::system();
  foundation::TimerFactory& timers = foundation::TimerFactory::system();
  foundation::Logger& log = foundation::logger();
  std::chrono::milliseconds pingPeriod{1000};
};

// Clamps `value` to the entity's numeric range, logging a value outside it.
std::int64_t validateIntValue(const communication::SystemEntity& entity, std::int64_t value, foundation::Logger& log);

// The effect chain that talks to the module once the connection chain has
// announced a ready printer service: loads the module's state, pings every
// second, turns reported values into actions, writes style changes, and
// turns operator actions (print string, power plane, reset, radiator, arm,
// nozzles, and the prints) into module commands.
class PrinterChain final : public QObject, public app_state::Chain {
  Q_OBJECT

 public:
  explicit PrinterChain(PrinterChainCollaborators collaborators = {});
  ~PrinterChain() override;

  void start(app_state::Store& store) override;
  void onAction(const app_state::Action& action) override;
  void stop() override;

 private:
  // One announced connection.
  struct Context {
    std::shared_ptr<communication::SerialPrinterService> service;
    int pingFailures = 0;
    bool pingInFlight = false;
    app_state::AppStatePtr previousState;
    bool lastPowerPlaneSent = false;
    // The store's power plane when the ping in flight was sent: a reading
    // requested before a change of it is older than that change.
    bool powerPlaneAtPingStart = false;
    // The handlers, the listeners and the ping run (set once the state is loaded).
    bool subscribed = false;
  };
  using ContextPtr = std::shared_ptr<Context>;

  QCoro::Task<> connectService(std::shared_ptr<communication::SerialPrinterService> service);
  QCoro::Task<> initState(ContextPtr context);
  void pingTick(ContextPtr context);
  QCoro::Task<> ping(ContextPtr context);
  void syncInternalState(const communication::EntityValue& value, const ContextPtr& context);
  void syncExternalState(const app_state::AppStatePtr& next, const app_state::AppStatePtr& previous,
                         const ContextPtr& context);
  void handle(const ContextPtr& context, const app_state::Action& action);
  void dispose();

  // Prints (print.cpp). Every press of a print key waits for its turn: it
  // reads the marking when the press before it has settled.
  enum class Press { print, secondPrint, uniqueLog };
  void onPrint(const ContextPtr& context, const app_state::PrinterPrintAction& press);
  void onSecondPrint(const ContextPtr& context);
  void queuePress(Press press);
  QCoro::Task<> servePresses();
  QCoro::Task<> serveOne(ContextPtr context, Press press);
  QCoro::Task<> print(ContextPtr context);
  QCoro::Task<> secondPrint(ContextPtr context);
  // Prints `text` and reports the outcome with the two rows; a failure is
  // logged with `errorLine` before it. With auto-increment the ID goes up
  // by one unless it is no longer `printedId` (typed while printing).
  QCoro::Task<> printAndCount(ContextPtr context, std::string row1, std::string row2, std::string text,
                              std::string errorLine, std::string printedId);
  QCoro::Task<> printQuorvaneMarking(ContextPtr context);
  QCoro::Task<> markUniqueLog(ContextPtr context, shared_kernel::MarkingText pair);
  QCoro::Task<> pushMarking(bool hasLoad);
  static QCoro::Task<> printOn(std::shared_ptr<communication::SerialPrinterService> service, std::string text);
  void completed(std::string row1, std::string row2, std::optional<std::string> error);

  void emitAction(app_state::Action action);
  PrintServices& services();

  PrinterChainCollaborators _c;
  // The services of a machine without backend features, when none are given.
  PrintServices _noServices;
  foundation::Lifetime _lifetime;
  app_state::Store* _store = nullptr;
  ContextPtr _context;
  QMetaObject::Connection _storeListener;
  QMetaObject::Connection _entityListener;
  std::unique_ptr<foundation::Timer> _pingTimer;
  // Presses waiting for their turn, and whether one is being served.
  std::deque<Press> _presses;
  bool _servingPresses = false;
};

}  // namespace app_chains
