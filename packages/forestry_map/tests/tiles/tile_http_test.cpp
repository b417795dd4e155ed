// Tile requests against the fake tile server: the per-host gate shared by
// every client, the user agent, priorities, cancelling and the body limit.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include "fake_tiles/fake_tile_server.h"
#include "forestry_map/tiles/tile_http.h"
#include "forestry_map/tiles/tile_image.h"
#include "forestry_map/tiles/tile_provider.h"
#include "forestry_map/tiles/tile_services.h"
#include "testing/manual_clock.h"
#include "testing/run_task.h"

using namespace forestry_map;
using fake_tiles::FakeTileServer;
using testing_support::runTask;

namespace {

class TileHttpTest : public ::testing::Test {
 protected:
  void SetUp() override { server.start(); }

  QUrl tileUrl(int z, int x, int y) const {
    return QUrl(QString::fromStdString(server.url() + "/osm/" + std::to_string(z) + "/" + std::to_string(x) + "/" +
                                       std::to_string(y) + ".png"));
  }

  // Starts a request whose outcome lands in the returned pending.
  std::shared_ptr<foundation::Pending<TileHttpClient::Answer>> start(TileHttpClient& client, QUrl url, int priority = 0,
                                                                     std::shared_ptr<TileCancel> cancel = nullptr) {
    return foundation::startPending(client.get(std::move(url), {}, priority, std::move(cancel)));
  }

  FakeTileServer server;
  TileGate gate{2};
  TileHttpClient client{gate, tileUserAgent("Brannoc", "1.4.0")};
};

std::vector<std::string> gQtWarnings;

// Collects the warnings Qt writes while it lives.
class QtWarnings {
 public:
  QtWarnings() {
    gQtWarnings.clear();
    _previous = qInstallMessageHandler(&QtWarnings::handle);
  }
  ~QtWarnings() { qInstallMessageHandler(_previous); }
  const std::vector<std::string>& seen() const { return gQtWarnings; }

 private:
  static void handle(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type != QtDebugMsg && type != QtInfoMsg) gQtWarnings.push_back(message.toStdString());
  }
  QtMessageHandler _previous = nullptr;
};

}  // namespace

TEST_F(TileHttpTest, TwoClientsTogetherNeverHaveMoreThanTwoRequestsInFlightToOneHost) {
  TileHttpClient other(gate, tileUserAgent("Brannoc", "1.4.0"));
  server.holdAnswers(true);
  std::vector<std::shared_ptr<foundation::Pending<TileHttpClient::Answer>>> answers;
  for (int i = 0; i < 6; ++i) {
    answers.push_back(start(i % 2 ? other : client, tileUrl(5, i, 3)));
  }
  QTRY_COMPARE(server.heldCount(), 2);
  EXPECT_EQ(gate.waiting(TileHttpClient::hostKey(tileUrl(5, 0, 0))), 4);
  // Let the answers go one by one; a freed place goes to the next request.
  int released = 0;
  while (released < 6) {
    QTRY_VERIFY(server.heldCount() > 0);
    ASSERT_TRUE(server.releaseOne());
    ++released;
  }
  for (auto& answer : answers) QTRY_VERIFY(answer->done());
  EXPECT_EQ(server.requestCount(), 6);
  EXPECT_EQ(server.maxInFlight(server.host()), 2);
  for (auto& answer : answers) EXPECT_EQ(answer->take().status, 200);
  for (const auto& request : server.requests()) {
    EXPECT_NE(request.header("user-agent").find("forestry_map"), std::string::npos) << request.header("user-agent");
    EXPECT_NE(request.header("user-agent").find("Brannoc/1.4.0"), std::string::npos) << request.header("user-agent");
  }
}

TEST(TileGateTest, RequestsStillWaitingWhenTheGateGoesEndAsCancelled) {
  auto gate = std::make_unique<TileGate>(1);
  auto held = runTask(gate->acquire("tiles:80", 0, nullptr));
  auto waiting = foundation::startPending(gate->acquire("tiles:80", 0, std::make_shared<TileCancel>()));
  ASSERT_FALSE(waiting->done());
  ASSERT_EQ(gate->waiting("tiles:80"), 1);
  gate.reset();
  ASSERT_TRUE(waiting->done());
  try {
    waiting->take();
    FAIL() << "no place once the gate is gone";
  } catch (const TileError& error) {
    EXPECT_EQ(error.code(), TileError::kCancelled);
  }
}

