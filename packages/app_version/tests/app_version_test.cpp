/*
 * Tests how the build number is parsed, how it is judged against the backend's minimum, and how
 * releases are looked up. The parsing tests need no backend; the others fill tables of the fake
 * one and read them through a signed-in client. Missing, ambiguous or unreachable data must come
 * back as an unknown verdict or no release.
 */
#include "app_version/app_version.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include "backend_fixture.h"

namespace {

using app_version::AppRelease;
using app_version::AppVersionVerdict;
using app_version::parseBuildNumber;
using app_version_test::BackendFixture;
using app_version_test::Json;

TEST(BuildNumber, ParsesDecimalDigitsWithBlanksAround) {
  EXPECT_EQ(parseBuildNumber(" 26112501 "), 26112501);
  EXPECT_EQ(parseBuildNumber("0"), 0);
  // Signs, fractions and trailing letters are refused, and the last text has 20 digits, more than
  // a 64-bit integer can hold.
  for (const char* bad : {"", "   ", "12a", "1.5", "-3", "+3", "99999999999999999999"}) {
    EXPECT_EQ(parseBuildNumber(bad), std::nullopt) << bad;
  }
}

TEST(BuildNumber, ComesFromThePartAfterThePlusOfTheVersion) {
  // The application version is shared by the whole process, so it is put back for the tests that
  // follow.
  const QString before = QCoreApplication::applicationVersion();
  QCoreApplication::setApplicationVersion("1.0.0+26112501");
  EXPECT_EQ(app_version::currentBuildNumber(), 26112501);
  QCoreApplication::setApplicationVersion("1.0.0");
  EXPECT_EQ(app_version::currentBuildNumber(), std::nullopt);
  QCoreApplication::setApplicationVersion(before);
}

class VersionVerdictTest : public BackendFixture {};

TEST_F(VersionVerdictTest, ComparesTheBuildWithTheBackendsMinimum) {
  addApplication(1, "brannoc", 26112501);
  // A much higher minimum under another name: it would make every build here too old if the lookup
  // ignored the name.
  addApplication(2, "other", 99999999);
  // A build equal to the minimum is still accepted; one below it is not.
  EXPECT_EQ(run(app_version::readAppVersionStatus(*client, 26112501)).verdict, AppVersionVerdict::ok);
  const auto old = run(app_version::readAppVersionStatus(*client, 26112500));
  EXPECT_EQ(old.verdict, AppVersionVerdict::tooOld);
  EXPECT_EQ(old.build, 26112500);
  EXPECT_EQ(old.minimum, 26112501);
  EXPECT_EQ(run(app_version::readAppVersionStatus(*client, std::nullopt)).verdict, AppVersionVerdict::unknown);
}

TEST_F(VersionVerdictTest, UnknownWithoutOneUsableRowOrBackend) {
  EXPECT_EQ(run(app_version::readAppVersionStatus(*client, 5)).verdict, AppVersionVerdict::unknown);  // no row
  addApplication(1, "brannoc", nullptr);
  EXPECT_EQ(run(app_version::readAppVersionStatus(*client, 5)).verdict, AppVersionVerdict::unknown);  // null
  // The row with the null minimum is still there, so this makes two rows of one name, and neither
  // may be chosen.
  addApplication(2, "brannoc", 3);
  EXPECT_EQ(run(app_version::readAppVersionStatus(*client, 5)).verdict, AppVersionVerdict::unknown);  // two rows
  fake.table("application").clear();
  addApplication(1, "brannoc", 3.9);
  // 3.9 is cut to 3, not rounded to 4.
  EXPECT_EQ(run(app_version::readAppVersionStatus(*client, 5)).minimum, 3);  // truncated
  fake.refuseConnections();
  EXPECT_EQ(run(app_version::readAppVersionStatus(*client, 5)).verdict, AppVersionVerdict::unknown);
}

class ReleaseCatalogTest : public BackendFixture {};

TEST_F(ReleaseCatalogTest, LatestIsTheNewestCompleteReleaseOfThisApplication) {
  addApplication(1, "brannoc", 1);
  addApplication(2, "other", 1);
  // The notes and signature are null here and are expected back as empty strings.
  addRelease(1, 26112502, "brannoc/setup-26112502.exe", nullptr, nullptr);
  addRelease(1, 26112401, "brannoc/setup-26112401.exe", "Fixes", "c2ln");
  // This row and the next have higher versions than the expected release, so they would win if the
  // application were not checked.
  addRelease(2, 99999999, "other/setup.exe", "n", "s");
  addRelease(9, 99999998, "orphan/setup.exe", "n", "s");  // no application row

  app_version::AppReleaseDao releases(*client);
  const auto latest = run(releases.latest());
  ASSERT_TRUE(latest);
  EXPECT_EQ(*latest, (AppRelease{26112502, "brannoc/setup-26112502.exe", "", ""}));
  EXPECT_EQ(run(releases.forObjectPath("brannoc/setup-26112401.exe")),
            (AppRelease{26112401, "brannoc/setup-26112401.exe", "Fixes", "c2ln"}));
  EXPECT_EQ(run(releases.forObjectPath("brannoc/none.exe")), std::nullopt);

  // An incomplete newest row hides the older complete ones.
  addRelease(1, 26112600, "");
  EXPECT_EQ(run(releases.latest()), std::nullopt);
  fake.refuseConnections();
  // The same path was found above, so the empty result comes from the refused connection.
  EXPECT_EQ(run(releases.forObjectPath("brannoc/setup-26112401.exe")), std::nullopt);
}

}  // namespace
