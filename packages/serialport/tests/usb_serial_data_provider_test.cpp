/*
 * Runs UsbSerialDataProvider against ports declared in FakeSerialPorts, with a pseudo-terminal
 * standing in for the device. The fixture declares ttyFAKE0 before a test opens it by name; the
 * test then plays the far end through a PtyEndpoint on the master descriptor. Results are read
 * from signals, captured log lines and the settings the fake recorded. The provider reads and
 * paces its writes on this thread's event loop, so tests must let the loop run, through runTask,
 * qWaitFor or a spy's wait, before they look.
 */
#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include "serialport/lib_serial_port.h"
#include "serialport/usb_serial_data_provider.h"
#include "testing/fake_serial_ports.h"
#include "testing/log_capture.h"
#include "testing/module_link.h"
#include "testing/pty_pair.h"
#include "testing/run_task.h"

using namespace std::chrono_literals;
using foundation::Bytes;
using serialport::UsbSerialDataProvider;
using testing_support::FakeSerialPorts;
using testing_support::runTask;

namespace {

// The providers are locals of the test bodies, so they are destroyed before the fixture's log, to
// which they hold a reference.
class ProviderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ports.reset();
    ports.declare("ttyFAKE0", pty.devicePath(), {"Printer link", "FTDI", "FT232R USB UART", "A1B2C3"});
  }
  void TearDown() override { ports.reset(); }

  // Collects what the application's side receives.
  Bytes collectReceived(UsbSerialDataProvider& provider, std::size_t count) {
    Bytes all;
    // The provider reads only when the event loop runs, so bytes sent just before this call are
    // still waiting in the terminal and are not missed.
    auto c = QObject::connect(&provider, &foundation::SerialDataProvider::received,
                              [&](const Bytes& chunk) { all.insert(all.end(), chunk.begin(), chunk.end()); });
    // Counts bytes, not signals, because the terminal may join or split what was sent.
    EXPECT_TRUE(QTest::qWaitFor([&] { return all.size() >= count; }, 30000));
    // The lambda refers to the local `all`, so the connection must end before this function
    // returns.
    QObject::disconnect(c);
    return all;
  }

  FakeSerialPorts& ports = FakeSerialPorts::use();
  testing_support::PtyPair pty;
  testing_support::LogCapture log;
};

}  // namespace

TEST_F(ProviderTest, OpensConfiguredAndReceivesWhatTheFarEndWrites) {
  UsbSerialDataProvider provider(log.logger());
  ASSERT_TRUE(runTask(provider.open("ttyFAKE0")));
  // The rate is open()'s default argument; the log line shows the rate read back from the port
  // where that succeeds.
  EXPECT_EQ(log.count(foundation::Level::info, "UsbSerialDataProvider: Port open:ttyFAKE0@57600-8N1"), 1)
      << log.dump();
  const auto config = ports.config("ttyFAKE0");
  EXPECT_EQ(config.baud, 57600);
  EXPECT_EQ(config.bits, 8);
  EXPECT_EQ(config.parity, SP_PARITY_NONE);
  EXPECT_EQ(config.stopbits, 1);
  EXPECT_EQ(config.flow, SP_FLOWCONTROL_NONE);

  testing_support::PtyEndpoint farEnd(pty.masterFd());
  farEnd.send({0x12, 0x00, 0x04});
  farEnd.send({0x02, 0x01, 0x01, 0x00, 0x06});
  EXPECT_EQ(collectReceived(provider, 8), (Bytes{0x12, 0x00, 0x04, 0x02, 0x01, 0x01, 0x00, 0x06}));
  runTask(provider.close());
}

TEST_F(ProviderTest, WrittenChunksReachTheFarEndInOrder) {
  UsbSerialDataProvider provider(log.logger());
  ASSERT_TRUE(runTask(provider.open("ttyFAKE0", 115200)));
  EXPECT_EQ(ports.config("ttyFAKE0").baud, 115200);
  testing_support::PtyEndpoint farEnd(pty.masterFd());
  Bytes arrived;
  QObject::connect(&farEnd, &testing_support::ModuleLink::received,
                   [&](const Bytes& chunk) { arrived.insert(arrived.end(), chunk.begin(), chunk.end()); });

  Bytes expected;
  for (int i = 0; i < 40; ++i) {
    // Lengths cycle from 1 to 9 and the fill byte is the index: i = 8 gives nine bytes of 8, i = 9
    // one byte of 9. A lost, repeated or swapped chunk therefore changes the 190 bytes expected.
    Bytes chunk(static_cast<std::size_t>(1 + i % 9), static_cast<std::uint8_t>(i));
    expected.insert(expected.end(), chunk.begin(), chunk.end());
    // A chunk the device takes whole leaves the queue empty and starts no timer, so the next one
    // is also written at once. Only after a partial write do later chunks queue for the timer,
    // which fires in the wait below.
    provider.write(chunk);
  }
  ASSERT_TRUE(QTest::qWaitFor([&] { return arrived.size() >= expected.size(); }, 30000));
  EXPECT_EQ(arrived, expected);
  runTask(provider.close());
}