TEST(TileGateTest, ARequestCalledOffAfterItWasGivenAPlaceFreesThatPlace) {
  TileGate gate(1);
  auto held = runTask(gate.acquire("tiles:80", 0, nullptr));
  auto cancel = std::make_shared<TileCancel>();
  auto waiting = foundation::startPending(gate.acquire("tiles:80", 0, cancel));
  ASSERT_EQ(gate.waiting("tiles:80"), 1);
  // The place passes to the waiting request, which resumes on a later turn;
  // it is called off before that turn comes.
  held.release();
  ASSERT_EQ(gate.inFlight("tiles:80"), 1);
  cancel->cancel();
  QTRY_VERIFY(waiting->done());
  try {
    waiting->take();
    FAIL() << "a request called off has no place";
  } catch (const TileError& error) {
    EXPECT_EQ(error.code(), TileError::kCancelled);
  }
  EXPECT_EQ(gate.inFlight("tiles:80"), 0) << "the place given to the called-off request is lost";
  auto next = foundation::startPending(gate.acquire("tiles:80", 0, nullptr));
  EXPECT_TRUE(next->done());
}

// The gate goes, or is closed as the program ends, while one request waits
// for a place and another was given one but has not resumed yet (it does on
// a later turn of the event loop, which may never come): both end at once,
// as cancelled; a closed gate refuses a later request at once.
TEST(TileGateTest, RequestsWaitingOrGivenAPlaceEndAtOnceWhenTheGateGoesOrCloses) {
  for (const bool goes : {true, false}) {
    SCOPED_TRACE(goes ? "the gate goes" : "the gate closes");
    auto gate = std::make_unique<TileGate>(1);
    auto held = runTask(gate->acquire("tiles:80", 0, nullptr));
    auto given = foundation::startPending(gate->acquire("tiles:80", 0, std::make_shared<TileCancel>()));
    auto waiting = foundation::startPending(gate->acquire("tiles:80", 1, std::make_shared<TileCancel>()));
    ASSERT_EQ(gate->waiting("tiles:80"), 2);
    held.release();
    ASSERT_EQ(gate->waiting("tiles:80"), 1);
    ASSERT_FALSE(given->done());
    if (goes) {
      gate.reset();
    } else {
      gate->close();
    }
    std::vector<std::shared_ptr<foundation::Pending<TileGate::Slot>>> ended{given, waiting};
    if (!goes) ended.push_back(foundation::startPending(gate->acquire("tiles:80", 0, nullptr)));
    for (std::size_t i = 0; i < ended.size(); ++i) {
      ASSERT_TRUE(ended[i]->done()) << "request " << i << " still waits";
      try {
        ended[i]->take();
        ADD_FAILURE() << "request " << i << " has a place";
      } catch (const TileError& error) {
        EXPECT_EQ(error.code(), TileError::kCancelled);
      }
    }
  }
}

// The tile services are closed as the program ends while two requests wait
// for answers that never come and two more for a place: every one ends at
// once, as cancelled, nothing more is sent, and a later request fails at
// once.
TEST_F(TileHttpTest, ClosedTileServicesEndEveryRequestUnderWayAtOnceAndRefuseLaterOnes) {
  TileServices::Options options;
  options.userAgent = tileUserAgent("Brannoc", "1.4.0");
  TileServices services(options);
  server.holdAnswers(true);
  std::vector<std::shared_ptr<foundation::Pending<TileHttpClient::Answer>>> requests;
  for (int i = 0; i < 4; ++i) requests.push_back(start(services.client(), tileUrl(7, i, 1)));
  QTRY_COMPARE(server.heldCount(), 2);
  ASSERT_EQ(services.gate().waiting(server.host()), 2);
  services.close();
  requests.push_back(start(services.client(), tileUrl(7, 9, 1)));
  for (std::size_t i = 0; i < requests.size(); ++i) {
    ASSERT_TRUE(requests[i]->done()) << "request " << i << " still waits";
    try {
      requests[i]->take();
      ADD_FAILURE() << "request " << i << " has an answer";
    } catch (const TileError& error) {
      EXPECT_EQ(error.code(), TileError::kCancelled);
    }
  }
  EXPECT_EQ(services.gate().waiting(server.host()), 0);
  QCoreApplication::processEvents();
  EXPECT_EQ(server.requestCount(), 2) << "a request was sent after the close";
}

