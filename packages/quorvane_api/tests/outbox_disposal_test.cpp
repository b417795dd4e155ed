// A marking upload still in flight when the client is disposed of and
// destroyed: the disposal waits for it (bounded, on the client's timers), an
// answer that comes in time settles the row as sent, a later one is cut off
// with the row kept in the outbox, and nothing resumes into the freed client
// (AddressSanitizer watches the destruction).

#include <chrono>

#include "client_fixture.h"
#include "foundation/async.h"

namespace quorvane_api_test {
namespace {

using namespace std::chrono_literals;
using shared_kernel::HarvestObjectId;

constexpr const char* kMarkingRpc = "/rest/v1/rpc/create_printer_marking";

QCoro::Task<> disposeThenFlag(quorvane_api::QuorvaneClient& client, bool& done) {
  auto disposing = client.dispose();
  co_await std::move(disposing);
  done = true;
}

class OutboxDisposalTest : public ClientTest {
 protected:
  OutboxDisposalTest() {
    addAccount();
    signIn();
    mirrorTwoObjects(1, 1);
    fake.onRpc("create_printer_marking", [](const fake_backend::RpcRequest&) { return Json("marking stored"); });
    const auto now = clock.nowUtc();
    run(local().harvestObjectUniquePrinterMarkDao().insertHarvestObjectUniquePrinterMark(r1Marking(170, "ABC", now),
                                                                                         "user-7"));
  }

  // Starts the marking drain and waits until its upload reached the backend,
  // whose answer is held back by `answerAfter` (real time).
  void startUploadAnsweredAfter(std::chrono::milliseconds answerAfter) {
    fake.addFault(fake_backend::Fault::lateAnswer(kMarkingRpc, answerAfter));
    foundation::startDetached(client->controlMeasurement.drainOutbox(), "test: marking drain");
    ASSERT_TRUE(waitFor([&] { return !fake.requestsTo(kMarkingRpc).empty(); })) << "the upload never started";
    ASSERT_EQ(client->outboxPasses().running(), 1u);
  }

  // The unsent markings, read by a new client over the same database file.
  std::size_t unsentAfterRestart() {
    backend = makeBackendClient();
    client = makeClient(*backend);
    return run(local().harvestObjectUniquePrinterMarkDao().loadUnsynced()).size();
  }
};

TEST_F(OutboxDisposalTest, AnUploadAnsweredWithinTheBoundIsSettledBeforeTheDatabaseCloses) {
  startUploadAnsweredAfter(300ms);
  bool disposed = false;
  foundation::startDetached(disposeThenFlag(*client, disposed), "test: dispose");
  // The manual clock stands still: only the answer can end the wait.
  ASSERT_TRUE(waitFor([&] { return disposed; }, 30000)) << "the disposal did not end after the answer came";
  EXPECT_EQ(client->outboxPasses().running(), 0u);
  // A drain asked for after the disposal began does not start.
  run(client->controlMeasurement.drainOutbox());
  EXPECT_EQ(fake.requestsTo(kMarkingRpc).size(), 1u);
  client.reset();
  backend.reset();

  EXPECT_EQ(unsentAfterRestart(), 0u) << "the marking answered in time was not settled as sent";
}

TEST_F(OutboxDisposalTest, AnUploadStillWaitingAtTheBoundIsCutOffAndTheMarkingStaysInTheOutbox) {
  startUploadAnsweredAfter(60s);
  bool disposed = false;
  foundation::startDetached(disposeThenFlag(*client, disposed), "test: dispose");
  QCoreApplication::processEvents();
  EXPECT_FALSE(disposed) << "the disposal did not wait for the upload in flight";
  clock.advance(3s);
  ASSERT_TRUE(waitFor([&] { return disposed; })) << "the disposal did not end at its bound";
  EXPECT_EQ(client->outboxPasses().running(), 0u) << "the cut-off pass did not unwind during the disposal";
  // The program's order: the backend client, then the service client.
  client.reset();
  backend.reset();

  EXPECT_EQ(unsentAfterRestart(), 1u) << "the marking whose upload was cut off left the outbox";
}

TEST_F(OutboxDisposalTest, AClientDestroyedWithoutDisposalEndsItsUploadWhileWhole) {
  startUploadAnsweredAfter(60s);
  client.reset();
  backend.reset();

  EXPECT_EQ(unsentAfterRestart(), 1u);
}

}  // namespace
}  // namespace quorvane_api_test
