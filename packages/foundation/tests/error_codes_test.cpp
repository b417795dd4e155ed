// The failures foundation hands out carry stable codes under one base.
#include <sys/stat.h>

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/async.h"
#include "foundation/data_protection.h"
#include "foundation/error.h"
#include "foundation/preferences.h"
#include "testing/manual_clock.h"
#include "testing/temp_dir.h"

using namespace std::chrono_literals;

namespace {

// The code of the CodedError `fn` throws ("" when it throws none).
std::string codeOf(const std::function<void()>& fn) {
  // Only a CodedError is turned into its code. An exception of another type leaves this function
  // and fails the test, so it cannot pass for a missing code.
  try {
    fn();
  } catch (const foundation::CodedError& e) {
    return e.code();
  }
  return "";
}

std::vector<std::uint8_t> bytesOf(std::string_view text) { return {text.begin(), text.end()}; }

// Waits for as long as `pending` has no outcome, which makes it the work that runs out of time
// below.
QCoro::Task<int> answer(std::shared_ptr<foundation::Pending<int>> pending) {
  auto waited = pending->wait();
  co_return co_await waited;
}

}  // namespace

TEST(ErrorCodes, FoundationFailuresCarryTheirCodes) {
  testing_support::TempDir dir;
  foundation::MemoryPreferences prefs;
  // From here on both setString and remove throw, which the first two cases rely on.
  prefs.setFailWrites(true);
  foundation::KeyFileDataProtection mine(dir.file("mine.key"));
  foundation::KeyFileDataProtection other(dir.file("other.key"));
  // Sealed up front with the key of `mine`, so that opening it with `other` fails on the key while
  // the purpose matches.
  const auto sealed = mine.protect(bytesOf("session"), "auth_session");
  const auto openKey = dir.write("open.key", std::string(32, 'k'));
  ::chmod(openKey.c_str(), 0644);
  // Built outside codeOf, so the constructor must accept the exposed file; the failure has to come
  // from protect() inside its case.
  foundation::KeyFileDataProtection exposed(openKey);
  testing_support::ManualClock clock;
  // Left without an outcome while the cases run, so only the clock can end the wait on it.
  auto late = foundation::Pending<int>::make();

  // `what` names the case in a failure message, `fail` provokes the failure, and `code` is the
  // exact text expected.
  struct Case {
    const char* what;
    std::function<void()> fail;
    std::string code;
  };
  // The lambdas capture by reference and run only in the loop below, while all the objects they
  // use are still in scope.
  const std::vector<Case> cases{
      {"a refused write", [&] { prefs.setString("k", "v"); }, "preferences.unwritable"},
      {"a refused removal", [&] { prefs.remove("k"); }, "preferences.unwritable"},
      {"another user's seal", [&] { (void)other.unprotect(sealed, "auth_session"); }, "data_protection.unreadable"},
      {"text that is no seal", [&] { (void)mine.unprotectText("{}"); }, "data_protection.unreadable"},
      {"a key file others can read", [&] { (void)exposed.protect(bytesOf("x")); }, "data_protection.key_file"},
      {"a wait that ran out",
       [&] {
         auto waited = foundation::startPending(
             foundation::withTimeout(answer(late), 1s, "late", clock));
         // Advancing by the whole limit fires the time-out at once, without real waiting.
         clock.advance(1s);
         // The failure is stored in `waited` until take() throws it, which is what lets codeOf see
         // it.
         waited->take();
       },
       "timeout"},
  };
  // EXPECT rather than ASSERT lets the remaining cases run after one has failed.
  for (const auto& c : cases) EXPECT_EQ(codeOf(c.fail), c.code) << c.what;
  late->complete(1);  // lets the abandoned work end
}
