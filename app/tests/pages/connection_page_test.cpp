/*
 * Connection actions go into a recording store, and the tests check what the connection status
 * rules, the page and the port selector make of the resulting state. The status rules run as a
 * table: each row is dispatched action by action, then read once through the view model and once
 * through a freshly built page. The selector tests work the other way as well, from a choice in
 * the combo box back to an action in the store. Each test builds its own store, so no state
 * carries over between them.
 */
#include "ui/pages/connection/connection_page.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QSignalSpy>
#include <QTest>

#include "page_test_support.h"

namespace {

using namespace app_state;
using page_tests::RecordingStore;
using ui::ConnectionStatus;
using ui::ConnectionStatusViewModel;

// Fills in just the name of each port and leaves the second field at its default, so lists made
// from the same names in the same order are equal.
serialport::PortInfoList ports(std::initializer_list<const char*> names) {
  serialport::PortInfoList list;
  for (const char* name : names) list.push_back({name, {}});
  return list;
}

// One row of the rule table. The fields from port to listed are the input that is dispatched;
// status, busy and text are the expected result.
struct StatusCase {
  const char* name;
  PortConnectionState port;
  PortErrorState error;
  bool printerConnected;
  bool listed;
  ConnectionStatus status;
  bool busy;
  const char* text;
};

class ConnectionStatusRules : public ::testing::TestWithParam<StatusCase> {};

TEST_P(ConnectionStatusRules, GiveStatusBusyAndText) {
  const auto& c = GetParam();
  RecordingStore store;
  // The port is selected even when nothing is listed, so the rows with an empty list also have
  // ttyUSB1 chosen. Their silence therefore comes from the missing list and not from a missing
  // choice.
  if (c.listed) store.dispatch(ConnectionAvailablePortsAction{ports({"ttyUSB0", "ttyUSB1"})});
  store.dispatch(ConnectionUserSelectedPortAction{"ttyUSB1"});
  store.dispatch(ConnectionPortConnectionStateAction{c.port});
  store.dispatch(ConnectionPortErrorStateAction{c.error});
  if (c.printerConnected) store.dispatch(PrinterConnectedAction{});

  const auto model = ConnectionStatusViewModel::from(store.state());
  EXPECT_EQ(model.status, c.status);
  EXPECT_EQ(model.busy, c.busy);
  // The page is built after the dispatches, so this checks what it shows from the state it finds
  // at construction, not how it follows later changes.
  ui::ConnectionPage page(*store.store);
  EXPECT_EQ(page.statusText(), QString::fromUtf8(c.text));
  EXPECT_EQ(page.statusBusy(), c.busy);
}

using PC = PortConnectionState;
using PE = PortErrorState;
// The rows also fix which rule wins. A module in the bootloader outranks an open port with a
// connected printer, and a failed open outranks the plain "Port closed" although the port is
// closed in both cases. The name of a row becomes part of the test's name, so it must be unique
// and hold just letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, ConnectionStatusRules,
    ::testing::Values(
        StatusCase{"bootloaderWhileOpen", PC::open, PE::moduleInBootloader, true, true, ConnectionStatus::moduleInBootloader,
                   false, "The printer module is waiting for firmware"},
        StatusCase{"bootloaderWhileClosed", PC::closed, PE::moduleInBootloader, false, true,
                   ConnectionStatus::moduleInBootloader, false, "The printer module is waiting for firmware"},
        StatusCase{"openConnected", PC::open, PE::none, true, true, ConnectionStatus::connected, false, "Connected"},
        StatusCase{"openNotYet", PC::open, PE::none, false, true, ConnectionStatus::initializing, true,
                   "Initializing printer..."},
        StatusCase{"closed", PC::closed, PE::none, false, true, ConnectionStatus::portClosed, false, "Port closed"},
        StatusCase{"opening", PC::tryOpen, PE::none, false, true, ConnectionStatus::portClosed, false, "Port closed"},
        StatusCase{"failedToOpen", PC::closed, PE::failedToOpen, false, true, ConnectionStatus::openFailed, true,
                   "Failed to open port"},
        StatusCase{"noResponse", PC::closed, PE::noResponse, false, true, ConnectionStatus::noResponse, true,
                   "No response from printer"},
        StatusCase{"notAvailable", PC::closed, PE::portNotAvailable, false, true, ConnectionStatus::portNotAvailable,
                   false, "ttyUSB1 not available"},
        StatusCase{"noSavedPort", PC::closed, PE::noSavedPort, false, true, ConnectionStatus::selectPort, false,
                   "Select a port"},
        StatusCase{"portBusy", PC::closed, PE::portBusy, false, true, ConnectionStatus::portBusy, false,
                   "Port busy: ttyUSB1 is in use by another program"},
        // Nothing listed: silent, the busy flag of the rules kept.
        StatusCase{"emptyAfterFailedOpen", PC::closed, PE::failedToOpen, false, false, ConnectionStatus::silent, true,
                   ""},
        StatusCase{"emptyClosed", PC::closed, PE::none, false, false, ConnectionStatus::silent, false, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ConnectionStatusViewModel, NamesTheChosenPortElseTheSavedOne) {
  auto saved = AppState::initial({});
  saved = saved->copyWith({.persistenceState = saved->persistenceState->copyWith({.lastConnectedPort = "COM3"})});
  RecordingStore store(saved);
  // COM1 is listed so that the status is not silent, and COM3 is left out so that the name in the
  // message can come only from the saved port.
  store.dispatch(ConnectionAvailablePortsAction{ports({"COM1"})});
  store.dispatch(ConnectionPortErrorStateAction{PortErrorState::portNotAvailable});
  EXPECT_EQ(ui::connectionStatusMessage(ConnectionStatusViewModel::from(store.state())), "COM3 not available");

  // An empty choice of this run does not fall through to the saved port.
  store.dispatch(ConnectionUserSelectedPortAction{""});
  // An empty string counts as a choice: the name becomes "" and not "COM3".
  EXPECT_EQ(ConnectionStatusViewModel::from(store.state()).portName, "");
}

TEST(PortSelector, ListsPortsSelectsAndDispatchesTheChoice) {
  RecordingStore store;
  ui::ConnectionPage page(*store.store);
  auto* combo = page.portSelector()->comboBox();
  // The page is never shown in this test, so isVisible() would be false throughout.
  // isVisibleTo(&page) tells whether the combo box would appear if the page did.
  EXPECT_FALSE(combo->isVisibleTo(&page));  // nothing listed: the spinner and "Listing available ports..."

  store.dispatch(ConnectionAvailablePortsAction{ports({"ttyUSB0", "ttyUSB1"})});
  ASSERT_EQ(combo->count(), 2);
  EXPECT_TRUE(combo->isVisibleTo(&page));
  EXPECT_EQ(combo->currentIndex(), -1);

  store.clear();
  // Emitting the signal does not itself move the current index, which is still -1 here. The text
  // checked at the end thus shows that the selector took up the choice.
  combo->activated(1);
  store.settle();
  ASSERT_EQ(store.sent<ConnectionUserSelectedPortAction>().size(), 1u);
  EXPECT_EQ(store.sent<ConnectionUserSelectedPortAction>()[0].portName, "ttyUSB1");
  EXPECT_EQ(combo->currentText(), "ttyUSB1");
}

TEST(PortSelector, AnEqualPortListDoesNotRebuildTheSelector) {
  RecordingStore store;
  ui::PortSelector selector(*store.store);
  store.dispatch(ConnectionAvailablePortsAction{ports({"ttyUSB0", "ttyUSB1"})});
  // Rebuilds are compared with this baseline, so the test does not depend on how many were needed
  // to set the selector up.
  const int rebuilds = selector.rebuilds();
  // Emptying the combo box removes rows from its model, so this spy notices a refill even if the
  // rebuild counter missed it.
  QSignalSpy resets(selector.comboBox()->model(), &QAbstractItemModel::rowsRemoved);

  store.dispatch(ConnectionAvailablePortsAction{ports({"ttyUSB0", "ttyUSB1"})});
  store.dispatch(ConnectionPortErrorStateAction{PortErrorState::noResponse});  // another field of the slice
  EXPECT_EQ(selector.rebuilds(), rebuilds);
  EXPECT_EQ(resets.count(), 0);

  // Order is part of equality: the same two ports swapped count as a new list and cost exactly one
  // rebuild.
  store.dispatch(ConnectionAvailablePortsAction{ports({"ttyUSB1", "ttyUSB0"})});
  EXPECT_EQ(selector.rebuilds(), rebuilds + 1);
}

}  // namespace
