// The workspace's orthophoto source over the real backend client, a real
// database file and the fake backend on 127.0.0.1.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "program/program.h"
#include "quorvane_api/quorvane_client.h"
#include "ui/workspace/card/layer_filter/orthophoto_source.h"
#include "workspace_fixture.h"

namespace workspace_test {
namespace {

using forestry_map::OrthophotoCoverage;
using forestry_map::OrthophotoTilesRef;
using ui::workspace::OrthophotoSource;

// Each test gets its own source over the fixture's signed-in client, so a refresh runs through the
// real client to the fake table. Its effect is read in three places: the value from current(), the
// count of changed signals and the requests the fake received.
class OrthophotoSourceTest : public WorkspaceTest {
 protected:
  // Appends to the fake's table, so rows add up within a test and a later refresh sees the ones
  // added before it as well.
  void addCoverage(double west, double south, double east, double north, int minZoom, int maxZoom) {
    fake.table("orthophoto_coverage")
        .push_back({{"west", west},
                    {"south", south},
                    {"east", east},
                    {"north", north},
                    {"min_zoom", minZoom},
                    {"max_zoom", maxZoom},
                    {"captured_on", "2023-06-01T00:00:00+00:00"}});
  }
  std::size_t coverageReads() const { return fake.requestsTo("/rest/v1/orthophoto_coverage").size(); }

  // A member of the derived class, so it is built after the base has made the client and destroyed
  // before it.
  OrthophotoSource source{client->orthophoto};
};

TEST_F(OrthophotoSourceTest, ARefreshPublishesANewValueWithTheFeaturesOperations) {
  QSignalSpy changed(&source, &OrthophotoSource::changed);
  EXPECT_EQ(source.current(), nullptr) << "none at first";
  fake.table("orthophoto_coverage");  // there, and empty

  // An empty table is still an answer: null means nothing was ever published, while a value with
  // an empty list means the backend has no coverage.
  run(source.refresh());
  ASSERT_NE(source.current(), nullptr);
  EXPECT_TRUE(source.current()->coverages.empty()) << "an empty coverage list: a value without coverages";
  EXPECT_EQ(source.current()->tilesUrl, fake.url() + "/storage/v1/object/authenticated/orthophoto");
  ASSERT_TRUE(source.current()->tileHeaders);
  const auto headers = source.current()->tileHeaders();
  ASSERT_TRUE(headers.has_value()) << "signed in";
  EXPECT_EQ(headers->front(), (std::pair<std::string, std::string>{"apikey", fake.key()}));
  EXPECT_EQ(changed.count(), 1);

  addCoverage(11.0, 55.0, 24.0, 69.0, 10, 19);
  // Taken before the second refresh, so the two can be told apart: a refresh replaces the
  // published object and does not alter one that is already in use.
  const OrthophotoTilesRef first = source.current();
  run(source.refresh());
  EXPECT_NE(source.current(), first) << "a new object each time";
  EXPECT_EQ(source.current()->coverages, (std::vector<OrthophotoCoverage>{{11.0, 55.0, 24.0, 69.0, 10, 19}}));
  EXPECT_TRUE(source.current()->coverageIndex.madeFor(source.current()->coverages))
      << "published with the coverages' index made, so the map's first tile choice does not make it";
  EXPECT_EQ(changed.count(), 2);

  // The kept-tile operations reach the feature's sealed cache.
  run(source.current()->keepTile(15, 1, 2, QByteArray("tile")));
  EXPECT_EQ(run(source.current()->keptTile(15, 1, 2)), QByteArray("tile"));
}

TEST_F(OrthophotoSourceTest, AFailedReadLeavesTheValueAsItWasAndNeverFails) {
  QSignalSpy changed(&source, &OrthophotoSource::changed);
  // Nothing was read before this, so the refresh has neither an answer nor a kept copy. It must
  // still finish normally and send no signal for a value that stayed null.
  client->backendAvailability.markUnreachable();
  run(source.refresh());
  EXPECT_EQ(source.current(), nullptr) << "unreachable and nothing sealed: stays none";
  EXPECT_EQ(changed.count(), 0);

  client->backendAvailability.reset();
  addCoverage(15.0, 61.0, 15.5, 61.25, 10, 18);
  run(source.refresh());
  const OrthophotoTilesRef published = source.current();
  ASSERT_NE(published, nullptr);

  // Signed out (no kept copy to fall back on), a row that does not read.
  run(client->authentication.signOut());
  // The zoom limits are whole numbers, so 10.5 cannot be read as one. The signal count then stays
  // at the 1 from the earlier good refresh.
  fake.table("orthophoto_coverage")[0]["min_zoom"] = 10.5;
  run(source.refresh());
  EXPECT_EQ(changed.count(), 1);
  EXPECT_EQ(source.current(), published) << "a value once published stays";
}

TEST_F(OrthophotoSourceTest, OverlappingRefreshesShareOneRead) {
  addCoverage(15.0, 61.0, 15.5, 61.25, 10, 18);
  QSignalSpy changed(&source, &OrthophotoSource::changed);
  // Answered once the test's clock has moved on by half a second.
  fake.setTimers(clock);
  fake.addFault(fake_backend::Fault::lateAnswer("/rest/v1/orthophoto_coverage", std::chrono::milliseconds(500)));

  // Each card starts one when it is shown.
  auto first = source.refresh();
  auto second = source.refresh();
  // Waits until the request has reached the fake, so the third refresh joins a read that is
  // already under way there, while the first two overlap before that.
  ASSERT_TRUE(waitFor([&] { return coverageReads() == 1; }));
  auto third = source.refresh();
  // 600 ms is past the 500 ms delay and releases the held answer. The clock has to move before the
  // tasks are run to their end, since they wait for that answer.
  clock.advance(std::chrono::milliseconds(600));
  run(std::move(first));
  run(std::move(second));
  run(std::move(third));

  EXPECT_EQ(coverageReads(), 1u) << "one read";
  EXPECT_EQ(source.readsStarted(), 1);
  EXPECT_EQ(changed.count(), 1);
  ASSERT_NE(source.current(), nullptr);
  EXPECT_EQ(source.current()->coverages.size(), 1u);

  // Once it is over, the next refresh reads again.
  run(source.refresh());
  EXPECT_EQ(coverageReads(), 2u);
}

TEST_F(OrthophotoSourceTest, TheProgramHasOneSourceMadeOnFirstUse) {
  program::Program program;
  program.provide(*client);
  OrthophotoSource& made = ui::workspace::orthophotoSource(program);
  // Compared by address: asking again gives the stored source, so callers that go through the
  // program share its value and its reads.
  EXPECT_EQ(&ui::workspace::orthophotoSource(program), &made);
  EXPECT_EQ(program.find<OrthophotoSource>(), &made);
}

}  // namespace
}  // namespace workspace_test
