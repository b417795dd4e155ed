/*
 * Computes the next application state from the current one and an action. appReducer answers a
 * window change itself and otherwise offers the action to the printer, persistence, log and
 * connection reducers, each of which sees only its own slice. logReducer and connectionReducer
 * hand back the pointer they were given when the action is not theirs, and appReducer relies on
 * that identity to decide whether a new AppState is needed.
 */
#include "state/reducers.h"

namespace app_state {

LogStatePtr logReducer(const LogStatePtr& log, const Action& action) {
  const auto* a = std::get_if<LogAddEntryAction>(&action);
  if (!a) return log;
  // The old list stays as it was for whoever still holds it; reserving one slot more first lets
  // the copy and the append share one allocation.
  std::vector<LogEntry> entries;
  entries.reserve(log->entries.size() + 1);
  entries = log->entries;
  entries.push_back(LogEntry{a->tag, a->message, a->time});
  return log->copyWith(std::move(entries));
}

ComportConnectionStatePtr connectionReducer(const ComportConnectionStatePtr& c, const Action& action) {
  if (const auto* a = std::get_if<ConnectionUserSelectedPortAction>(&action)) {
    return c->copyWith({.userSelectedPort = a->portName});
  }
  if (const auto* a = std::get_if<ConnectionAvailablePortsAction>(&action)) {
    return c->copyWith({.availablePorts = a->ports});
  }
  if (const auto* a = std::get_if<ConnectionPortConnectionStateAction>(&action)) {
    // Only closed drops what the module reported; with tryOpen and open, clearXbee is false and
    // earlier reads stay.
    return c->copyWith({.portConnectionState = a->portConnectionState,
                        .clearXbee = a->portConnectionState == PortConnectionState::closed});
  }
  if (const auto* a = std::get_if<ConnectionPortErrorStateAction>(&action)) {
    return c->copyWith({.portErrorState = a->portErrorState});
  }
  if (const auto* a = std::get_if<ConnectionXbeeIdentityReadAction>(&action)) {
    // An unanswered modem read reports none, which the copy rule keeps.
    return c->copyWith({.xbee = a->xbee});
  }
  if (const auto* a = std::get_if<ConnectionModuleFirmwareReadAction>(&action)) {
    return c->copyWith({.moduleFirmware = a->firmware});
  }
  if (const auto* a = std::get_if<ConnectionModuleDiagnosticsReadAction>(&action)) {
    return c->copyWith({.moduleDiagnostics = a->diagnostics});
  }
  if (const auto* a = std::get_if<ConnectionModuleArmValveReadAction>(&action)) {
    // Returning `c` itself rather than a copy lets appReducer see that nothing changed.
    return a->armValve ? c->copyWith({.moduleArmValve = a->armValve}) : c;
  }
  return c;
}

AppStatePtr appReducer(const AppStatePtr& state, const Action& action) {
  if (const auto* a = std::get_if<AppSetWindowStateAction>(&action)) {
    return state->copyWith({.minimized = a->minimized});
  }
  SystemStatePtr system = state->systemState;
  if (const auto* a = std::get_if<SystemInformationAction>(&action)) {
    // A null systemState keeps the old slice, which AppState::toString dereferences without a
    // check.
    if (a->systemState) system = a->systemState;
  }
  auto printer = printerReducer(state->printer, action);
  auto persistence = persistenceReducer(state->persistenceState, action);
  auto log = logReducer(state->logState, action);
  auto connection = connectionReducer(state->connectionState, action);
  // Pointers are compared, not contents: one fresh slice, even with equal values, leads to a new
  // AppState.
  if (system == state->systemState && printer == state->printer && persistence == state->persistenceState &&
      log == state->logState && connection == state->connectionState) {
    return state;
  }
  return state->copyWith({.printer = std::move(printer),
                          .persistenceState = std::move(persistence),
                          .systemState = std::move(system),
                          .logState = std::move(log),
                          .connectionState = std::move(connection)});
}

}  // namespace app_state