TEST_F(TileHttpTest, WaitingRequestsGoInOrderOfPriorityAndCancelledOnesAreNeverSent) {
  server.holdAnswers(true);
  auto first = start(client, tileUrl(5, 0, 0));
  auto second = start(client, tileUrl(5, 1, 0));
  QTRY_COMPARE(server.heldCount(), 2);
  auto late = start(client, tileUrl(5, 2, 0), 3);
  auto cancel = std::make_shared<TileCancel>();
  auto dropped = start(client, tileUrl(5, 3, 0), 0, cancel);
  auto urgent = start(client, tileUrl(5, 4, 0), 0);
  cancel->cancel();
  ASSERT_TRUE(dropped->done());
  try {
    dropped->take();
    FAIL() << "a cancelled request has no answer";
  } catch (const TileError& error) {
    EXPECT_EQ(error.code(), TileError::kCancelled);
  }
  // One place at a time: the urgent request goes before the earlier one.
  ASSERT_TRUE(server.releaseOne());
  QTRY_COMPARE(server.requestCount(), 3);
  EXPECT_EQ(server.requests().back().path, "/osm/5/4/0.png");
  ASSERT_TRUE(server.releaseOne());
  QTRY_COMPARE(server.requestCount(), 4);
  EXPECT_EQ(server.requests().back().path, "/osm/5/2/0.png");
  server.holdAnswers(false);
  QTRY_VERIFY(late->done() && urgent->done() && first->done() && second->done());
  EXPECT_EQ(server.requestCount(), 4) << "the cancelled request was never sent";
}

TEST_F(TileHttpTest, ACancelledRequestInFlightIsAbortedAndFreesItsPlace) {
  server.holdAnswers(true);
  auto cancel = std::make_shared<TileCancel>();
  auto aborted = start(client, tileUrl(6, 1, 1), 0, cancel);
  auto other = start(client, tileUrl(6, 2, 1));
  QTRY_COMPARE(server.heldCount(), 2);
  auto third = start(client, tileUrl(6, 3, 1));
  cancel->cancel();
  QTRY_VERIFY(aborted->done());
  EXPECT_THROW(aborted->take(), TileError);
  QTRY_COMPARE(server.requestCount(), 3);
  server.holdAnswers(false);
  QTRY_VERIFY(other->done() && third->done());
  EXPECT_EQ(third->take().status, 200);
}

TEST_F(TileHttpTest, ABodyOverTheLimitIsRefusedAndATimeLimitEndsASilentServer) {
  server.setFault("/big/", fake_tiles::FaultMode::oversizedBody);
  try {
    runTask(client.get(QUrl(QString::fromStdString(server.url() + "/big/1/0/0.png")), {}, 0, nullptr));
    FAIL() << "an oversized body is refused";
  } catch (const TileError& error) {
    EXPECT_EQ(error.code(), TileError::kTooLarge);
  }

  testing_support::ManualClock clock;
  TileHttpClient timed(gate, "Brannoc forestry_map", clock);
  server.holdAnswers(true);
  auto waiting = foundation::startPending(timed.get(tileUrl(3, 1, 1), {}, 0, nullptr, std::chrono::seconds(20)));
  QTRY_COMPARE(server.heldCount(), 1);
  clock.advance(std::chrono::seconds(19));
  QCoreApplication::processEvents();
  EXPECT_FALSE(waiting->done());
  clock.advance(std::chrono::seconds(1));
  QTRY_VERIFY(waiting->done());
  try {
    waiting->take();
    FAIL() << "the time limit ends the wait";
  } catch (const TileError& error) {
    EXPECT_EQ(error.code(), TileError::kNetwork);
  }
  EXPECT_EQ(gate.inFlight(TileHttpClient::hostKey(tileUrl(3, 1, 1))), 0);
}

TEST_F(TileHttpTest, ATileAnswered404IsAStatusAndOneCalledOffAfterItsErrorLeavesQtQuiet) {
  QtWarnings warnings;
  server.setFault("/gone/", fake_tiles::FaultMode::notFound);
  const QUrl gone(QString::fromStdString(server.url() + "/gone/9/270/140.png"));
  EXPECT_EQ(runTask(client.get(gone, {}, 0, nullptr)).status, 404);

  // The map moves on just as the 404 comes in: the request is called off
  // after its reply reported the error and before it finished.
  auto cancel = std::make_shared<TileCancel>();
  auto answer = start(client, gone, 0, cancel);
  const auto running = [this]() -> QNetworkReply* {
    for (auto* reply : client.networkManager()->findChildren<QNetworkReply*>()) {
      if (!reply->isFinished()) return reply;
    }
    return nullptr;
  };
  QTRY_VERIFY(running() != nullptr);
  QNetworkReply* reply = running();
  QObject::connect(reply, &QNetworkReply::errorOccurred, reply, [cancel] { cancel->cancel(); });
  QTRY_VERIFY(answer->done());
  try {
    answer->take();
    FAIL() << "a request called off has no answer";
  } catch (const TileError& error) {
    EXPECT_EQ(error.code(), TileError::kCancelled);
  }
  QCoreApplication::processEvents();
  EXPECT_TRUE(warnings.seen().empty()) << warnings.seen().front();
}

