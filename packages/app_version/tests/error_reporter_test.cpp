/*
 * Tests the reporter's queue, its limits, its handling of failed deliveries and its place in the
 * error hooks. Most tests report errors, attach the signed-in client and let settle() run the
 * event loop until the rows reach the fake table. The hook test uses a sender of its own that
 * finishes without suspending, so it needs no event loop.
 */
#include "app_version/error_reporter.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include "backend_fixture.h"
#include "foundation/async.h"
#include "foundation/error_hooks.h"

namespace {

using app_version::ErrorReporter;
using app_version_test::Json;

// The runtime_error type is what puts "std::runtime_error: " at the start of the expected
// fingerprints.
std::exception_ptr errorOf(const std::string& message) { return std::make_exception_ptr(std::runtime_error(message)); }

class ErrorReporterTest : public app_version_test::BackendFixture {
 protected:
  ErrorReporterTest() {
    fake.rest().setIdentity("client_error", "id");
    // The base fixture has signed in already; each test here starts without a session and signs in
    // when it needs one.
    run(client->signOut());
  }

  const std::vector<Json>& rows() { return fake.table("client_error"); }

  // Runs the event loop until the fake holds `expectedRows` and the reporter
  // has nothing left to send, for at most a few seconds.
  void settle(ErrorReporter& reporter, std::size_t expectedRows) {
    (void)QTest::qWaitFor([&] { return reporter.queued() == 0 && rows().size() >= expectedRows; }, 30000);
    // The wait ends at or above the expected count, so this exact comparison also catches surplus
    // rows.
    ASSERT_EQ(rows().size(), expectedRows);
  }
};

TEST_F(ErrorReporterTest, QueuesUntilSignedInThenSendsInOrderWithTheBuild) {
  ErrorReporter reporter(clock);
  reporter.report(errorOf("first"), "", "async");
  reporter.report(errorOf("second"), "", "qt");
  reporter.attach(*client);
  EXPECT_EQ(reporter.queued(), 2u);  // nobody signed in: kept
  // Both rows were queued without a build; the expected value below shows that it is filled in
  // when they are sent.
  reporter.setBuild(26112501);

  // The session change alone has to start the delivery, as nothing is reported or attached after
  // it.
  run(client->signInWithPassword("m1@machine.local", "secret"));
  // A failed assertion inside settle() leaves just that function; this wrapper ends the test
  // before rows() is indexed.
  ASSERT_NO_FATAL_FAILURE(settle(reporter, 2));
  EXPECT_EQ(rows()[0]["message"], "first");
  EXPECT_EQ(rows()[0]["context"], "async");
  EXPECT_EQ(rows()[1]["message"], "second");
  EXPECT_EQ(rows()[1]["context"], "qt");
  for (const auto& row : rows()) {
    EXPECT_EQ(row["application"], "brannoc");
    EXPECT_EQ(row["platform"], "linux");
    EXPECT_EQ(row["build"], 26112501);
    EXPECT_EQ(row["occurred_at"], "2026-11-25T08:00:00.000Z");
    EXPECT_EQ(row["fingerprint"], "std::runtime_error: " + row["message"].get<std::string>());
  }
}

TEST_F(ErrorReporterTest, SendsEachDistinctErrorOnceAndAtMostTwentyPerRun) {
  run(client->signInWithPassword("m1@machine.local", "secret"));
  ErrorReporter reporter(clock);
  reporter.attach(*client);
  // Blank lines, uneven indentation and a fourth frame must not affect the fingerprint, so the
  // next two reports count as one error despite their different messages.
  const std::string stack = "\n   \n  at thrower (a.cpp:10)\n at caller (b.cpp:20)\nat main\nat start\n";
  reporter.report(errorOf("disk full on /a"), stack, "qt");
  reporter.report(errorOf("disk full on /b"), "at thrower (a.cpp:10)\nat caller (b.cpp:20)\nat main", "qt");
  settle(reporter, 1);
  EXPECT_EQ(rows()[0]["fingerprint"],
            "std::runtime_error: at thrower (a.cpp:10) | at caller (b.cpp:20) | at main");

  for (int i = 0; i < 25; ++i) reporter.report(errorOf("error " + std::to_string(i)), "", "async");
  settle(reporter, 20);
  // The stack error above used one of the 20 places, which leaves 19 for "error 0" to "error 18".
  EXPECT_EQ(rows().back()["message"], "error 18");
}

TEST_F(ErrorReporterTest, ClipsMessageStackAndFingerprint) {
  run(client->signInWithPassword("m1@machine.local", "secret"));
  ErrorReporter reporter(clock);
  reporter.attach(*client);
  reporter.report(errorOf(std::string(2500, 'm')), std::string(10000, 's'), "async");
  settle(reporter, 1);
  EXPECT_EQ(rows()[0]["message"].get<std::string>().size(), 2000u);
  EXPECT_EQ(rows()[0]["stack"].get<std::string>().size(), 8000u);
  // The single stack line is clipped to 8000 characters first, then clipped to 300 together with
  // the type name in front of it.
  EXPECT_EQ(rows()[0]["fingerprint"].get<std::string>().size(), 300u);
}

TEST_F(ErrorReporterTest, DropsARefusedRowAndKeepsOnesThatCouldNotBeDelivered) {
  run(client->signInWithPassword("m1@machine.local", "secret"));
  ErrorReporter reporter(clock);
  fake.addFault(fake_backend::Fault::errorAnswer("/rest/v1/client_error", 403, "42501", "permission denied"));
  reporter.report(errorOf("refused"), "", "async");
  reporter.report(errorOf("kept"), "", "async");
  // Both rows are already queued, so one flush meets the refusal, drops the first row and goes on
  // to the second.
  reporter.attach(*client);
  settle(reporter, 1);
  EXPECT_EQ(rows()[0]["message"], "kept");

  fake.refuseConnections();
  reporter.report(errorOf("offline"), "", "async");
  fake.acceptConnections();
  // A row stays in the queue until its sending has ended, so it is still counted here.
  EXPECT_EQ(reporter.queued(), 1u);
  // Whether this report starts a new flush or joins a running one, the queue keeps "offline" ahead
  // of "later".
  reporter.report(errorOf("later"), "", "async");
  settle(reporter, 3);
  EXPECT_EQ(rows()[1]["message"], "offline");
  EXPECT_EQ(rows()[2]["message"], "later");
}

TEST_F(ErrorReporterTest, ChainsIntoTheHooksWithoutLoopingOnItsOwnErrors) {
  std::vector<std::string> earlier;
  // Installed before chainIntoHooks(), so the reporter finds it as the previous hook and forwards
  // to it.
  foundation::setAsyncErrorHook([&](std::exception_ptr error, const std::string&) {
    earlier.push_back(foundation::errorText(error));
    return false;
  });
  ErrorReporter reporter(clock);
  reporter.chainIntoHooks();
  std::vector<Json> sent;
  reporter.attach([&](Json row) -> QCoro::Task<> {
    sent.push_back(row);
    // An error raised while reporting is not reported again.
    foundation::reportAsyncError(errorOf("inside"));
    co_return;
  });

  // False is the earlier hook's answer, passed on unchanged by the reporter.
  EXPECT_FALSE(foundation::reportAsyncError(errorOf("boom")));
  auto failing = []() -> QCoro::Task<> {
    // The co_return after it is not reached but makes the lambda a coroutine, so the error is
    // raised in the task and not by the call failing().
    throw std::logic_error("detached failure");
    co_return;
  };
  foundation::startDetached(failing(), "test step");

  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0]["message"], "boom");
  EXPECT_EQ(sent[1]["message"], "detached failure");
  EXPECT_EQ(sent[1]["context"], "async");
  // The earlier hook still sees every error, its own sender's included.
  EXPECT_EQ(earlier, (std::vector<std::string>{"inside", "boom", "inside", "detached failure"}));
  // The hooks are process-wide and refer to locals of this test, so they must be removed before it
  // ends.
  foundation::setAsyncErrorHook(nullptr);
  foundation::setFrameworkErrorHook(nullptr);
}

}  // namespace
