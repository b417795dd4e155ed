// The whole byte path over a pseudo-terminal: the application's provider,
// the test libserialport, and the simulated module answering real frames.
#include <QTest>
#include <gtest/gtest.h>

#include "communication/protocol/osi_stack/byte_list_to_token_list.h"
#include "communication/protocol/osi_stack/physical_bytes.h"
#include "serialport/usb_serial_data_provider.h"
#include "testing/fake_serial_ports.h"
#include "testing/log_capture.h"
#include "testing/module_simulator.h"
#include "testing/pty_pair.h"
#include "testing/run_task.h"

using namespace communication;

// The provider opens the device side of the pseudo-terminal under a declared port name, while the
// simulated module sits on the master side. Both directions therefore pass through real reads and
// writes.
TEST(ModuleBytePath, APingFrameIsAnsweredThroughThePseudoTerminal) {
  auto& ports = testing_support::FakeSerialPorts::use();
  testing_support::PtyPair pty;
  ports.declare("ttyMODULE", pty.devicePath());
  testing_support::PtyEndpoint farEnd(pty.masterFd());
  testing_support::SimulatedModule module(farEnd);
  testing_support::LogCapture log;

  serialport::UsbSerialDataProvider provider(log.logger());
  ASSERT_TRUE(testing_support::runTask(provider.open("ttyMODULE")));
  ByteListToTokenList splitter;
  std::vector<QuarnelResponse> responses;
  // Chunks need not match frames, so one splitter serves them all and a chunk may add no response,
  // one or several.
  QObject::connect(&provider, &foundation::SerialDataProvider::received, [&](const Bytes& chunk) {
    for (const auto& frame : splitter.feed(chunk)) responses.push_back(parseResponseFrame(frame));
  });

  provider.write(commandFrameBytes(1, {QuarnelCommandId::PING, {}}));
  // The id 0x12 equals the start byte, so it has to be escaped in the command and again in the
  // answer.
  provider.write(commandFrameBytes(0x12, {QuarnelCommandId::SET_BOLD_LEVEL, {5}}));
  // qWaitFor keeps the event loop running so that received chunks are delivered, and it returns as
  // soon as both answers are in.
  ASSERT_TRUE(QTest::qWaitFor([&] { return responses.size() >= 2; }, 30000));

  ASSERT_EQ(module.received().size(), 2u);
  EXPECT_EQ(module.received()[0].frameId, 1);
  // 51 is 0x33, the PING code on the wire.
  EXPECT_EQ(module.received()[0].code, 51);
  EXPECT_EQ(module.received()[1].frameId, 0x12);
  EXPECT_EQ(module.received()[1].payload, (Bytes{5}));
  EXPECT_EQ(responses[0].frameId, 1);
  EXPECT_EQ(responses[0].status, ResponseStatus::frameOk);
  EXPECT_EQ(responses[0].payload.payload, module.entities().pingAnswer);
  EXPECT_EQ(responses[1].frameId, 0x12);
  EXPECT_EQ(module.entities().boldLevel, 5);

  // Closed while splitter and responses still exist: the handler refers to both, and they are
  // destroyed before the provider.
  testing_support::runTask(provider.close());
  ports.remove("ttyMODULE");
}
