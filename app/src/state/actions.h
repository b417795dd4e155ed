#pragma once

// Everything that changes the application state is an action: a small
// immutable record. Pages, hot keys and effect chains dispatch them to the
// store; the reducers compute the next state; the chains react afterwards.
// `Action` holds any one of them; reducers and chains tell them apart by
// type (std::get_if / std::holds_alternative).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "state/app_state.h"

namespace communication {
class SerialPrinterService;
}

namespace app_state {

// Declares the type name used by the default text form and the logs.
#define APP_STATE_ACTION(Name)                  \
  static constexpr std::string_view name = #Name; \
  friend bool operator==(const Name&, const Name&) = default

// ---------------------------------------------------------------- application and system

// Start-up, once, with the package information.
struct SystemInformationAction {
  SystemStatePtr systemState{};
  APP_STATE_ACTION(SystemInformationAction);
};
// The mini view is entered (true) or left (false).
struct AppSetWindowStateAction {
  bool minimized = false;
  APP_STATE_ACTION(AppSetWindowStateAction);
};
// The mini view's expand button; the app chain restores the normal window.
struct AppExpandToNormalAction {
  APP_STATE_ACTION(AppExpandToNormalAction);
};

// ---------------------------------------------------------------- connection

// Dispatched once by the store at start; starts the port poll.
struct ConnectionInitAction {
  APP_STATE_ACTION(ConnectionInitAction);
};
struct ConnectionUserSelectedPortAction {
  std::string portName{};
  APP_STATE_ACTION(ConnectionUserSelectedPortAction);
};
struct ConnectionListAvailablePortsResult {
  serialport::PortInfoList ports{};
  APP_STATE_ACTION(ConnectionListAvailablePortsResult);
};
struct ConnectionPortConnectionState {
  PortConnectionState portConnectionState = PortConnectionState::closed;
  APP_STATE_ACTION(ConnectionPortConnectionState);
};
struct ConnectionPortErrorState {
  PortErrorState portErrorState = PortErrorState::none;
  APP_STATE_ACTION(ConnectionPortErrorState);
};
struct ConnectionXbeeIdentityRead {
  std::optional<communication::XbeeIdentity> xbee{};
  APP_STATE_ACTION(ConnectionXbeeIdentityRead);
};
struct ConnectionModuleFirmwareRead {
  communication::ModuleFirmware firmware{};
  APP_STATE_ACTION(ConnectionModuleFirmwareRead);
};
struct ConnectionModuleDiagnosticsRead {
  communication::ModuleDiagnostics diagnostics{};
  APP_STATE_ACTION(ConnectionModuleDiagnosticsRead);
};
// None keeps the arm valve held.
struct ConnectionModuleArmValveRead {
  std::optional<communication::ModuleArmValve> armValve{};
  APP_STATE_ACTION(ConnectionModuleArmValveRead);
};
// The module on the open port is identified; the printer chain serves it.
struct ConnectionPrinterConnectedEvent {
  std::shared_ptr<communication::SerialPrinterService> service{};
  APP_STATE_ACTION(ConnectionPrinterConnectedEvent);
};
// Only written to the log.
struct ConnectionAutoConnectAction {
  APP_STATE_ACTION(ConnectionAutoConnectAction);
};

// ---------------------------------------------------------------- printer

// Dispatched once by the store at start; only written to the log.
struct PrinterInitAction {
  APP_STATE_ACTION(PrinterInitAction);
};
struct PrinterConnected {
  APP_STATE_ACTION(PrinterConnected);
};
struct PrinterDisconnected {
  APP_STATE_ACTION(PrinterDisconnected);
};
// The whole printer slice as read from the module at connect.
struct PrinterInitialStateAction {
  PrinterStatePtr state{};
  APP_STATE_ACTION(PrinterInitialStateAction);
};
struct PrinterPowerPlaneSetStateCommand {
  bool value = false;
  APP_STATE_ACTION(PrinterPowerPlaneSetStateCommand);
};
// 0 or 1; any value but 0 means on.
struct PrinterRadiatorActive {
  Int value = 0;
  APP_STATE_ACTION(PrinterRadiatorActive);
};
// 0 or 1; any value but 0 means out.
struct PrinterMoveHeadInOut {
  Int value = 0;
  APP_STATE_ACTION(PrinterMoveHeadInOut);
};
struct PrinterHeadHome {
  Int value = 0;
  APP_STATE_ACTION(PrinterHeadHome);
};
struct InkPressure {
  Int value = 0;
  APP_STATE_ACTION(InkPressure);
};
struct PrinterResetAction {
  APP_STATE_ACTION(PrinterResetAction);
};
struct PrinterPrintAction {
  APP_STATE_ACTION(PrinterPrintAction);
};
struct PrinterSecondPrintAction {
  APP_STATE_ACTION(PrinterSecondPrintAction);
};

// ---------------------------------------------------------------- marking

struct SetMarkingIdAction {
  std::string id{};
  APP_STATE_ACTION(SetMarkingIdAction);
};
struct SetMarkingContractorAction {
  std::string contractor{};
  APP_STATE_ACTION(SetMarkingContractorAction);
};
// A whole-number ID becomes that number plus one; any other ID stays.
struct IncreaseMarkingIdAction {
  APP_STATE_ACTION(IncreaseMarkingIdAction);
};
struct SetActiveLogoAction {
  bool activeLogo = false;
  APP_STATE_ACTION(SetActiveLogoAction);
};
struct SetMarkingLogoAction {
  std::string logoName{};
  APP_STATE_ACTION(SetMarkingLogoAction);
};
// The outcome of one print; `error` none on success.
struct PrintCompletedEvent {
  std::string row1{};
  std::string row2{};
  std::optional<std::string> error{};
  shared_kernel::DateTime completedAt{};
  APP_STATE_ACTION(PrintCompletedEvent);
};
struct SetMarkingMode {
  bool isQuorvane = false;
  APP_STATE_ACTION(SetMarkingMode);
};

// ---------------------------------------------------------------- print head

struct PrintHeadNozzleAction {
  Int nozzle = 0;
  APP_STATE_ACTION(PrintHeadNozzleAction);
};
// Toggles `moveHead`; the field is not read.
struct PrintHeadMoveHeadAction {
  Int moveHead = 0;
  APP_STATE_ACTION(PrintHeadMoveHeadAction);
};
// Toggles `cleanOneTime`; the field is not read.
struct PrintHeadCleanOneTimeAction {
  bool cleanOneTime = false;
  APP_STATE_ACTION(PrintHeadCleanOneTimeAction);
};
// Nozzle and movement (0 or 1) of one cleaning.
struct PrintHeadCleanNozzlesAction {
  std::vector<Int> payLoad{};
  APP_STATE_ACTION(PrintHeadCleanNozzlesAction);
};
struct NozzlesToAdjustAction {
  Int nozzleOne = 0;
  Int nozzleTwo = 0;
  APP_STATE_ACTION(NozzlesToAdjustAction);
};
// Toggles `adjust`; the field is not read.
struct AdjustNozzleAction {
  Int adjust = 0;
  APP_STATE_ACTION(AdjustNozzleAction);
};

// ---------------------------------------------------------------- style

struct SetFontAction {
  Int value = 0;
  APP_STATE_ACTION(SetFontAction);
};
struct SetBoldLevelAction {
  Int value = 0;
  APP_STATE_ACTION(SetBoldLevelAction);
};
struct SetPixelWidthAction {
  Int value = 0;
  APP_STATE_ACTION(SetPixelWidthAction);
};
struct SetSpaceWidthAction {
  Int value = 0;
  APP_STATE_ACTION(SetSpaceWidthAction);
};
struct SetColumnWidthAction {
  Int value = 0;
  APP_STATE_ACTION(SetColumnWidthAction);
};
struct SetPrintSpeedAction {
  Int value = 0;
  APP_STATE_ACTION(SetPrintSpeedAction);
};
struct SetTiltHeadAction {
  Int value = 0;
  APP_STATE_ACTION(SetTiltHeadAction);
};

// ---------------------------------------------------------------- persistence

struct PersistenceSetAutoIncrementAction {
  bool value = false;
  APP_STATE_ACTION(PersistenceSetAutoIncrementAction);
};
// Each value is brought into its range (step 500..4000 ms, count 1..10);
// none keeps a value.
struct PersistenceSetMoveHeadMultipleAction {
  std::optional<Int> stepMs{};
  std::optional<Int> count{};
  APP_STATE_ACTION(PersistenceSetMoveHeadMultipleAction);
};
struct PersistenceSetLastConnectedPortAction {
  std::string portName{};
  APP_STATE_ACTION(PersistenceSetLastConnectedPortAction);
};
// A new cartridge: the counter back to the capacity, the level to 100 %.
struct PersistenceClearPrintCountAction {
  APP_STATE_ACTION(PersistenceClearPrintCountAction);
};
// One print made: the counter down by one and the level computed anew.
struct PersistenceIncreasePrintCountAction {
  APP_STATE_ACTION(PersistenceIncreasePrintCountAction);
};
struct ChangePressureSensorActive {
  bool value = false;
  APP_STATE_ACTION(ChangePressureSensorActive);
};
struct PasswordSuccessAction {
  bool value = false;
  APP_STATE_ACTION(PasswordSuccessAction);
};
struct ShowMoreSettingsAction {
  bool showMoreSettings = false;
  APP_STATE_ACTION(ShowMoreSettingsAction);
};
struct AddItemsAction {
  std::string item{};
  APP_STATE_ACTION(AddItemsAction);
};
struct AddSubItemsAction {
  std::string subItem{};
  APP_STATE_ACTION(AddSubItemsAction);
};
// Removes entry `index` of the ID collection (nothing when out of range).
struct DeleteItemsAction {
  Int index = 0;
  APP_STATE_ACTION(DeleteItemsAction);
};
// Removes entry `index` of the ID subtitles (nothing when out of range).
struct DeleteSubItemsAction {
  Int index = 0;
  APP_STATE_ACTION(DeleteSubItemsAction);
};
// Moves an ID and its subtitle; `to` is a position in the list without the
// moved entry.
struct MoveItemAction {
  Int from = 0;
  Int to = 0;
  APP_STATE_ACTION(MoveItemAction);
};
struct AddContractItemsAction {
  std::string items{};  // one contract text
  APP_STATE_ACTION(AddContractItemsAction);
};
// Removes entry `index` of the contract collection (nothing when out of range).
struct DeleteContractItemsAction {
  Int index = 0;
  APP_STATE_ACTION(DeleteContractItemsAction);
};
struct MoveContractItemAction {
  Int from = 0;
  Int to = 0;
  APP_STATE_ACTION(MoveContractItemAction);
};
struct UpdateContractItemsAction {
  Int index = 0;
  std::string contractItem{};
  APP_STATE_ACTION(UpdateContractItemsAction);
};

// ---------------------------------------------------------------- log

struct LogAddEntryAction {
  std::string tag{};
  std::string message{};
  shared_kernel::DateTime time{};
  APP_STATE_ACTION(LogAddEntryAction);
};

#undef APP_STATE_ACTION

using Action = std::variant<
    // application and system
    SystemInformationAction, AppSetWindowStateAction, AppExpandToNormalAction,
    // connection
    ConnectionInitAction, ConnectionUserSelectedPortAction, ConnectionListAvailablePortsResult,
    ConnectionPortConnectionState, ConnectionPortErrorState, ConnectionXbeeIdentityRead,
    ConnectionModuleFirmwareRead, ConnectionModuleDiagnosticsRead, ConnectionModuleArmValveRead,
    ConnectionPrinterConnectedEvent, ConnectionAutoConnectAction,
    // printer
    PrinterInitAction, PrinterConnected, PrinterDisconnected, PrinterInitialStateAction,
    PrinterPowerPlaneSetStateCommand, PrinterRadiatorActive, PrinterMoveHeadInOut, PrinterHeadHome, InkPressure,
    PrinterResetAction, PrinterPrintAction, PrinterSecondPrintAction,
    // marking
    SetMarkingIdAction, SetMarkingContractorAction, IncreaseMarkingIdAction, SetActiveLogoAction,
    SetMarkingLogoAction, PrintCompletedEvent, SetMarkingMode,
    // print head
    PrintHeadNozzleAction, PrintHeadMoveHeadAction, PrintHeadCleanOneTimeAction, PrintHeadCleanNozzlesAction,
    NozzlesToAdjustAction, AdjustNozzleAction,
    // style
    SetFontAction, SetBoldLevelAction, SetPixelWidthAction, SetSpaceWidthAction, SetColumnWidthAction,
    SetPrintSpeedAction, SetTiltHeadAction,
    // persistence
    PersistenceSetAutoIncrementAction, PersistenceSetMoveHeadMultipleAction, PersistenceSetLastConnectedPortAction,
    PersistenceClearPrintCountAction, PersistenceIncreasePrintCountAction, ChangePressureSensorActive,
    PasswordSuccessAction, ShowMoreSettingsAction, AddItemsAction, AddSubItemsAction, DeleteItemsAction,
    DeleteSubItemsAction, MoveItemAction, AddContractItemsAction, DeleteContractItemsAction, MoveContractItemAction,
    UpdateContractItemsAction,
    // log
    LogAddEntryAction>;

using ActionPtr = std::shared_ptr<const Action>;

// The action's type name ("SetFontAction").
std::string_view actionName(const Action& action);
// The text form written to the log ("SetFontAction(value: 2)"; the type name
// for actions without a form of their own).
std::string toString(const Action& action);

}  // namespace app_state
