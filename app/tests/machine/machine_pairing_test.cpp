// The machine pairing against the fake backend: what it publishes while it
// signs in and out, the session and sync it drives, one attempt at a time,
// and the failures it keeps by their codes (a rejected key, a stopped
// server, a refused sign-out that keeps the machine paired), and an
// unpairing that waits for the server until it is stopped.

#include <functional>

#include <QTest>

#include "foundation/async.h"
#include "local_db/dao/dao_support.h"
#include "machine_fixture.h"

namespace machine_test {
namespace {

using services::PairingFailure;
using services::PairingOperation;
using services::PairingState;

class MachinePairingTest : public MachineFixture {
 protected:
  MachinePairingTest() {
    QObject::connect(pairing.get(), &services::MachinePairing::changed,
                     [this](const PairingState& state) { published.push_back(state); });
  }

  static PairingState signingIn() { return {.signingIn = true, .signingOut = false, .failure = std::nullopt}; }
  static PairingState waiting() {
    return {.signingIn = false, .signingOut = true, .waitingForConnection = true, .failure = std::nullopt};
  }
  static PairingState signingOut() { return {.signingIn = false, .signingOut = true, .failure = std::nullopt}; }
  static PairingState failed(PairingOperation operation, std::string code) {
    return {.signingIn = false, .signingOut = false, .failure = PairingFailure{operation, std::move(code)}};
  }

