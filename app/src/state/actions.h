#pragma once

// Everything that changes the application state is an action: a small
// immutable record. Pages, hot keys and effect chains dispatch them to the
// store; the reducers compute the next state; the chains react afterwards.
// `Action` holds any one of them; reducers and chains tell them apart by
// type (std::get_if / std::holds_alternative).
//
// Each group's actions live in a header of their own under state/actions/;
// this header gathers them into `Action`.

#include <memory>
#include <string>
#include <string_view>
#include <variant>

#include "state/actions/app_actions.h"
#include "state/actions/collection_actions.h"
#include "state/actions/connection_actions.h"
#include "state/actions/log_actions.h"
#include "state/actions/marking_actions.h"
#include "state/actions/persistence_actions.h"
#include "state/actions/print_head_actions.h"
#include "state/actions/printer_actions.h"
#include "state/actions/style_actions.h"
#include "state/app_state.h"

namespace app_state {

using Action = std::variant<
    // application and system
    SystemInformationAction, AppSetWindowStateAction, AppExpandToNormalAction,
    // connection
    ConnectionInitAction, ConnectionUserSelectedPortAction, ConnectionAvailablePortsAction,
    ConnectionPortConnectionStateAction, ConnectionPortErrorStateAction, ConnectionXbeeIdentityReadAction,
    ConnectionModuleFirmwareReadAction, ConnectionModuleDiagnosticsReadAction, ConnectionModuleArmValveReadAction,
    ConnectionPrinterConnectedAction, ConnectionAutoConnectAction,
    // printer
    PrinterInitAction, PrinterConnectedAction, PrinterDisconnectedAction, PrinterInitialStateAction,
    PrinterPowerPlaneSetStateAction, PrinterRadiatorActiveAction, PrinterMoveHeadInOutAction, PrinterHeadHomeAction,
    InkPressureAction, PrinterResetAction, PrinterPrintAction, PrinterSecondPrintAction,
    // marking
    SetMarkingIdAction, SetMarkingContractorAction, IncreaseMarkingIdAction, SetActiveLogoAction,
    SetMarkingLogoAction, PrintCompletedAction, SetMarkingModeAction,
    // print head
    PrintHeadNozzleAction, PrintHeadMoveHeadAction, PrintHeadCleanOneTimeAction, PrintHeadCleanNozzlesAction,
    NozzlesToAdjustAction, AdjustNozzleAction,
    // style
    SetFontAction, SetBoldLevelAction, SetPixelWidthAction, SetSpaceWidthAction, SetColumnWidthAction,
    SetPrintSpeedAction, SetTiltHeadAction,
    // persistence
    PersistenceSetAutoIncrementAction, PersistenceSetMoveHeadMultipleAction, PersistenceSetLastConnectedPortAction,
    PersistenceClearPrintCountAction, PersistenceIncreasePrintCountAction, ChangePressureSensorActiveAction,
    PasswordSuccessAction, ShowMoreSettingsAction,
    // collections
    AddItemsAction, AddSubItemsAction, DeleteItemsAction, DeleteSubItemsAction, MoveItemAction, AddContractItemsAction,
    DeleteContractItemsAction, MoveContractItemAction, UpdateContractItemsAction,
    // log
    LogAddEntryAction>;

using ActionPtr = std::shared_ptr<const Action>;

// The action's type name ("SetFontAction").
std::string_view actionName(const Action& action);
// The text form written to the log ("SetFontAction(value: 2)"; the type name
// for actions without a form of their own).
std::string toString(const Action& action);

}  // namespace app_state
