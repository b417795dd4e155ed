// Storage uploads and downloads over a slow or a stalled link, on the manual
// clock (the fake backend paces its answers on the same clock): a transfer
// runs as long as its bytes keep moving, well past the deadline of ordinary
// requests; one whose bytes stop ends as stalled, and a stall says nothing
// about the backend's availability.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <QNetworkReply>
#include <QTest>

#include "fake_backend/paced_transfer.h"
#include "fake_backend_fixture.h"
#include "remote_db/backend_availability.h"

using fake_backend::Fault;
using remote_db::BackendClient;
using namespace std::chrono_literals;

namespace {

class TransferTest : public remote_db_test::FakeBackendTest {
 protected:
  TransferTest() {
    fake.setTimers(clock);
    fake.createBucket("db");
    fake.putObject("db", "big.db", kFile);
  }

  static BackendClient::Options realOptions() {
    BackendClient::Options options;  // 30 s of silence, a 60 s deadline, 30 s of stall
    options.refreshCheckInterval = 0ms;
    return options;
  }

  using Call = std::function<QCoro::Task<std::string>()>;

  // What a download of the big file or an upload of it answers: the bytes,
  // or the stored object's key.
  Call download() {
    return [this]() -> QCoro::Task<std::string> {
      auto downloading = transfers.downloadObject("db", "big.db");
      const QByteArray bytes = co_await std::move(downloading);
      co_return bytes.toStdString();
    };
  }
  Call upload(std::string name) {
    return [this, name]() -> QCoro::Task<std::string> {
      auto uploading = transfers.uploadObject("db", name, kFile);
      co_return co_await std::move(uploading);
    };
  }

  // The request of the client still running (it is made when the call starts).
  QNetworkReply* running() {
    for (QNetworkReply* reply : network.findChildren<QNetworkReply*>()) {
      if (!reply->isFinished()) return reply;
    }
    return nullptr;
  }

  // A file of 90 kB whose bytes differ, so a piece out of place shows.
  static inline const QByteArray kFile = [] {
    QByteArray bytes(90000, '\0');
    for (qsizetype i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>('a' + i % 23);
    return bytes;
  }();

  BackendClient transfers{remote_db::BackendConfig(fake.url(), fake.key()), clock, clock, realOptions(), &network};
};

TEST_F(TransferTest, ATransferWhoseBytesKeepMovingRunsPastTheDeadline) {
  struct Case {
    const char* name;
    std::string path;
    Call call;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"a download", "/storage/v1/object/authenticated/db/big.db", download(), kFile.toStdString()},
      {"an upload with a slow answer", "/storage/v1/object/db/new.db", upload("new.db"), "db/new.db"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The answer's body in 9 parts, one every 10 s: 80 s in all.
    fake.clearFaults();
    fake.addFault(Fault::pacedAnswer(c.path, 10s, 9));
    remote_db::BackendAvailability availability{20s, clock};
    const auto started = clock.monotonic();
    try {
      EXPECT_EQ(fake_backend::runPacedTransfer(clock, network, c.path, availability.guard(c.call), 10s), c.expected);
    } catch (const std::exception& e) {
      ADD_FAILURE() << "the transfer failed: " << e.what();
    }
    EXPECT_GE(clock.monotonic() - started, 80s);
    EXPECT_FALSE(availability.isUnreachable());
  }
  EXPECT_EQ(fake.object("db", "new.db"), kFile);
}

TEST_F(TransferTest, ATransferWhoseBytesStopEndsAsStalledAndLeavesTheBackendReachable) {
  struct Case {
    const char* name;
    Fault fault;
    Call call;
    // Bytes the client sees move before the silence: sent and received.
    qint64 sent;
    qint64 received;
    std::string code;
    bool unreachable;
  };
  const std::vector<Case> cases = {
      {"a download cut off halfway", Fault::stalledAnswer("/storage/v1/object/authenticated/db/big.db", 45000),
       download(), 0, 45000, "backend.transfer_stalled", false},
      {"an upload whose answer never comes", Fault::lateAnswer("/storage/v1/object/db/late.db", 1h), upload("late.db"),
       kFile.size(), 0, "backend.transfer_stalled", false},
      // Not a byte of the answer: the backend did not answer at all.
      {"a download that never begins", Fault::lateAnswer("/storage/v1/object/authenticated/db/big.db", 1h),
       download(), 0, 0, "backend.unreachable", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fake.clearFaults();
    fake.addFault(c.fault);
    remote_db::BackendAvailability availability{20s, clock};
    const std::size_t requestsBefore = fake.requests().size();
    auto outcome = foundation::startPending(availability.guard(c.call));
    QNetworkReply* reply = running();
    ASSERT_TRUE(reply);
    // The last upload progress always shows; what arrived waits unread.
    qint64 sent = 0;
    QObject watch;
    QObject::connect(reply, &QNetworkReply::uploadProgress, &watch, [&sent](qint64 bytes, qint64) { sent = bytes; });
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          return fake.requests().size() > requestsBefore && sent >= c.sent && reply->bytesAvailable() >= c.received;
        },
        30000));

    clock.advance(29s);
    QCoreApplication::processEvents();
    EXPECT_FALSE(outcome->done()) << "ended before 30 s without a byte";
    clock.advance(1s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return outcome->done(); }, 30000));
    try {
      (void)outcome->take();
      ADD_FAILURE() << "the transfer succeeded";
    } catch (const std::exception& e) {
      EXPECT_EQ(remote_db::errorCode(std::current_exception()), c.code) << e.what();
    }
    EXPECT_EQ(availability.isUnreachable(), c.unreachable);
  }
}

}  // namespace
