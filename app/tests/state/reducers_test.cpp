/*
 * Runs actions through the reducers and checks the state that comes out. Some tests call one
 * slice's reducer directly; others go through appReducer, often by folding a list of actions over
 * a fresh tree. Besides the new values they check identity: in many cases an action that changes
 * nothing must hand back the very pointer it was given, and the tests name the actions that build
 * a new record regardless. Earlier states are read again after later actions to show that a
 * reduction leaves its input alone. The last test pins the text of the actions and the size of the
 * variant.
 */
#include "state/reducers.h"

#include <gtest/gtest.h>

namespace {

using namespace app_state;
using shared_kernel::DateTime;
using Texts = std::vector<std::string>;

const DateTime kNow = DateTime::local(2025, 3, 1, 8, 15, 30);

// Each call builds a new tree, and two trees do not compare equal. A test of identity has to keep
// one state in a variable and reuse it.
AppStatePtr initial() { return AppState::initial(kNow); }

// Applies the actions in list order, each to the result of the one before. An empty list returns
// the given state itself.
AppStatePtr reduceAll(AppStatePtr state, const std::vector<Action>& actions) {
  for (const Action& action : actions) state = appReducer(state, action);
  return state;
}

// Sets values without a reducer, so nothing derived from them is updated. With printCounter 1 the
// ink level still reads 100 until an action recomputes it.
AppStatePtr withPersistence(PersistenceState::Changes changes) {
  auto state = initial();
  return state->copyWith({.persistenceState = state->persistenceState->copyWith(std::move(changes))});
}

// An ID counts up only when the whole text, apart from blanks around it, is an integer with an
// optional sign.
TEST(MarkingReducer, IncreaseMarkingIdCountsWholeNumbersAndLeavesOtherIds) {
  struct Case {
    std::string id, want;
  };
  // The result is printed as a plain number: "0099" loses its zeros and becomes "100", "+5" loses
  // its sign and becomes "6", and "-0" becomes "1". The run of nines does not fit in 64 bits and
  // must still carry into a new digit. "0x10", "1 2", a lone "-" and the empty text are no numbers
  // and stay as they are.
  for (const Case& c : {Case{"0099", "100"}, Case{"-1", "0"}, Case{"007", "8"}, Case{"41", "42"}, Case{"12A", "12A"},
                        Case{"", ""}, Case{" 9 ", "10"}, Case{"-10", "-9"}, Case{"+5", "6"}, Case{"-0", "1"},
                        Case{"0x10", "0x10"}, Case{"-", "-"}, Case{"1 2", "1 2"},
                        Case{"99999999999999999999", "100000000000000000000"}}) {
    auto marking = std::make_shared<const MarkingState>(MarkingState{.id = c.id});
    auto result = markingReducer(marking, IncreaseMarkingIdAction{});
    EXPECT_EQ(result->id, c.want) << "'" << c.id << "'";
    // An ID that cannot be counted must return the same record, not an equal copy.
    if (c.id == c.want) {
      EXPECT_EQ(result, marking) << "'" << c.id << "' should keep the record";
    }
  }
}

// Setting the text already held returns the same pointer, so a comparison by identity sees no
// change.
TEST(MarkingReducer, SetIdAndContractorMakeANewRecordOnlyForANewText) {
  auto marking = std::make_shared<const MarkingState>(MarkingState{.id = "7", .contractor = "A"});
  EXPECT_EQ(markingReducer(marking, SetMarkingIdAction{"7"}), marking);
  EXPECT_EQ(markingReducer(marking, SetMarkingContractorAction{"A"}), marking);
  EXPECT_EQ(markingReducer(marking, SetMarkingIdAction{"8"})->id, "8");
  EXPECT_EQ(markingReducer(marking, SetMarkingContractorAction{"B"})->contractor, "B");
  // An action meant for other slices passes through the marking reducer untouched.
  EXPECT_EQ(markingReducer(marking, PrinterResetAction{}), marking);
}

// The action carries the two row texts, an optional error and the time. Each completion replaces
// the whole outcome, so errors do not pile up.
TEST(MarkingReducer, APrintCompletionShowsOnlyTheLatestOutcome) {
  auto state = reduceAll(initial(), {PrintCompletedAction{"A", "1", "jam", kNow},
                                     PrintCompletedAction{"A", "2", "no answer", kNow.addSeconds(1)}});
  EXPECT_EQ(state->printer->marking->error, "no answer");
  EXPECT_EQ(state->printer->marking->row2, "2");
  // No error in the action clears the earlier one, which a plain copyWith could not do.
  state = appReducer(state, PrintCompletedAction{"B", "3", std::nullopt, kNow.addSeconds(2)});
  EXPECT_EQ(state->printer->marking->error, std::nullopt);
  EXPECT_EQ(state->printer->marking->row1, "B");
  EXPECT_EQ(state->printer->marking->completedAt, kNow.addSeconds(2));
}

TEST(StyleReducer, SetsOneValueAndKeepsThePixelWidthInsideTheColumn) {
  // The initial pixel width of 800 does not fit into 600, so it is lowered to 600 - 350 = 250.
  auto state = reduceAll(initial(), {SetColumnWidthAction{600}});
  EXPECT_EQ(state->printer->style->textFormat->columnWidth, 600);
  EXPECT_EQ(state->printer->style->textFormat->pixelWidth, 250);

  // Here the column stays at 2300 and the requested width gives way: 2300 - 350 = 1950.
  state = reduceAll(initial(), {SetPixelWidthAction{2000}});
  EXPECT_EQ(state->printer->style->textFormat->pixelWidth, 1950);

  // Starts from a fresh tree again so that neither width changed above is carried over.
  state = reduceAll(initial(), {SetFontAction{3}, SetBoldLevelAction{7}, SetSpaceWidthAction{5},
                                SetPrintSpeedAction{900}, SetTiltHeadAction{0}});
  // Points into the tree held by state, so state must not be reassigned while f is in use.
  const TextFormat& f = *state->printer->style->textFormat;
  EXPECT_EQ(f.toString(),
            "TextFormat(font: 3, boldLevel: 7, pixelWidth: 800, spaceWidth: 5, columnWidth: 2300, printSpeed: 900, "
            "tiltHead: 0)");

  // A style action builds a new record even for the value held.
  auto before = initial();
  auto after = appReducer(before, SetFontAction{1});
  // A new style record makes the printer slice and the state new too, so such an action counts as
  // a change by identity.
  EXPECT_NE(after->printer->style, before->printer->style);
  EXPECT_EQ(after->printer->style->numberOfRows, 1);
  // Slices the action does not concern are shared with the old tree.
  EXPECT_EQ(after->printer->marking, before->printer->marking);
}

// Reports that repeat the value held must not look like changes. The same pointer comes back from
// the printer reducer, and appReducer then keeps the whole state.
TEST(PrinterReducer, ModuleReportsChangeTheSliceOnlyWhenTheyDiffer) {
  auto state = initial();
  const PrinterStatePtr printer = state->printer;
  EXPECT_EQ(printerReducer(printer, PrinterPowerPlaneSetStateAction{false}), printer);
  EXPECT_EQ(printerReducer(printer, PrinterHeadHomeAction{0}), printer);
  EXPECT_EQ(printerReducer(printer, InkPressureAction{0}), printer);
  EXPECT_EQ(appReducer(state, InkPressureAction{0}), state);

  EXPECT_TRUE(printerReducer(printer, PrinterPowerPlaneSetStateAction{true})->powerPlaneActive);
  EXPECT_EQ(printerReducer(printer, PrinterHeadHomeAction{1})->headHome, 1);
  // The pressure is stored as received, with no upper clamp at this size.
  EXPECT_EQ(printerReducer(printer, InkPressureAction{5000000})->inkPressure, 5000000);
  // The action holds a number, and a nonzero value such as 2 counts as true.
  EXPECT_TRUE(printerReducer(printer, PrinterRadiatorActiveAction{2})->radiatorActive);
  EXPECT_FALSE(printerReducer(printer, PrinterMoveHeadInOutAction{0})->moveHeadInOut);
  EXPECT_TRUE(printerReducer(printer, PrinterConnectedAction{})->connected);
  EXPECT_FALSE(printerReducer(printerReducer(printer, PrinterConnectedAction{}), PrinterDisconnectedAction{})->connected);

  auto loaded = printer->copyWith({.softwareVersion = 2801, .connected = true});
  // The given record becomes the slice itself: it is neither copied nor merged with the old one.
  EXPECT_EQ(printerReducer(printer, PrinterInitialStateAction{loaded}), loaded);
}

TEST(PrintHeadReducer, TogglesIgnoreTheFieldAndCleaningKeepsEveryValue) {
  auto head = initial()->printer->printhead;
  // Both actions carry 0 and the next one carries false, yet the three flags end up true. The new
  // value does not come from the action's field.
  auto toggled = printHeadReducer(printHeadReducer(head, PrintHeadMoveHeadAction{0}), AdjustNozzleAction{0});
  toggled = printHeadReducer(toggled, PrintHeadCleanOneTimeAction{false});
  EXPECT_TRUE(toggled->moveHead);
  EXPECT_TRUE(toggled->adjust);
  EXPECT_TRUE(toggled->cleanOneTime);

  auto chosen = printHeadReducer(printHeadReducer(head, PrintHeadNozzleAction{12}), NozzlesToAdjustAction{3, 16});
  // The nozzle list leaves no trace in the state. The record is new by identity but prints the
  // same, so the text comparison is what proves that no value moved.
  auto cleaned = printHeadReducer(chosen, PrintHeadCleanNozzlesAction{{12, 1}});
  EXPECT_NE(cleaned, chosen);
  EXPECT_EQ(cleaned->toString(), chosen->toString());
  EXPECT_EQ(cleaned->toString(),
            "PrintHeadState(moveHead: false, nozzles: 12, cleanOneTime: false, adjustNozzleOne: 3, "
            "adjustNozzleTwo: 16, adjust: false)");
}

// The counter runs down from the cartridge capacity, and the level is recomputed from it with each
// print.
TEST(PersistenceReducer, PrintCountAndInkLevel) {
  auto state = reduceAll(initial(), {PersistenceClearPrintCountAction{}});
  for (int i = 0; i < 5; ++i) state = appReducer(state, PersistenceIncreasePrintCountAction{});
  // Clearing sets the counter to 400 and five prints leave 395. That is 98.75 percent, which
  // rounds to 99.
  EXPECT_EQ(state->persistenceState->printCounter, 395);
  EXPECT_EQ(state->persistenceState->inkCartridgeLevelInPercent, 99);

  // The counter does not stop at zero: 1 goes to 0 and then to -1. The level for -1 of 400 is
  // -0.25 and rounds to 0.
  state = withPersistence({.printCounter = 1});
  state = reduceAll(state, {PersistenceIncreasePrintCountAction{}, PersistenceIncreasePrintCountAction{}});
  EXPECT_EQ(state->persistenceState->printCounter, -1);
  EXPECT_EQ(state->persistenceState->inkCartridgeLevelInPercent, 0);
  state = appReducer(state, PersistenceClearPrintCountAction{});
  EXPECT_EQ(state->persistenceState->printCounter, 400);
  EXPECT_EQ(state->persistenceState->inkCartridgeLevelInPercent, 100);
}

TEST(PersistenceReducer, MovesKeepIdsWithTheirSubtitles) {
  struct Case {
    Int from, to;
    Texts want;
  };
  // The target is the index in the finished list. Moving 0 to 2 takes out A, leaves B and C, and
  // puts A behind them. Index 3 is past the end of three entries and -1 is before the start, so
  // both leave the order alone.
  for (const Case& c : {Case{0, 2, {"B", "C", "A"}}, Case{2, 0, {"C", "A", "B"}}, Case{0, 3, {"A", "B", "C"}},
                        Case{-1, 0, {"A", "B", "C"}}, Case{1, 1, {"A", "B", "C"}}}) {
    auto state = withPersistence({.contractItems = Texts{"A", "B", "C"}});
    auto moved = appReducer(state, MoveContractItemAction{c.from, c.to});
    EXPECT_EQ(moved->persistenceState->contractItems, c.want) << c.from << "->" << c.to;
  }

  auto ids = withPersistence({.items = Texts{"1", "2", "3"}, .subItems = Texts{"a", "b", "c"}});
  // One action moves the ID and its subtitle together, which keeps equal indexes paired.
  auto moved = appReducer(ids, MoveItemAction{0, 2});
  EXPECT_EQ(moved->persistenceState->items, (Texts{"2", "3", "1"}));
  EXPECT_EQ(moved->persistenceState->subItems, (Texts{"b", "c", "a"}));

  // Both indexes exist in both lists here, but the lengths differ and the pairs can no longer be
  // relied on. The move is dropped and the same state returned.
  auto uneven = withPersistence({.items = Texts{"1", "2", "3"}, .subItems = Texts{"a", "b"}});
  EXPECT_EQ(appReducer(uneven, MoveItemAction{0, 1}), uneven);
}

TEST(PersistenceReducer, ListsAreValuesThatNoTwoStatesShare) {
  auto state = withPersistence({.items = Texts{"1"}, .subItems = Texts{"a"}, .contractItems = Texts{"A", "B", "C"}});
  // Adding an ID and adding its subtitle are separate actions. A caller has to dispatch both, or
  // the lists become uneven and MoveItemAction stops working. Deleting has the same rule.
  auto added = reduceAll(state, {AddItemsAction{"2"}, AddSubItemsAction{"b"}, AddContractItemsAction{"D"}});
  EXPECT_EQ(added->persistenceState->items, (Texts{"1", "2"}));
  EXPECT_EQ(added->persistenceState->subItems, (Texts{"a", "b"}));
  EXPECT_EQ(added->persistenceState->contractItems, (Texts{"A", "B", "C", "D"}));
  // The earlier state still holds its own lists.
  EXPECT_EQ(state->persistenceState->items, (Texts{"1"}));
  EXPECT_EQ(state->persistenceState->contractItems, (Texts{"A", "B", "C"}));

  // Index 1 refers to the list as it stands at that moment, A B C D, so B goes.
  auto deleted = reduceAll(added, {DeleteItemsAction{0}, DeleteSubItemsAction{0}, DeleteContractItemsAction{1}});
  EXPECT_EQ(deleted->persistenceState->items, (Texts{"2"}));
  EXPECT_EQ(deleted->persistenceState->subItems, (Texts{"b"}));
  EXPECT_EQ(deleted->persistenceState->contractItems, (Texts{"A", "C", "D"}));
  EXPECT_EQ(added->persistenceState->items, (Texts{"1", "2"}));
  // Three entries are left, so 3 is one past the last. An index out of range returns the same
  // state.
  EXPECT_EQ(appReducer(deleted, DeleteContractItemsAction{3}), deleted);
  EXPECT_EQ(appReducer(deleted, DeleteItemsAction{-1}), deleted);

  auto updated = appReducer(deleted, UpdateContractItemsAction{1, "X"});
  EXPECT_EQ(updated->persistenceState->contractItems, (Texts{"A", "X", "D"}));
  // Index 5 does not exist, and the list neither grows nor changes. The check is on contents, not
  // on identity.
  auto outOfRange = appReducer(deleted, UpdateContractItemsAction{5, "X"});
  EXPECT_EQ(outOfRange->persistenceState->contractItems, (Texts{"A", "C", "D"}));
}

TEST(PersistenceReducer, SettingsAndTheMoveHeadRanges) {
  // Either half may be none, which keeps its current value. 200 ms is raised to the lower bound of
  // 500.
  auto state = reduceAll(initial(), {PersistenceSetMoveHeadMultipleAction{200, std::nullopt}});
  EXPECT_EQ(state->persistenceState->moveHeadStepMs, 500);
  EXPECT_EQ(state->persistenceState->moveHeadCount, 3);
  // The step keeps the clamped 500, not the 200 first asked for, while 12 is lowered to 10.
  state = appReducer(state, PersistenceSetMoveHeadMultipleAction{std::nullopt, 12});
  EXPECT_EQ(state->persistenceState->moveHeadStepMs, 500);
  EXPECT_EQ(state->persistenceState->moveHeadCount, 10);

  state = reduceAll(state, {PersistenceSetAutoIncrementAction{true}, ChangePressureSensorActiveAction{true},
                            PasswordSuccessAction{true}, ShowMoreSettingsAction{true},
                            PersistenceSetLastConnectedPortAction{"/dev/ttyUSB1"}});
  const PersistenceState& p = *state->persistenceState;
  EXPECT_TRUE(p.autoIncrementId && p.pressureSensorActive && p.passwordSuccess && p.showMoreSettings);
  EXPECT_EQ(p.lastConnectedPort, "/dev/ttyUSB1");
  // The capacity is not touched by any of these settings.
  EXPECT_EQ(p.inkCartridgeCapacityInPrints, 400);
}

// Readings belong to one open connection. They are dropped when the port closes, while the user's
// port choice outlives it.
TEST(ConnectionReducer, AClosedPortForgetsWhatWasReadFromTheModule) {
  communication::ModuleDiagnostics diagnostics;
  diagnostics.uptime = std::chrono::seconds(60);
  // Fills each of the four readings through its own action, so that their disappearance below
  // means something.
  auto state = reduceAll(initial(), {ConnectionUserSelectedPortAction{"COM3"},
                                     ConnectionAvailablePortsAction{{{"COM3", {"USB Serial", "FTDI", "", "A1"}}}},
                                     ConnectionPortConnectionStateAction{PortConnectionState::open},
                                     ConnectionXbeeIdentityReadAction{communication::XbeeIdentity{0x1A2B, 5}},
                                     ConnectionModuleFirmwareReadAction{{2801}},
                                     ConnectionModuleDiagnosticsReadAction{diagnostics},
                                     ConnectionModuleArmValveReadAction{communication::ModuleArmValve{}},
                                     ConnectionPortErrorStateAction{PortErrorState::none}});
  // Kept as a pointer so the next reduction can be checked for identity.
  const auto open = state->connectionState;
  EXPECT_EQ(open->userSelectedPort, "COM3");
  EXPECT_EQ(open->availablePorts.size(), 1u);
  EXPECT_TRUE(open->xbee && open->moduleFirmware && open->moduleDiagnostics && open->moduleArmValve);
  // A reading of none does not erase the one already held; the record stays the same.
  EXPECT_EQ(connectionReducer(open, ConnectionModuleArmValveReadAction{std::nullopt}), open);

  // A repeated report of an open port is no new connection and keeps the readings.
  auto stillOpen = appReducer(state, ConnectionPortConnectionStateAction{PortConnectionState::open});
  EXPECT_TRUE(stillOpen->connectionState->xbee.has_value());

  auto closed = appReducer(state, ConnectionPortConnectionStateAction{PortConnectionState::closed});
  const auto& c = *closed->connectionState;
  // One reading left behind is enough to fail this check.
  EXPECT_FALSE(c.xbee || c.moduleFirmware || c.moduleDiagnostics || c.moduleArmValve);
  EXPECT_EQ(c.userSelectedPort, "COM3");
  EXPECT_EQ(c.portConnectionState, PortConnectionState::closed);
}

TEST(AppReducer, UnrelatedActionsKeepTheVeryState) {
  auto state = initial();
  // These actions change no field of the state, so the same pointer has to come back. Building an
  // equal state instead would look like a change to anyone comparing by identity.
  for (const Action& action : std::vector<Action>{PrinterInitAction{}, ConnectionInitAction{}, PrinterPrintAction{},
                                                  PrinterSecondPrintAction{}, PrinterResetAction{},
                                                  AppExpandToNormalAction{}, ConnectionAutoConnectAction{},
                                                  ConnectionPrinterConnectedAction{}}) {
    EXPECT_EQ(appReducer(state, action), state) << actionName(action);
  }
}

TEST(AppReducer, WindowStateSystemInformationAndLog) {
  auto state = initial();
  auto minimized = appReducer(state, AppSetWindowStateAction{true});
  EXPECT_TRUE(minimized->minimized);
  // Changing the window flag shares the printer slice with the earlier state.
  EXPECT_EQ(minimized->printer, state->printer);

  auto system = std::make_shared<const SystemState>(SystemState{"Brannoc", "se.brannoc", "2.1.0", "77"});
  EXPECT_EQ(appReducer(state, SystemInformationAction{system})->systemState, system);

  auto logged = appReducer(state, LogAddEntryAction{"Skog AB", "41", kNow.addSeconds(3)});
  ASSERT_EQ(logged->logState->entries.size(), 2u);
  EXPECT_EQ(logged->logState->entries[1], (LogEntry{"Skog AB", "41", kNow.addSeconds(3)}));
  EXPECT_EQ(state->logState->entries.size(), 1u);
  // The log takes no part in equality.
  EXPECT_EQ(*logged, *state);
}

TEST(Actions, TextForms) {
  communication::ModuleDiagnostics diagnostics;
  diagnostics.resetReason = communication::ModuleResetReason::watchdog;
  diagnostics.uptime = std::chrono::seconds(12);
  struct Case {
    Action action;
    std::string text;
  };
  // The text is pinned as it stands and does not always follow the type name:
  // SystemInformationAction prints as SystemAction, and several actions print their fields alone.
  // Absent values print as null, except a missing MY, which prints as a dash. DL is printed in
  // hexadecimal, so 0x1A2B gives 1A2B. Diagnostics list their counters even when these are zero.
  const std::vector<Case> cases = {
      {SystemInformationAction{}, "SystemAction { }"},
      {PrinterInitAction{}, "PrinterInitAction { }"},
      {PrinterInitialStateAction{}, "PrinterInitialStateAction { }"},
      {SetFontAction{2}, "SetFontAction(value: 2)"},
      {PrinterRadiatorActiveAction{1}, "PrinterRadiatorActive(value: 1)"},
      {PrinterPowerPlaneSetStateAction{true}, "PrinterPowerPlaneSetStateCommand(value: true)"},
      {InkPressureAction{17}, "InkPressure(value: 17)"},
      {SetTiltHeadAction{3}, "SetTiltHeadAction(value: 3)"},
      {ConnectionUserSelectedPortAction{"COM3"}, "ConnectionUserSelectedPortAction(portName: COM3)"},
      {ConnectionPortConnectionStateAction{PortConnectionState::tryOpen},
       "ConnectionPortConnectionState(portConnectionState: PortConnectionState.tryOpen)"},
      {ConnectionPortErrorStateAction{PortErrorState::noSavedPort},
       "ConnectionPortErrorState(portErrorState: PortErrorState.noSavedPort)"},
      {ConnectionXbeeIdentityReadAction{communication::XbeeIdentity{0x1A2B, std::nullopt}},
       "ConnectionXbeeIdentityRead(xbee: XbeeIdentity(DL: 1A2B, MY: -))"},
      {ConnectionXbeeIdentityReadAction{}, "ConnectionXbeeIdentityRead(xbee: null)"},
      {ConnectionModuleFirmwareReadAction{{2801}}, "ConnectionModuleFirmwareRead(firmware: ModuleFirmware(2801))"},
      {ConnectionModuleDiagnosticsReadAction{diagnostics},
       "ConnectionModuleDiagnosticsRead({module_reset_reason: watchdog, module_uptime_s: 12, "
       "module_checksum_errors: 0, module_frame_errors: 0, module_uart_overruns: 0, module_uart_line_errors: 0, "
       "module_accelerometer_restarts: 0, module_event_log_overflows: 0, module_stack_never_used_bytes: 0, "
       "module_stack_size_bytes: 0})"},
      {ConnectionModuleArmValveReadAction{}, "ConnectionModuleArmValveRead(null)"},
      {PersistenceSetMoveHeadMultipleAction{200, std::nullopt},
       "PersistenceSetMoveHeadMultipleAction(stepMs: 200, count: null)"},
      {MoveItemAction{0, 2}, "MoveItemAction(from: 0, to: 2)"},
      {MoveContractItemAction{2, 0}, "MoveContractItemAction(from: 2, to: 0)"},
      {UpdateContractItemsAction{1, "X"}, "UpdateContractItemsAction(index: 1, contractItem: X)"},
      {AddContractItemsAction{"C1"}, "items: C1"},
      {ShowMoreSettingsAction{true}, "showMoreSettings: true"},
      {ChangePressureSensorActiveAction{false}, "ChangePressureSensorActive: false"},
      {PasswordSuccessAction{true}, "PasswordSuccessAction: true"},
      {PrintHeadCleanNozzlesAction{{3, 1}}, "payLoad: [3, 1]"},
      {PrintHeadMoveHeadAction{1}, "moveHead: 1"},
      {PrintHeadNozzleAction{4}, "nozzle: 4"},
      {PrintHeadCleanOneTimeAction{true}, "cleanOneTime: true"},
      {AdjustNozzleAction{0}, "adjust: 0"},
      {NozzlesToAdjustAction{3, 16}, "nozzleOne: 3, nozzleTwo: 16"},
      {PrinterPrintAction{}, "PrinterPrintAction"},
      {SetMarkingIdAction{"41"}, "SetMarkingIdAction"},
      {LogAddEntryAction{"A", "1", kNow}, "LogAddEntryAction"},
  };
  for (const Case& c : cases) EXPECT_EQ(toString(c.action), c.text);
  // Fails as soon as an action type is added or removed, a reminder to revisit the cases above and
  // the reducers.
  EXPECT_EQ(std::variant_size_v<Action>, 64u);
}

}  // namespace
