/*
 * Keeps the store and one serial printer module in step, for one announced connection at a time.
 * Each connection gets a fresh Context: its settings are read first, and only then do the ping
 * timer, the two listeners and the action handlers start. From there, values the module reports
 * become store actions, changed text format fields become entity writes, and operator actions
 * become module commands. The store must be set by start() before a connection is announced,
 * because loading and pinging read its state directly. Work that resumes after a wait checks the
 * lifetime token or the current Context before it touches the chain's connection.
 */
#include "chains/printer_chain.h"

#include "chains/print.h"
#include "foundation/async.h"

namespace app_chains {

using namespace app_state;
using communication::EntityValue;
using communication::QuarnelEntityModel;
using communication::SystemEntity;


// The bounds are inclusive and belong to the entity. With a range of 0 to 9, 12 comes back as 9,
// -1 as 0, and 9 unchanged. Out of range input is logged and clamped, never thrown, so callers can
// use the result directly.
std::int64_t validateIntValue(const SystemEntity& entity, std::int64_t value, foundation::Logger& log) {
  const auto* range = std::get_if<communication::NumericValue>(&entity.valueType);
  // An entity whose value type is not numeric has no bounds to check against.
  if (!range) return value;
  if (value > range->max) {
    log.e("Printer middleware : validate " + entity.name + " " + std::to_string(value) + ">" +
          std::to_string(range->max));
    return range->max;
  }
  if (value < range->min) {
    log.e("Printer middleware : validate " + entity.name + " " + std::to_string(value) + "<" +
          std::to_string(range->min));
    return range->min;
  }
  return value;
}

PrinterChain::PrinterChain(PrinterChainCollaborators collaborators) : _c(std::move(collaborators)) {
  _c.log.t("createEpic: created");
}

PrinterChain::~PrinterChain() { stop(); }

// Gives a usable object even when no services were passed in, so callers need no null check.
PrintServices& PrinterChain::services() { return _c.services ? *_c.services : _noServices; }

void PrinterChain::start(Store& store) { _store = &store; }

// A second call returns at once, so the destructor may run after an explicit stop. Clearing the
// store makes later emitAction calls do nothing.
void PrinterChain::stop() {
  if (!_lifetime.alive()) return;
  dispose();
  _lifetime.end();
  _store = nullptr;
}

void PrinterChain::emitAction(Action action) {
  if (_lifetime.alive() && _store) _store->dispatch(std::move(action));
}

// Ends the current connection but not the chain: a later connected action can build a new Context.
void PrinterChain::dispose() {
  disconnect(_storeListener);
  disconnect(_entityListener);
  _pingTimer.reset();
  // A running coroutine may still hold this Context after it is dropped here, so the flag is
  // cleared on the object itself.
  if (_context) _context->subscribed = false;
  _context.reset();
}

// The connected action is handled even without a Context, since it is what creates one. Other
// actions are dropped until the current connection has finished loading.
void PrinterChain::onAction(const Action& action) {
  if (!_lifetime.alive()) return;
  if (const auto* connected = std::get_if<ConnectionPrinterConnectedAction>(&action)) {
    if (connected->service) foundation::startDetached(connectService(connected->service), "Printer middleware");
    return;
  }
  if (_context && _context->subscribed) handle(_context, action);
}

QCoro::Task<> PrinterChain::connectService(std::shared_ptr<communication::SerialPrinterService> service) {
  const auto life = _lifetime.token();
  // The previous connection's timer and listeners go before the new Context is made, so two
  // connections never feed the store together.
  dispose();
  _c.log.d("Printer middleware : SerialPrinterService connected");
  auto context = std::make_shared<Context>();
  context->service = std::move(service);
  _context = context;

  auto loading = initState(context);
  co_await std::move(loading);
  // While the settings were loading, the chain may have stopped or a newer connection may have
  // replaced this Context. Going on would attach the timer and listeners to the wrong connection.
  // The token is tested first because members may be read only while the chain lives.
  if (!life || _context != context) co_return;

  _pingTimer = _c.timers.createTimer();
  // The weak pointer keeps the timer from holding a closed connection's service open.
  connect(_pingTimer.get(), &foundation::Timer::timeout, this, [this, weak = std::weak_ptr(context)] {
    if (ContextPtr c = weak.lock()) pingTick(c);
  });
  _pingTimer->start(_c.pingPeriod);

  _entityListener = connect(context->service.get(), &communication::SerialPrinterService::entityValue, this,
                            [this, weak = std::weak_ptr(context)](const EntityValue& value) {
                              syncInternalState(value, weak.lock());
                            });

  // With no previous state, the first stateChanged only sets the baseline. Later ones are compared
  // with the state before them.
  context->previousState.reset();
  _c.log.d("Printer middleware : setup store listener");
  disconnect(_storeListener);
  _storeListener = connect(_store, &Store::stateChanged, this, [this, weak = std::weak_ptr(context)](const AppStatePtr& s) {
    ContextPtr c = weak.lock();
    if (!c) return;
    if (c->previousState) syncExternalState(s, c->previousState, c);
    c->previousState = s;
  });

  context->lastPowerPlaneSent = false;
  // Set last: until now onAction passes nothing to handle(), including the initial state action
  // sent while loading.
  context->subscribed = true;
}

// Reads the module's settings one after another and publishes them as one action, so the store
// never shows a half-loaded printer. A failed read is logged and not passed on, so connectService
// still goes on to start the ping.
QCoro::Task<> PrinterChain::initState(ContextPtr context) {
  const auto life = _lifetime.token();
  const communication::QuarnelMeta& meta = context->service->meta();
  try {
    // Each read clamped at once, in this order.
    TextFormat format;
    // Ties each module setting to its range and to the field that receives it. The names differ in
    // places: realCutTime fills printSpeed, and syncExternalState uses the same pairing when
    // writing back.
    const struct {
      const communication::MetaRW<std::int64_t>& member;
      const SystemEntity& entity;
      Int TextFormat::*field;
    } reads[] = {
        {meta.realCutTime, QuarnelEntityModel::realCutTime(), &TextFormat::printSpeed},
        {meta.pixelWidth, QuarnelEntityModel::pixelWidth(), &TextFormat::pixelWidth},
        {meta.columnWidth, QuarnelEntityModel::columnWidth(), &TextFormat::columnWidth},
        {meta.boldLevel, QuarnelEntityModel::boldLevel(), &TextFormat::boldLevel},
        {meta.spaceWidth, QuarnelEntityModel::spaceWidth(), &TextFormat::spaceWidth},
        {meta.fontType, QuarnelEntityModel::fontType(), &TextFormat::font},
        {meta.tiltHead, QuarnelEntityModel::tiltHead(), &TextFormat::tiltHead},
    };
    for (const auto& read : reads) {
      auto getting = read.member.get();
      const std::int64_t value = co_await std::move(getting);
      format.*read.field = validateIntValue(read.entity, value, _c.log);
    }
    auto versionRead = meta.firmwareVersion.get();
    const std::int64_t rawVersion = co_await std::move(versionRead);
    const std::int64_t version = validateIntValue(QuarnelEntityModel::softwareVersion(), rawVersion, _c.log);
    auto pinging = meta.ping.get();
    const communication::PingResponse ping = co_await std::move(pinging);
    // stop() clears the store pointer, so the state may be read only if the chain is still alive
    // after the waits.
    if (!life) co_return;

    const PrinterStatePtr current = _store->state()->printer;
    auto style = std::make_shared<const StyleState>(
        StyleState{std::make_shared<const TextFormat>(format), 1});
    PrinterStatePtr next = current->copyWith({.style = style,
                                              .sensor1 = 0,
                                              .sensor2 = 0,
                                              .softwareVersion = version,
                                              .connected = true,
                                              .powerPlaneActive = ping.powerPlaneActive == 1,
                                              .radiatorActive = false,
                                              .headHome = ping.armPosition,
                                              .inkPressure = ping.pressureSensor});
    // Invalid UTF-8 is replaced because dump would otherwise throw, and the catch below would then
    // lose the initial state action over a log line.
    _c.log.i("Printer middleware: init PrinterState\n " +
             next->toMap().dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
    emitAction(PrinterInitialStateAction{next});
  } catch (const std::exception& e) {
    if (!life) co_return;
    _c.log.e(std::string("Printer middleware: init state, read Entity error ") + e.what());
  }
}

// A tick that finds the last ping unanswered is skipped, not queued, so a slow module has at most
// one ping outstanding. A closed port ends the connection here without waiting for pings to fail.
void PrinterChain::pingTick(ContextPtr context) {
  if (context->pingInFlight || !_store) return;
  if (_store->state()->connectionState->portConnectionState == PortConnectionState::closed) {
    emitAction(PrinterDisconnectedAction{});
    dispose();
    return;
  }
  foundation::startDetached(ping(std::move(context)), "Printer middleware : ping");
}

// One failed ping is tolerated. The first failure finds a count of 0 and only raises it to 1; a
// second in a row finds 1 and reports the disconnect. Any success sets the count back to 0.
QCoro::Task<> PrinterChain::ping(ContextPtr context) {
  const auto life = _lifetime.token();
  context->pingInFlight = true;
  context->powerPlaneAtPingStart = _store->state()->printer->powerPlaneActive;
  std::optional<std::string> failure;
  try {
    auto pinging = context->service->sendPing();
    co_await std::move(pinging);
  } catch (const std::exception& e) {
    failure = e.what();
  }
  // Cleared on success and failure alike, or pingTick would skip every later tick. The coroutine
  // shares ownership of the Context, so this needs no live chain.
  context->pingInFlight = false;
  if (!life) co_return;
  if (!failure) {
    context->pingFailures = 0;
    // Sent only when the store says disconnected, so a steady run of good pings adds no actions.
    if (!_store->state()->printer->connected) emitAction(PrinterConnectedAction{});
    co_return;
  }
  _c.log.e("Printer middleware : ping error " + *failure);
  if (_store->state()->printer->connected && context->pingFailures > 0) emitAction(PrinterDisconnectedAction{});
  ++context->pingFailures;
}

void PrinterChain::syncInternalState(const EntityValue& value, const ContextPtr& context) {
  switch (value.entity()) {
    case communication::EntityId::powerPlane:
      // The answer to a ping sent before the power plane was switched tells
      // the module's state before the switch: the switch stands.
      if (context && context->pingInFlight && _store &&
          _store->state()->printer->powerPlaneActive != context->powerPlaneAtPingStart) {
        _c.log.d("Printer middleware : power plane reading older than the last switch, ignored");
        break;
      }
      // This is the same action type that handle() turns into a mode command; lastPowerPlaneSent
      // there stops a value already sent from going out again.
      emitAction(PrinterPowerPlaneSetStateAction{
          validateIntValue(QuarnelEntityModel::powerPlane(), value.value, _c.log) == 1});
      break;
    case communication::EntityId::armPosition:
      emitAction(PrinterHeadHomeAction{validateIntValue(QuarnelEntityModel::armPosition(), value.value, _c.log)});
      break;
    case communication::EntityId::pressureSensor:
      emitAction(InkPressureAction{validateIntValue(QuarnelEntityModel::pressureSensor(), value.value, _c.log)});
      break;
    // Other reported entities, such as the text format settings, do not change the store.
    default:
      break;
  }
}

// Compares two successive states field by field and writes only what differs. If boldLevel goes
// from 2 to 3 and nothing else changes, one entity is written.
void PrinterChain::syncExternalState(const AppStatePtr& next, const AppStatePtr& previous, const ContextPtr& context) {
  const TextFormat& a = *previous->printer->style->textFormat;
  const TextFormat& b = *next->printer->style->textFormat;
  const struct {
    std::int64_t before, after;
    const SystemEntity& entity;
  } fields[] = {
      {a.font, b.font, QuarnelEntityModel::fontType()},
      {a.boldLevel, b.boldLevel, QuarnelEntityModel::boldLevel()},
      {a.pixelWidth, b.pixelWidth, QuarnelEntityModel::pixelWidth()},
      {a.spaceWidth, b.spaceWidth, QuarnelEntityModel::spaceWidth()},
      {a.columnWidth, b.columnWidth, QuarnelEntityModel::columnWidth()},
      {a.printSpeed, b.printSpeed, QuarnelEntityModel::realCutTime()},
      {a.tiltHead, b.tiltHead, QuarnelEntityModel::tiltHead()},
  };
  for (const auto& field : fields) {
    if (field.before == field.after) continue;
    _c.log.d("Printer middleware : write " + field.entity.name + "  " + std::to_string(field.before) + " -> " +
             std::to_string(field.after));
    foundation::startDetached(context->service->setEntity(EntityValue{field.entity.id, field.after}),
                              "Printer middleware : write " + field.entity.name);
  }
}

namespace {

// Starts a print-string write; a failure is an error of the chain, not of the program.
QCoro::Task<> writePrintString(std::shared_ptr<communication::SerialPrinterService> service, std::string text,
                               foundation::Logger* log) {
  // The service and text are held by value because the write continues after handle() returns. The
  // logger is a plain pointer and must outlive the write.
  try {
    auto setting = service->meta().printString.set(text);
    co_await std::move(setting);
  } catch (const std::exception& e) {
    log->e(std::string("Printer middleware : set print string error ") + e.what());
  }
}

// Each value keeps only its low eight bits: 258 becomes 2 and -1 becomes 255.
communication::Bytes bytesOf(std::int64_t a, std::int64_t b) {
  return {static_cast<std::uint8_t>(a), static_cast<std::uint8_t>(b)};
}

}  // namespace

void PrinterChain::handle(const ContextPtr& context, const Action& action) {
  const auto& meta = context->service->meta();
  const PrinterStatePtr printer = _store->state()->printer;
  const bool powerPlaneOn = printer->powerPlaneActive;
  auto start = [](QCoro::Task<> task, const char* what) { foundation::startDetached(std::move(task), what); };

  if (std::holds_alternative<SetMarkingIdAction>(action)) {
    // The text is built from the store's marking, not from the action's own payload.
    const std::string text = printText(*printer->marking);
    _c.log.t("Printer middleware : set print string [" + text + "]");
    start(writePrintString(context->service, text, &_c.log), "Printer middleware : set print string");
  } else if (std::holds_alternative<SetMarkingContractorAction>(action)) {
    start(writePrintString(context->service, printText(*printer->marking), &_c.log),
          "Printer middleware : set print string");
  } else if (const auto* power = std::get_if<PrinterPowerPlaneSetStateAction>(&action)) {
    // Repeats are not sent: after a new connection, true, true, false gives the commands 1 and
    // then 0.
    if (power->value != context->lastPowerPlaneSent) {
      start(meta.operationalMode.execute(power->value ? 1 : 0), "Printer middleware : operational mode");
      context->lastPowerPlaneSent = power->value;
    }
  } else if (std::holds_alternative<PrinterResetAction>(action)) {
    start(meta.systemReset.execute(communication::Empty{}), "Printer middleware : reset");
  } else if (const auto* radiator = std::get_if<PrinterRadiatorActiveAction>(&action)) {
    start(meta.radiatorActive.execute(radiator->value), "Printer middleware : radiator");
  } else if (const auto* arm = std::get_if<PrinterMoveHeadInOutAction>(&action)) {
    start(meta.moveArm.execute(arm->value), "Printer middleware : move arm");
  } else if (const auto* clean = std::get_if<PrintHeadCleanNozzlesAction>(&action)) {
    // The three nozzle actions are ignored while the store shows the power plane off.
    if (!powerPlaneOn) return;
    // Both elements are indexed below, so a shorter payload is refused; extra elements are
    // ignored.
    if (clean->payLoad.size() < 2) {
      _c.log.w("Printer middleware : clean nozzles needs a nozzle and a movement");
      return;
    }
    start(meta.cleanNozzles.execute(bytesOf(clean->payLoad[0], clean->payLoad[1])), "Printer middleware : clean");
  } else if (const auto* select = std::get_if<NozzlesToAdjustAction>(&action)) {
    if (!powerPlaneOn) return;
    start(meta.nozzlesToAdjust.execute(bytesOf(select->nozzleOne, select->nozzleTwo)),
          "Printer middleware : nozzles to adjust");
  } else if (const auto* adjust = std::get_if<AdjustNozzleAction>(&action)) {
    if (!powerPlaneOn) return;
    start(meta.adjustNozzles.execute(adjust->adjust), "Printer middleware : adjust nozzles");
  } else if (const auto* press = std::get_if<PrinterPrintAction>(&action)) {
    onPrint(context, *press);
  } else if (std::holds_alternative<PrinterSecondPrintAction>(action)) {
    onSecondPrint(context);
  }
}

}  // namespace app_chains