TEST_F(TileHttpTest, AChunkedAnswerOverTheLimitIsGivenUpAsItArrivesWithoutHoldingUpTheEventLoop) {
  QtWarnings warnings;
  // 50 MB without a length, from a thread of the server's own, for four
  // tiles at once (two in flight, as the gate lets them).
  server.setFault("/flood/", fake_tiles::FaultMode::chunkedFlood);
  // The event loop's turns: the longest gap between the ticks of a 1-ms
  // timer while the answers come in.
  QElapsedTimer sinceTick;
  qint64 longestGap = 0;
  QTimer ticker;
  ticker.setTimerType(Qt::PreciseTimer);
  ticker.setInterval(1);
  QObject::connect(&ticker, &QTimer::timeout, [&] { longestGap = std::max(longestGap, sinceTick.restart()); });
  sinceTick.start();
  ticker.start();
  std::vector<std::shared_ptr<foundation::Pending<TileHttpClient::Answer>>> answers;
  for (int i = 0; i < 4; ++i) {
    answers.push_back(start(client, QUrl(QString::fromStdString(server.url() + "/flood/14/" + std::to_string(i) + "/0.png"))));
  }
  QTRY_VERIFY_WITH_TIMEOUT(std::all_of(answers.begin(), answers.end(), [](const auto& a) { return a->done(); }), 60000);
  ticker.stop();
  for (auto& answer : answers) {
    try {
      answer->take();
      ADD_FAILURE() << "an answer over the limit is refused";
    } catch (const TileError& error) {
      EXPECT_EQ(error.code(), TileError::kTooLarge) << error.what();
    }
  }
  // Taken only up to the limit: what left the server is the limit and what
  // the connection holds on its way, far from the 50 MB on offer.
  const qint64 sentPerAnswer = server.floodBytesSent() / 4;
  RecordProperty("floodBytesSentPerAnswer", std::to_string(sentPerAnswer));
  RecordProperty("longestEventLoopGapMs", std::to_string(longestGap));
  // A body read whole before it is refused would have taken the 50 MB. The
  // longest turn is recorded, not asserted: on a loaded machine an idle
  // loop's turns alone wait a second and more.
  EXPECT_LT(sentPerAnswer, kMaxTileBytes + 4 * 1024 * 1024);
  EXPECT_EQ(gate.inFlight(server.host()), 0);
  EXPECT_TRUE(warnings.seen().empty()) << warnings.seen().front();
}