TEST_F(ProviderTest, PullingThePortEndsTheProviderOnce) {
  UsbSerialDataProvider provider(log.logger());
  ASSERT_TRUE(runTask(provider.open("ttyFAKE0")));
  QSignalSpy closed(&provider, &foundation::SerialDataProvider::closed);

  ports.unplug("ttyFAKE0");
  ASSERT_TRUE(closed.wait(30000));
  EXPECT_TRUE(provider.isClosed());
  // Once closing has joined the reader, every failure report it made is
  // posted; handle them before counting.
  runTask(provider.close());
  QCoreApplication::processEvents();
  EXPECT_EQ(closed.count(), 1);
  EXPECT_EQ(log.count(foundation::Level::info, "UsbSerialDataProvider: port closed unexpectedly, closing inputStream"),
            1)
      << log.dump();

  // close() returns at once when closing has already begun, so repeated calls emit nothing.
  runTask(provider.close());
  runTask(provider.close());
  EXPECT_EQ(closed.count(), 1);
  provider.write({1, 2, 3});  // ignored once closed
}

TEST_F(ProviderTest, AWriteFailingAfterThePullIsNotASecondUnexpectedClose) {
  UsbSerialDataProvider provider(log.logger());
  ASSERT_TRUE(runTask(provider.open("ttyFAKE0")));
  QSignalSpy closed(&provider, &foundation::SerialDataProvider::closed);

  // The application writes while the pulled port is being closed: the
  // reader and the writer both fail, but the port went away only once.
  ports.unplug("ttyFAKE0");
  // A failing write posts its report to the event loop, where it competes with the read side's.
  // onFailure() logs the unexpected close only for the report that comes before closing has begun.
  provider.write({1, 2, 3});
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return log.count("UsbSerialDataProvider: port closed unexpectedly") > 0; }, 30000));
  provider.write({4, 5, 6});
  // wait() sees only signals emitted after it is called, and closed may already have come during
  // the wait for the log line; hence the count is tested first.
  ASSERT_TRUE(closed.count() == 1 || closed.wait(30000));
  runTask(provider.close());
  // Handles a write failure that is still queued, so that a second log line or signal would show
  // in the counts.
  QCoreApplication::processEvents();
  EXPECT_EQ(log.count(foundation::Level::info, "UsbSerialDataProvider: port closed unexpectedly, closing inputStream"),
            1)
      << log.dump();
  EXPECT_EQ(closed.count(), 1);
}

TEST_F(ProviderTest, UnknownPortNameFailsTheOpenAndAPortThatCannotOpenGivesFalse) {
  UsbSerialDataProvider unknown(log.logger());
  EXPECT_THROW(runTask(unknown.open("ttyNOPE")), serialport::SerialPortException);
  runTask(unknown.close());
  EXPECT_EQ(log.count("closed"), 0) << "no port handle was looked up, so none is closed";

  // The name can be looked up but its device path cannot be opened, so open() gets past the lookup
  // that throws and gives false.
  ports.declare("ttyGONE", "/nonexistent/tty-device");
  UsbSerialDataProvider gone(log.logger());
  QSignalSpy closed(&gone, &foundation::SerialDataProvider::closed);
  EXPECT_FALSE(runTask(gone.open("ttyGONE")));
  EXPECT_EQ(log.count(foundation::Level::error, "UsbSerialDataProvider: Port not opened: open failed"), 1) << log.dump();
  EXPECT_TRUE(gone.isClosed());
  // open() has closed the provider itself, without a call from here.
  EXPECT_EQ(closed.count(), 1);
  EXPECT_EQ(log.count("UsbSerialDataProvider: ttyGONE closed"), 1);
}

