// The stop signals reach the event loop as `received`, one emission each,
// and the handlers before them come back when the object goes.
#include "foundation/stop_signals.h"

#include <csignal>

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

class StopSignalsTest : public ::testing::TestWithParam<int> {};

TEST_P(StopSignalsTest, ASignalIsEmittedOnTheEventLoopAndTheProcessGoesOn) {
  foundation::StopSignals stops;
  QSignalSpy received(&stops, &foundation::StopSignals::received);
  ASSERT_EQ(std::raise(GetParam()), 0);
  // The handler only wrote a byte: nothing is emitted before the loop runs.
  EXPECT_EQ(received.count(), 0);
  ASSERT_TRUE(received.wait(30000));
  ASSERT_EQ(received.count(), 1);
  EXPECT_EQ(received.at(0).at(0).toInt(), GetParam());

  // A second one while the first is handled is told too.
  ASSERT_EQ(std::raise(GetParam()), 0);
  ASSERT_TRUE(received.wait(30000));
  EXPECT_EQ(received.count(), 2);
}

INSTANTIATE_TEST_SUITE_P(TermIntHup, StopSignalsTest, ::testing::Values(SIGTERM, SIGINT, SIGHUP),
                         [](const auto& info) { return foundation::StopSignals::name(info.param).substr(3); });

TEST(StopSignals, TheHandlerBeforeComesBackAndOnlyOneObjectAtATime) {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  struct sigaction before {};
  ASSERT_EQ(::sigaction(SIGHUP, &ignore, &before), 0);
  {
    foundation::StopSignals stops;
    EXPECT_THROW(foundation::StopSignals second, foundation::StopSignalsError);
    struct sigaction during {};
    ::sigaction(SIGHUP, nullptr, &during);
    EXPECT_NE(during.sa_handler, SIG_IGN);
  }
  struct sigaction after {};
  ::sigaction(SIGHUP, &before, &after);
  EXPECT_EQ(after.sa_handler, SIG_IGN);
  // A new one can be made once the first went.
  foundation::StopSignals again;
}

}  // namespace