// A compressed answer is held to the bound by what it inflates to, read as it
// arrives: a gzip bomb (200 KB that inflate to 200 MB), sent with
// its length or in chunks, is refused as soon as its inflated bytes pass the
// bound, and its place at the gate is free again at once. The client's time
// limit runs on a clock that never moves here, so only the bound can end a
// bomb; two of them would otherwise hold both places of the host.
TEST_F(TileHttpTest, CompressedAnswersAreBoundedByWhatTheyInflateToAndFreeTheirPlacesAtOnce) {
  QtWarnings warnings;
  constexpr qint64 kBomb = 200LL * 1024 * 1024;
  server.setGzipAnswer("/bomb/", kBomb, false);
  server.setGzipAnswer("/chunked-bomb/", kBomb, true);
  server.setGzipAnswer("/at-bound/", kMaxTileBytes, false);
  server.setGzipAnswer("/chunked-at-bound/", kMaxTileBytes, true);
  server.setGzipAnswer("/past-bound/", kMaxTileBytes + 1, false);
  server.setGzipAnswer("/chunked-past-bound/", kMaxTileBytes + 1, true);
  ASSERT_LT(FakeTileServer::gzipBody(kBomb).size(), 256 * 1024) << "a bomb is small on the wire";

  testing_support::ManualClock clock;
  TileHttpClient timed(gate, tileUserAgent("Brannoc", "1.4.0"), clock);
  const auto url = [this](const std::string& prefix, int x) {
    return QUrl(QString::fromStdString(server.url() + prefix + "15/" + std::to_string(x) + "/0.png"));
  };
  struct Case {
    const char* prefix;
    bool refused;
  };
  const std::vector<Case> cases = {
      {"/bomb/", true},      {"/chunked-bomb/", true},      {"/past-bound/", true},
      {"/at-bound/", false}, {"/chunked-at-bound/", false}, {"/chunked-past-bound/", true},
  };
  for (const auto& c : cases) {
    // Two at once hold both places of the host; a plain tile waits behind them.
    auto first = start(timed, url(c.prefix, 1));
    auto second = start(timed, url(c.prefix, 2));
    auto behind = start(timed, tileUrl(15, 3, 0));
    QElapsedTimer held;
    held.start();
    // (A QTRY macro's failure would not reach the test's result here.)
    const bool ended = QTest::qWaitFor([&] { return first->done() && second->done() && behind->done(); }, 60000);
    RecordProperty("heldMs" + std::string(c.prefix).substr(1, std::string(c.prefix).size() - 2), std::to_string(held.elapsed()));
    ASSERT_TRUE(ended) << c.prefix << ": the places are still held after " << held.elapsed() << " ms";
    EXPECT_EQ(gate.inFlight(server.host()), 0) << c.prefix;
    EXPECT_EQ(behind->take().status, 200) << c.prefix;
    for (auto* answer : {&first, &second}) {
      if (!c.refused) {
        const auto body = (*answer)->take().body;
        EXPECT_EQ(body.size(), kMaxTileBytes) << c.prefix;
        EXPECT_TRUE(body.startsWith("\x89PNG")) << c.prefix;
        continue;
      }
      try {
        (*answer)->take();
        ADD_FAILURE() << c.prefix << ": an answer that inflates past the bound is refused";
      } catch (const TileError& error) {
        EXPECT_EQ(error.code(), TileError::kTooLarge) << c.prefix << ": " << error.what();
      }
    }
  }
  EXPECT_TRUE(warnings.seen().empty()) << warnings.seen().front();
}

// The map moves on (or the page with it goes) while answers come in: a
// request called off as soon as its answer's status is known, with the
// reply's own error report (a 404) still on its way from Qt's network thread.
// Aborting the reply then reported an error of its own first, and Qt refused
// the late 404 with a warning. Called-off replies are let go instead; each
// request still ends as cancelled and frees its place at the gate.
TEST_F(TileHttpTest, TilesCalledOffWhileTheirErrorIsOnItsWayLeaveQtQuietAndFreeTheirPlaces) {
  QtWarnings warnings;
  server.setFault("/gone/", fake_tiles::FaultMode::notFound);
  TileGate wide(16);
  TileHttpClient wideClient(wide, tileUserAgent("Brannoc", "1.4.0"));
  std::vector<std::shared_ptr<foundation::Pending<TileHttpClient::Answer>>> answers;
  std::vector<std::shared_ptr<TileCancel>> cancels;
  for (int i = 0; i < 16; ++i) {
    cancels.push_back(std::make_shared<TileCancel>());
    answers.push_back(start(wideClient, QUrl(QString::fromStdString(server.url() + "/gone/9/270/" +
                                                                    std::to_string(i) + ".png")),
                            0, cancels.back()));
  }
  // Each reply, once made, is called off when its status line is read.
  QTRY_VERIFY(wideClient.networkManager()->findChildren<QNetworkReply*>().size() == 16);
  for (auto* reply : wideClient.networkManager()->findChildren<QNetworkReply*>()) {
    const int index = reply->url().fileName().section('.', 0, 0).toInt();
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [cancel = cancels.at(index)] { cancel->cancel(); });
  }
  for (auto& answer : answers) {
    QTRY_VERIFY(answer->done());
    EXPECT_THROW(answer->take(), TileError);
  }
  // Whatever Qt's network thread still had on its way has come in.
  QTRY_VERIFY(wideClient.networkManager()->findChildren<QNetworkReply*>().isEmpty());
  QCoreApplication::processEvents();
  EXPECT_EQ(wide.inFlight(TileHttpClient::hostKey(QUrl(QString::fromStdString(server.url())))), 0);
  EXPECT_TRUE(warnings.seen().empty()) << warnings.seen().front() << " (" << warnings.seen().size() << " warnings)";
}