TEST_F(ProviderTest, ListPortsInfoCachesDescriptorsWhileAPortStaysListed) {
  testing_support::PtyPair other;
  ports.declare("ttyFAKE1", other.devicePath(), {"GPS", "u-blox", "u-blox 7", "77"});

  auto list = runTask(UsbSerialDataProvider::listPortsInfo());
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].first, "ttyFAKE0");
  EXPECT_EQ(list[0].second, (serialport::UsbPortInfo{"Printer link", "FTDI", "FT232R USB UART", "A1B2C3"}));
  EXPECT_EQ(list[1].second.manufacturer, "u-blox");
  // One read for each of the two ports. The descriptor cache is static and outlives a provider, so
  // this count needs both names to be absent from it at the start.
  EXPECT_EQ(ports.descriptorReads(), 2);

  // Nothing missing: no lookup.
  list = runTask(UsbSerialDataProvider::listPortsInfo());
  EXPECT_EQ(ports.descriptorReads(), 2);

  // A skipped port that was never cached shows empty texts and is not read.
  testing_support::PtyPair third;
  ports.declare("ttyFAKE2", third.devicePath(), {"In use", "X", "Y", "Z"});
  list = runTask(UsbSerialDataProvider::listPortsInfo({"ttyFAKE2"}));
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[2].first, "ttyFAKE2");
  EXPECT_EQ(list[2].second, serialport::UsbPortInfo{});
  EXPECT_EQ(ports.descriptorReads(), 2);

  // A port that leaves the listing is forgotten and read again when it returns.
  ports.remove("ttyFAKE1");
  // This listing is what drops the cached ttyFAKE1; without it the old "u-blox 7" entry would
  // survive the new declaration. ttyFAKE2 stays in the skip set, since it is still uncached and
  // would add a read.
  list = runTask(UsbSerialDataProvider::listPortsInfo({"ttyFAKE2"}));
  ASSERT_EQ(list.size(), 2u);
  ports.declare("ttyFAKE1", other.devicePath(), {"GPS", "u-blox", "u-blox 8", "78"});
  list = runTask(UsbSerialDataProvider::listPortsInfo({"ttyFAKE2"}));
  // The two first reads plus one for the returned ttyFAKE1.
  EXPECT_EQ(ports.descriptorReads(), 3);
  // Declared again, ttyFAKE1 now comes last in the listing, after ttyFAKE2.
  EXPECT_EQ(list[2].second.productName, "u-blox 8");

  EXPECT_EQ(runTask(UsbSerialDataProvider::listPortsAsync()),
            (std::vector<std::string>{"ttyFAKE0", "ttyFAKE2", "ttyFAKE1"}));
}

TEST(SerialCommPortNames, GiveNoListOffWindows) { EXPECT_FALSE(serialport::readSerialCommPortNames().has_value()); }

TEST_F(ProviderTest, AFailedLookUpCarriesTheSerialPortCode) {
  UsbSerialDataProvider unknown(log.logger());
  try {
    runTask(unknown.open("ttyNOPE"));
    ADD_FAILURE() << "the unknown port was opened";
  } catch (const foundation::CodedError& e) {
    // The literal pins the text of the code itself, so changing the constant kPort fails here.
    EXPECT_EQ(e.code(), "serial.port");
  }
  runTask(unknown.close());
}

// One program at a time on a port: a second opening, from this program or
// another, fails with the busy code and leaves the holder's link alone; the
// port is free again once the holder closes it.
TEST_F(ProviderTest, APortHeldElsewhereFailsBusyAndTheHolderKeepsItsLink) {
  UsbSerialDataProvider holder(log.logger());
  ASSERT_TRUE(runTask(holder.open("ttyFAKE0")));

  UsbSerialDataProvider second(log.logger());
  try {
    // The device opens a second time, but flock() locks belong to an open file description, so the
    // two openings conflict even within one process.
    runTask(second.open("ttyFAKE0"));
    ADD_FAILURE() << "a second opening of a held port succeeded";
  } catch (const foundation::CodedError& e) {
    EXPECT_EQ(e.code(), serialport::SerialPortException::kBusy);
  }
  EXPECT_TRUE(second.isClosed());
  // Dropped, as this provider has closed; if it got through, 0x55 would spoil the comparison of
  // the arrived bytes below.
  second.write({0x55});

  testing_support::PtyEndpoint farEnd(pty.masterFd());
  Bytes arrived;
  QObject::connect(&farEnd, &testing_support::ModuleLink::received,
                   [&](const Bytes& chunk) { arrived.insert(arrived.end(), chunk.begin(), chunk.end()); });
  holder.write({0x01, 0x02});
  ASSERT_TRUE(QTest::qWaitFor([&] { return arrived.size() >= 2; }, 30000));
  EXPECT_EQ(arrived, (Bytes{0x01, 0x02}));
  runTask(holder.close());

  // A provider serves one opening and its closing flags are not reset, so the retry needs a new
  // one. Closing the holder's descriptor has released the lock.
  UsbSerialDataProvider next(log.logger());
  EXPECT_TRUE(runTask(next.open("ttyFAKE0")));
  runTask(next.close());
}
