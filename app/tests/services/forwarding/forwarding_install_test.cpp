// The forwarding start-up step builds the process's service and starts it.
#include <gtest/gtest.h>

#include "program/program.h"
#include "program/startup_sequence.h"
#include "service_fixture.h"
#include "services/forwarding/forwarding_install.h"

using forwarding_test::kTimmer;
using forwarding_test::ServiceTest;

TEST_F(ServiceTest, TheForwardingStepStartsTheProcesssService) {
  program::Program program;
  program.provide(*client);
  services::installForwarding(program);
  std::vector<program::Step> steps;
  // Just the step of that name is picked, so the other start-up steps don't run here.
  for (const auto& step : program.startup().steps()) {
    if (step.name == "forwarding") steps.push_back(step);
  }
  ASSERT_EQ(steps.size(), 1u);
  testing_support::LogCapture startupLog;
  run(program::runSteps(steps, {}, startupLog.logger()));
  EXPECT_EQ(startupLog.count("nothing to do"), 0) << startupLog.dump();

  auto* started = program.find<services::ForwardingService>();
  ASSERT_NE(started, nullptr);
  EXPECT_EQ(services::ForwardingService::instance(), started);
  // The load starts after the step has run, so seeing it in progress means that the service is
  // following the database and not merely built.
  const auto load = startLoad({kTimmer});
  ASSERT_TRUE(waitFor([&] { return started->progress() && started->progress()->load.id == load.id; }));
  run(program.shutDown());
  // started is still read after shutDown, so the step's service has to exist while program does;
  // it has merely let go of its load.
  EXPECT_FALSE(started->activeLoadId()) << "stopped before the database closes";
}