  std::vector<PairingState> published;
};

TEST_F(MachinePairingTest, PairingPublishesTheAccountAndStartsAUserInitiatedSync) {
  addOrganization(1, 17, {1});
  auto pairingTask = pairing->pair(" 2340 ", QString(" %1 ").arg(kKey).toStdString());
  // Busy as soon as it is asked, before the backend answers.
  EXPECT_EQ(pairing->current(), signingIn());
  run(std::move(pairingTask));

  EXPECT_EQ(published, (std::vector<PairingState>{signingIn(), PairingState{}}));
  EXPECT_EQ(session.current(), (services::MachineAccount{kEmail, "harvester"}));
  const auto signIns = fake.requestsTo("/auth/v1/token");
  ASSERT_EQ(signIns.size(), 1u);
  const Json body = Json::parse(signIns[0].body.toStdString());
  EXPECT_EQ(body["email"], kEmail);
  EXPECT_EQ(body["password"], kKey);
  ASSERT_TRUE(QTest::qWaitFor([&] { return sync->current().phase == services::HarvestSyncPhase::done; }, 30000));
  EXPECT_EQ(logs.count("HarvestSync: starting (user-initiated)"), 1);
}

// Rows left unsent in the database before the pairing (a run signed out,
// or rows carried into a replaced database) go out with the pairing's sync,
// not with the next print: no print and no time passes here.
TEST_F(MachinePairingTest, RowsWaitingBeforeThePairingGoOutWithItsSync) {
  addOrganization(1, 17, {1});
  seedUnsentMarkings();
  const auto unsent = [this] {
    return run(local().database().run([](local_db::Session& s) {
      return local_db::readCount(s, "SELECT COUNT(*) FROM harvest_object_unique_printer_mark WHERE synced_at IS NULL");
    }));
  };
  ASSERT_EQ(unsent(), 2);

  run(pairing->pair("2340", kKey));
  ASSERT_TRUE(QTest::qWaitFor([&] { return sync->current().phase == services::HarvestSyncPhase::done; }, 30000));
  EXPECT_TRUE(QTest::qWaitFor([&] { return sentMarkings.size() == 2; }, 30000)) << sentMarkings.size();
  EXPECT_EQ(sentMarkings, (std::vector<std::string>{"ABC", "DEF"}));
  EXPECT_TRUE(QTest::qWaitFor([&] { return unsent() == 0; }, 30000)) << unsent();
}

TEST_F(MachinePairingTest, OneAttemptAtATime) {
  auto first = pairing->pair("2340", "wrong");
  auto second = pairing->pair("2340", kKey);
  auto signingOutMeanwhile = pairing->unpair();
  run(std::move(second));
  run(std::move(signingOutMeanwhile));
  run(std::move(first));
  EXPECT_EQ(fake.requestsTo("/auth/v1/token").size(), 1u);
  EXPECT_TRUE(fake.requestsTo("/auth/v1/logout").empty());
  EXPECT_EQ(published, (std::vector<PairingState>{signingIn(), failed(PairingOperation::signIn, "auth.rejected")}));
}

TEST_F(MachinePairingTest, AFailedSignInIsKeptByItsCodeUntilTheNextAttempt) {
  struct Case {
    const char* what;
    std::string key;
    bool serverStopped;
    std::string code;
  };
  // The stopped server last: it stays stopped.
  const std::vector<Case> cases{
      {"a wrong key", "wrong", false, "auth.rejected"},
      {"an empty key", "  ", false, "auth.rejected"},
      {"a stopped server", kKey, true, "backend.unreachable"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.serverStopped) fake.refuseConnections();
    published.clear();
    run(pairing->pair("2340", c.key));
    EXPECT_EQ(pairing->current(), failed(PairingOperation::signIn, c.code));
    // The attempt started clean: the earlier failure went at once.
    ASSERT_FALSE(published.empty());
    EXPECT_EQ(published.front(), signingIn());
    EXPECT_EQ(published.size(), 2u);
    EXPECT_EQ(pairing->current().failureOf(PairingOperation::signIn), c.code);
    EXPECT_EQ(pairing->current().failureOf(PairingOperation::signOut), std::nullopt);
    EXPECT_FALSE(session.isPaired());
  }
  EXPECT_TRUE(logs.dump().find(kKey) == std::string::npos) << "the key is never logged";
}

TEST_F(MachinePairingTest, UnpairingSignsOutAndPublishesNoAccount) {
  pair();
  run(pairing->unpair());
  EXPECT_EQ(published, (std::vector<PairingState>{waiting(), signingOut(), PairingState{}}));
  EXPECT_FALSE(session.isPaired());
  EXPECT_EQ(fake.requestsTo("/auth/v1/logout").size(), 1u);
}

// Without the server the unpairing waits for it, trying again every few
// seconds, and does nothing else until the operator stops waiting: then the
// machine stays paired and the state says the unpairing was stopped.
TEST_F(MachinePairingTest, WithoutTheServerTheUnpairingWaitsUntilItIsStopped) {
  pair();
  fake.refuseConnections();
  published.clear();
  foundation::startDetached(pairing->unpair(), "test");
  ASSERT_TRUE(QTest::qWaitFor([&] { return logs.count("pairing: unpairing waits") == 1; }, 30000)) << logs.dump();
  for (int i = 0; i < 6; ++i) {
    clock.advance(services::MachinePairing::kConnectionRetry);
    QCoreApplication::processEvents();
  }
  EXPECT_EQ(published, (std::vector<PairingState>{waiting()}));
  EXPECT_EQ(logs.count("pairing: unpairing waits"), 1) << "said once, not at every try";
  foundation::startDetached(pairing->unpair(), "test");  // a second press while waiting does nothing
  pairing->stopWaiting();
  EXPECT_EQ(published, (std::vector<PairingState>{waiting(), failed(PairingOperation::signOut, services::kUnpairStopped)}));
  EXPECT_TRUE(session.isPaired());
  EXPECT_TRUE(fake.requestsTo("/auth/v1/logout").empty());
  pairing->stopWaiting();  // nothing to stop any more
  EXPECT_EQ(published.size(), 2u);
  // The stopped wait ends at its next try, doing nothing.
  fake.acceptConnections();
  clock.advance(services::MachinePairing::kConnectionRetry);
  QCoreApplication::processEvents();
  EXPECT_EQ(published.size(), 2u);
  EXPECT_TRUE(fake.requestsTo("/auth/v1/logout").empty());
}

TEST_F(MachinePairingTest, AFailedSignOutKeepsTheMachinePaired) {
  struct Case {
    const char* what;
    std::function<void()> breakIt;
    std::string code;
  };
  const std::vector<Case> cases{
      {"a refused sign-out",
       [this] {
         fake.addFault(fake_backend::Fault::errorAnswer("/auth/v1/logout", 500, "unexpected_failure", "logout broke"));
       },
       "backend.rejected"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Signed in afresh: the backend client drops its session on any sign-out.
    pair();
    c.breakIt();
    published.clear();
    run(pairing->unpair());
    EXPECT_EQ(published,
              (std::vector<PairingState>{waiting(), signingOut(), failed(PairingOperation::signOut, c.code)}));
    EXPECT_TRUE(session.isPaired());
    EXPECT_EQ(pairing->current().failureOf(PairingOperation::signIn), std::nullopt);
  }
  EXPECT_EQ(logs.count("pairing: sign-out failed"), 1) << logs.dump();
}

}  // namespace
}  // namespace machine_test
