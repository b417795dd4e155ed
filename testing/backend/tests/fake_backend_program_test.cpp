// The fake backend seeded from a JSON file, in process and as the
// standalone program a developer points a local build at.
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QProcess>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include "fake_backend/fake_backend.h"
#include "remote_db/backend_client.h"
#include "testing/run_task.h"
#include "testing/temp_dir.h"
#include "build_paths.h"

using fake_backend::FakeBackend;
using fake_backend::Json;
using remote_db::BackendClient;
using remote_db::BackendConfig;

namespace {

// The id u1 ties the account to its system_user row and to the member row. exerciseSeededBackend
// repeats these values as literals, so a change here must be made there too.
const char* kSeed = R"({
  "tables": {
    "system_user": [{"id": "u1", "email": "m1@machine.local", "type": "harvester"}],
    "organization_member": [{"id": 1, "organization_id": 7, "system_user_id": "u1"}]
  },
  "primary_keys": {"organization_member": ["id"]},
  "foreign_keys": [{"table": "organization_member", "column": "system_user_id", "references": "system_user.id"}],
  "users": [{"email": "m1@machine.local", "password": "secret", "id": "u1"}],
  "buckets": {"software": {"brannoc/setup-7.exe": "installer"}},
  "rpc": {"accessible_organization_ids": [7, 8, 9]},
  "access_token_lifetime_seconds": 600
})";

// What a developer's build does against a seeded fake: sign in, read a
// member with its user, ask a procedure, download a file.
void exerciseSeededBackend(const std::string& url, const std::string& key) {
  QNetworkAccessManager network;
  // Requests to the loopback go straight to the fake, even where a proxy is set for the
  // application or the machine.
  network.setProxy(QNetworkProxy::NoProxy);
  BackendClient client(BackendConfig(url, key), foundation::Clock::system(), BackendClient::Options(), &network);
  using testing_support::runTask;

  const auto session = runTask(client.signInWithPassword("m1@machine.local", "secret"));
  EXPECT_EQ(session.userId(), "u1");
  EXPECT_EQ(session.expiresIn, 600);
  // Filter and select work on different columns: organization_id 7 picks the one seeded member but
  // is not selected, so it is absent from the answer. The part before the colon becomes the key of
  // the embedded user.
  EXPECT_EQ(runTask(client.from("organization_member")
                        .select("id, system_user:system_user_id(email)")
                        .eq("organization_id", 7)
                        .single()),
            Json::parse(R"({"id": 1, "system_user": {"email": "m1@machine.local"}})"));
  // Offset 1 skips the 7 of [7, 8, 9]; a limit of 5 reaches past the end and yields just the two
  // values left.
  EXPECT_EQ(runTask(client.rpc("accessible_organization_ids").offset(1).limit(5).execute()), Json::parse("[8, 9]"));
  EXPECT_EQ(runTask(client.downloadObject("software", "brannoc/setup-7.exe")), QByteArray("installer"));
}

TEST(FakeBackendSeedTest, SeedFillsTablesAccountsProceduresAndBuckets) {
  FakeBackend fake;
  fake.seed(Json::parse(kSeed));
  fake.start();
  exerciseSeededBackend(fake.url(), fake.key());
}

TEST(FakeBackendSeedTest, MalformedSeedIsRefused) {
  FakeBackend fake;
  EXPECT_THROW(fake.seed(Json::parse("[]")), std::invalid_argument);
  EXPECT_THROW(fake.seed(Json::parse(R"({"users": [{"email": "x"}]})")), std::invalid_argument);
  // The reference "c" lacks the table.column form that kSeed uses in "system_user.id".
  EXPECT_THROW(fake.seed(Json::parse(R"({"foreign_keys": [{"table": "a", "column": "b", "references": "c"}]})")),
               std::invalid_argument);
}

TEST(FakeBackendProgramTest, RunsSeededFromAFileOnTheLoopback) {
  testing_support::TempDir dir;
  const auto seed = dir.write("seed.json", kSeed);
  QProcess program;
  // Without --port the program takes any free port, so the test has to read the address from its
  // output.
  program.start(QString::fromUtf8(build_paths::fakeBackendProgram), {"--seed", QString::fromStdString(seed.string()), "--key", "sb_publishable_devKey"});
  ASSERT_TRUE(program.waitForStarted(30000));

  // The first line names the address: "... listening on http://127.0.0.1:<port> (key ...)".
  QByteArray output;
  QSignalSpy ready(&program, &QProcess::readyReadStandardOutput);
  // Output that arrived before the spy existed sends it no signal, so bytesAvailable is asked
  // before waiting. A wait that times out ends the loop, and the address check below then fails.
  while (!output.contains('\n') && (program.bytesAvailable() > 0 || ready.wait(30000))) {
    output += program.readAllStandardOutput();
  }
  const std::string line = output.left(output.indexOf('\n')).toStdString();
  const auto at = line.find("http://127.0.0.1:");
  ASSERT_NE(at, std::string::npos) << line;
  const std::string url = line.substr(at, line.find(' ', at) - at);

  exerciseSeededBackend(url, "sb_publishable_devKey");

  // Started without --dump, the program does not end by itself when its input does.
  program.kill();
  program.waitForFinished(30000);
}

}  // namespace
