/*
 * Builds, copies, compares and prints the state records. A change never touches a record in use:
 * copyWith duplicates it, overwrites the fields named in Changes and returns the copy, while
 * slices that did not change stay shared between the old and the new AppState. That sharing is
 * what lets equality and hashing work on slice addresses instead of contents. AppState::initial
 * must come first, since it fills the slice pointers that later code dereferences unchecked.
 */
#include "state/app_state.h"

#include <cstdlib>

#include "shared_kernel/text_form.h"

namespace app_state {
namespace {

// An empty option means "leave the field alone", so the copyWith methods can tell a value that was
// not given from one set to 0, false or an empty text.
template <typename T>
void keep(T& field, const std::optional<T>& change) {
  if (change) field = *change;
}

// Chosen when the caller passes std::move(c.field): the value is moved out of the change, which
// spares copying whole lists.
template <typename T>
void keep(T& field, std::optional<T>&& change) {
  if (change) field = std::move(*change);
}

// For slices null plays the part of the empty option, so a copyWith built on this can replace a
// slice but never set it to null.
template <typename T>
void keep(std::shared_ptr<const T>& field, const std::shared_ptr<const T>& change) {
  if (change) field = change;
}

}  // namespace

// ---------------------------------------------------------------- style

TextFormatPtr TextFormat::copyWith(const Changes& c) const {
  // The copy can be written to only in here; callers receive it as a pointer to const.
  auto copy = std::make_shared<TextFormat>(*this);
  keep(copy->font, c.font);
  keep(copy->boldLevel, c.boldLevel);
  keep(copy->pixelWidth, c.pixelWidth);
  keep(copy->spaceWidth, c.spaceWidth);
  keep(copy->columnWidth, c.columnWidth);
  keep(copy->printSpeed, c.printSpeed);
  keep(copy->tiltHead, c.tiltHead);
  return copy;
}

std::string TextFormat::toString() const {
  return shared_kernel::TextForm("TextFormat")
      .field("font", font)
      .field("boldLevel", boldLevel)
      .field("pixelWidth", pixelWidth)
      .field("spaceWidth", spaceWidth)
      .field("columnWidth", columnWidth)
      .field("printSpeed", printSpeed)
      .field("tiltHead", tiltHead)
      .str();
}

// Keeps columnWidth at 500 or more and pixelWidth more than 300 below it. For example, column 400
// with pixel 200 becomes column 500 with pixel 150.
TextFormatPtr withColumnPixelGap(const TextFormatPtr& format) {
  const Int column = std::max<Int>(format->columnWidth, 500);
  // The integer division rounds down to a multiple of 50: column 500 gives 199 / 50 = 3, so 150;
  // column 551 gives 250 / 50 = 5, so 250. With column at least 500 the limit never falls below
  // 150. A smaller pixelWidth is kept as it is, not rounded.
  const Int limit = (column - 301) / 50 * 50;
  const Int pixel = std::min(format->pixelWidth, limit);
  // Handing back the same pointer lets callers that compare by identity see that nothing was
  // corrected.
  if (column == format->columnWidth && pixel == format->pixelWidth) return format;
  return format->copyWith({.pixelWidth = pixel, .columnWidth = column});
}

StyleStatePtr StyleState::copyWith(TextFormatPtr newFormat) const {
  auto copy = std::make_shared<StyleState>(*this);
  if (newFormat) copy->textFormat = std::move(newFormat);
  return copy;
}

// ---------------------------------------------------------------- marking

MarkingStatePtr MarkingState::copyWith(const Changes& c) const {
  auto copy = std::make_shared<MarkingState>(*this);
  keep(copy->id, c.id);
  keep(copy->contractor, c.contractor);
  keep(copy->isQuorvane, c.isQuorvane);
  keep(copy->row1, c.row1);
  keep(copy->row2, c.row2);
  // The fields `error` and `completedAt` are options themselves, so keep() could not deduce one
  // type for both arguments. An empty option leaves the old value, which means copyWith cannot
  // clear an error; withPrintCompleted can.
  if (c.error) copy->error = c.error;
  if (c.completedAt) copy->completedAt = c.completedAt;
  keep(copy->logoName, c.logoName);
  keep(copy->activeLogo, c.activeLogo);
  return copy;
}

// Replaces all four results of a print together. Unlike in copyWith, an empty newError is written
// too, so a successful print wipes the error of the one before.
MarkingStatePtr MarkingState::withPrintCompleted(std::string newRow1, std::string newRow2,
                                                 std::optional<std::string> newError,
                                                 shared_kernel::DateTime newCompletedAt) const {
  auto copy = std::make_shared<MarkingState>(*this);
  copy->row1 = std::move(newRow1);
  copy->row2 = std::move(newRow2);
  copy->error = std::move(newError);
  copy->completedAt = newCompletedAt;
  return copy;
}

std::string MarkingState::toString() const {
  return shared_kernel::TextForm("MarkingState")
      .field("id", id)
      .field("contractor", contractor)
      .field("logoName", logoName)
      .field("activeLogo", activeLogo)
      .str();
}

// ---------------------------------------------------------------- print head

PrintHeadStatePtr PrintHeadState::copyWith(const Changes& c) const {
  auto copy = std::make_shared<PrintHeadState>(*this);
  keep(copy->moveHead, c.moveHead);
  keep(copy->nozzles, c.nozzles);
  keep(copy->cleanOneTime, c.cleanOneTime);
  keep(copy->adjustNozzleOne, c.adjustNozzleOne);
  keep(copy->adjustNozzleTwo, c.adjustNozzleTwo);
  keep(copy->adjust, c.adjust);
  return copy;
}

std::string PrintHeadState::toString() const {
  return shared_kernel::TextForm("PrintHeadState")
      .field("moveHead", moveHead)
      .field("nozzles", nozzles)
      .field("cleanOneTime", cleanOneTime)
      .field("adjustNozzleOne", adjustNozzleOne)
      .field("adjustNozzleTwo", adjustNozzleTwo)
      .field("adjust", adjust)
      .str();
}

// ---------------------------------------------------------------- printer

PrinterStatePtr PrinterState::copyWith(const Changes& c) const {
  auto copy = std::make_shared<PrinterState>(*this);
  keep(copy->style, c.style);
  keep(copy->marking, c.marking);
  keep(copy->printhead, c.printhead);
  keep(copy->sensor1, c.sensor1);
  keep(copy->sensor2, c.sensor2);
  keep(copy->softwareVersion, c.softwareVersion);
  keep(copy->connected, c.connected);
  keep(copy->powerPlaneActive, c.powerPlaneActive);
  keep(copy->radiatorActive, c.radiatorActive);
  keep(copy->moveHeadInOut, c.moveHeadInOut);
  keep(copy->headHome, c.headHome);
  keep(copy->inkPressure, c.inkPressure);
  return copy;
}

// ---------------------------------------------------------------- persistence

Int inkLevelPercent(Int printCounter, Int capacity) {
  // Guards the division below; without a capacity the level reads 0.
  if (capacity <= 0) return 0;
  // Exact: round(counter * 100 / capacity), halves away from zero, in 128
  // bits so no counter overflows.
  __extension__ typedef __int128 Wide;
  const Wide numerator = static_cast<Wide>(printCounter) * 100;
  // Integer division cuts toward zero, so the rounding is done on the magnitude and the sign put
  // back at the end.
  const Wide magnitude = numerator < 0 ? -numerator : numerator;
  // Adding half the divisor rounds halves up, with both sides doubled so that an odd capacity has
  // an exact half. Counter 1 of 8 is 12.5 %: (2 * 100 + 8) / 16 = 13; counter -1 gives -13. The
  // result is not limited to 0..100.
  const Wide rounded = (2 * magnitude + capacity) / (2 * static_cast<Wide>(capacity));
  return static_cast<Int>(numerator < 0 ? -rounded : rounded);
}

// Takes Changes by value so that the lists can be moved into the copy; a caller passing a
// temporary pays for no list copy here.
PersistenceStatePtr PersistenceState::copyWith(Changes c) const {
  auto copy = std::make_shared<PersistenceState>(*this);
  keep(copy->autoIncrementId, c.autoIncrementId);
  keep(copy->printCounter, c.printCounter);
  keep(copy->inkCartridgeLevelInPercent, c.inkCartridgeLevelInPercent);
  keep(copy->items, std::move(c.items));
  keep(copy->subItems, std::move(c.subItems));
  keep(copy->showMoreSettings, c.showMoreSettings);
  keep(copy->contractItems, std::move(c.contractItems));
  if (c.lastConnectedPort) copy->lastConnectedPort = std::move(c.lastConnectedPort);
  keep(copy->pressureSensorActive, c.pressureSensorActive);
  keep(copy->passwordSuccess, c.passwordSuccess);
  keep(copy->moveHeadStepMs, c.moveHeadStepMs);
  keep(copy->moveHeadCount, c.moveHeadCount);
  return copy;
}

// ---------------------------------------------------------------- system

std::string SystemState::toString() const {
  return shared_kernel::TextForm("SystemState")
      .field("appName", appName)
      .field("packageName", packageName)
      .field("version", version)
      .field("buildNumber", buildNumber)
      .str();
}

// ---------------------------------------------------------------- log

LogStatePtr LogState::initial(shared_kernel::DateTime now) {
  auto log = std::make_shared<LogState>();
  log->entries.push_back(LogEntry{"Init", "", now});
  return log;
}

// Starts from an empty LogState, not from *this, because the old entries would be copied only to
// be replaced. An empty list is taken literally and clears the log.
LogStatePtr LogState::copyWith(std::vector<LogEntry> newEntries) const {
  auto copy = std::make_shared<LogState>();
  copy->entries = std::move(newEntries);
  return copy;
}

// ---------------------------------------------------------------- connection

std::string toString(PortConnectionState value) {
  // There is no default case, so compilers can warn when an enumerator is added but not named
  // here; a value outside the enum reaches the fallback text.
  switch (value) {
    case PortConnectionState::closed: return "PortConnectionState.closed";
    case PortConnectionState::tryOpen: return "PortConnectionState.tryOpen";
    case PortConnectionState::open: return "PortConnectionState.open";
  }
  return "PortConnectionState.?";
}

std::string toString(PortErrorState value) {
  switch (value) {
    case PortErrorState::none: return "PortErrorState.none";
    case PortErrorState::failedToOpen: return "PortErrorState.failedToOpen";
    case PortErrorState::noResponse: return "PortErrorState.noResponse";
    case PortErrorState::moduleInBootloader: return "PortErrorState.moduleInBootloader";
    case PortErrorState::portNotAvailable: return "PortErrorState.portNotAvailable";
    case PortErrorState::noSavedPort: return "PortErrorState.noSavedPort";
    case PortErrorState::portBusy: return "PortErrorState.portBusy";
  }
  return "PortErrorState.?";
}

ComportConnectionStatePtr ComportConnectionState::copyWith(Changes c) const {
  auto copy = std::make_shared<ComportConnectionState>(*this);
  keep(copy->availablePorts, std::move(c.availablePorts));
  if (c.userSelectedPort) copy->userSelectedPort = std::move(c.userSelectedPort);
  keep(copy->portConnectionState, c.portConnectionState);
  keep(copy->portErrorState, c.portErrorState);
  // Clearing wins: identity, firmware, diagnostics and arm valve go together, and values for them
  // in the same Changes are ignored. Otherwise an empty option keeps the earlier reading.
  if (c.clearXbee) {
    copy->xbee.reset();
    copy->moduleFirmware.reset();
    copy->moduleDiagnostics.reset();
    copy->moduleArmValve.reset();
  } else {
    if (c.xbee) copy->xbee = std::move(c.xbee);
    if (c.moduleFirmware) copy->moduleFirmware = std::move(c.moduleFirmware);
    if (c.moduleDiagnostics) copy->moduleDiagnostics = std::move(c.moduleDiagnostics);
    if (c.moduleArmValve) copy->moduleArmValve = std::move(c.moduleArmValve);
  }
  return copy;
}

// ---------------------------------------------------------------- root

AppStatePtr AppState::initial(shared_kernel::DateTime now) {
  // The slices are built through non-const pointers and become read-only once stored. Every slice
  // pointer is filled, down to textFormat, because reducers and toString follow them without a
  // null check.
  auto printer = std::make_shared<PrinterState>();
  auto style = std::make_shared<StyleState>();
  style->textFormat = std::make_shared<TextFormat>();
  printer->style = std::move(style);
  printer->marking = std::make_shared<MarkingState>();
  printer->printhead = std::make_shared<PrintHeadState>();

  auto state = std::make_shared<AppState>();
  state->printer = std::move(printer);
  state->persistenceState = std::make_shared<PersistenceState>();
  state->systemState = std::make_shared<SystemState>();
  state->logState = LogState::initial(now);
  state->connectionState = std::make_shared<ComportConnectionState>();
  return state;
}

AppStatePtr AppState::copyWith(const Changes& c) const {
  auto copy = std::make_shared<AppState>(*this);
  keep(copy->printer, c.printer);
  keep(copy->persistenceState, c.persistenceState);
  keep(copy->minimized, c.minimized);
  keep(copy->systemState, c.systemState);
  keep(copy->logState, c.logState);
  keep(copy->connectionState, c.connectionState);
  return copy;
}

// The log and connection slices are left out of the text.
std::string AppState::toString() const {
  return shared_kernel::TextForm("AppState")
      .field("printer", printer->toString())
      .field("persistenceState", persistenceState->toString())
      .field("minimized", minimized)
      .field("systemState", systemState->toString())
      .str();
}

// Compares slices by address, so equal contents in separate copies count as different. logState is
// left out on purpose of the comparison: after a LogAddEntryAction that changes only the log,
// appReducer returns a new pointer, yet the two states are equal.
bool operator==(const AppState& a, const AppState& b) {
  if (&a == &b) return true;
  return a.printer == b.printer && a.persistenceState == b.persistenceState && a.systemState == b.systemState &&
         a.connectionState == b.connectionState && a.minimized == b.minimized;
}

// Uses the same five members as operator==, so equal states hash alike; a member added to one must
// be added to the other. Being built from addresses, the value means nothing outside the running
// process.
std::size_t AppState::hash() const {
  return shared_kernel::hashRecord("AppState", static_cast<const void*>(printer.get()),
                                   static_cast<const void*>(persistenceState.get()),
                                   static_cast<const void*>(systemState.get()),
                                   static_cast<const void*>(connectionState.get()), minimized);
}

// Null is allowed on either side: two nulls are the same state, one null differs from any state.
bool sameState(const AppStatePtr& a, const AppStatePtr& b) {
  if (a == b) return true;
  if (!a || !b) return false;
  return *a == *b;
}

}  // namespace app_state
