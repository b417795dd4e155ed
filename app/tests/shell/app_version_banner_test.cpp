/*
 * Checks the version banner from its texts up to a live backend. The first tests feed the strings
 * and the view by hand; the later ones sign users in to a local fake backend, let an
 * AppVersionWatcher compare build 100 with the required minimum of 200, and look at the strip the
 * banner shows. The watcher holds the result and a banner only displays it, so each test creates
 * the watcher before the widgets and lets it outlive them.
 */
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QPushButton>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include "wait_until.h"

#include "fake_backend/fake_backend.h"
#include "i18n/locale_settings.h"
#include "remote_db/backend_client.h"
#include "services/backend/app_version_watcher.h"
#include "testing/manual_clock.h"
#include "testing/run_task.h"
#include "testing/temp_dir.h"
#include "ui/shell/widgets/app_version_banner.h"

namespace {

using app_version::AppRelease;
using app_version::AppUpdateStage;
using app_version::AppUpdateState;
using app_version::AppVersionStatus;
using app_version::AppVersionVerdict;
using ui::shell::AppVersionBanner;
using ui::shell::AppVersionBannerView;
using ui::shell::AppVersionStrings;

class AppVersionStringsTest : public ::testing::Test {
 protected:
  // Language and strings are shared by the whole process, so they are put back here, even after a
  // failed assertion, to keep Swedish texts out of later tests.
  void TearDown() override {
    i18n::LocaleSettings::instance().setLocale(i18n::AppLocale::en);
    AppVersionStrings::setCurrent(AppVersionStrings::builtIn());
  }
};

TEST_F(AppVersionStringsTest, DetailsNameBothNumbersOrAQuestionMark) {
  const auto strings = AppVersionStrings::builtIn();
  EXPECT_EQ(strings.detailsFor(26112501, 26120100), QStringLiteral("Build 26112501, oldest supported 26120100"));
  // Each number can be absent on its own: here the build is unknown, and further down the minimum
  // is.
  EXPECT_EQ(strings.detailsFor(std::nullopt, 7), QStringLiteral("Build ?, oldest supported 7"));
  QObject owner;
  i18n::LocaleSettings::instance().setLocale(i18n::AppLocale::sv);
  // Called when Swedish is already set, and the checks below expect Swedish at once. The switch
  // back to English then has to reach the strings without a second call.
  AppVersionStrings::followLanguage(&owner);
  EXPECT_EQ(AppVersionStrings::current().detailsFor(5, std::nullopt), QStringLiteral("Version 5, äldsta som stöds ?"));
  EXPECT_EQ(AppVersionStrings::current().dismiss, QStringLiteral("Dölj"));
  i18n::LocaleSettings::instance().setLocale(i18n::AppLocale::en);
  EXPECT_EQ(AppVersionStrings::current().dismiss, QStringLiteral("Hide"));
}

// An update that can be installed: the stage is ready and both the release and the installer path
// are present. Only the notes differ between callers.
AppUpdateState ready(std::string notes) {
  return {AppUpdateStage::ready, AppRelease{26121501, "brannoc/setup.exe", std::move(notes), "sig"},
          QStringLiteral("/tmp/setup.exe")};
}

TEST(AppVersionBannerViewTest, ChoosesTheStrip) {
  // Set before the reference below is taken, so the view and the expected texts come from the same
  // set.
  AppVersionStrings::setCurrent(AppVersionStrings::builtIn());
  const auto& strings = AppVersionStrings::current();
  AppVersionBannerView view;
  view.show();
  int installs = 0, hides = 0;
  // One view is used for all the cases in turn, so each call also checks that the strip from the
  // case before is replaced or removed. The two counters show which callback a button reached.
  auto display = [&](AppVersionStatus status, AppUpdateState update) {
    view.display(status, update, [&] { ++hides; }, [&] { ++installs; });
  };

  // Out of date and a verified newer installer: only the ready strip, warning, no details.
  display({AppVersionVerdict::tooOld, 100, 200}, ready(""));
  ASSERT_NE(view.strip(), nullptr);
  EXPECT_TRUE(view.strip()->warning());
  EXPECT_EQ(view.strip()->title(), strings.updateTitle);
  EXPECT_EQ(view.strip()->body(), strings.updateBody);
  EXPECT_TRUE(view.strip()->details().isEmpty());
  view.strip()->actionButton()->click();
  EXPECT_EQ(installs, 1);

  // Build 300 meets the minimum of 200, so the same ready strip appears without the warning. Notes
  // come first, then a blank line and the standard text; the empty notes above left the standard
  // text alone.
  display({AppVersionVerdict::ok, 300, 200}, ready("Faster map"));
  EXPECT_FALSE(view.strip()->warning());
  EXPECT_EQ(view.strip()->body(), QStringLiteral("Faster map\n\n") + strings.updateBody);

  // With no update at hand, the outdated build gets the plain version strip: it carries the two
  // numbers and can be dismissed, but it has no action button.
  display({AppVersionVerdict::tooOld, 100, 200}, AppUpdateState::idle());
  EXPECT_EQ(view.strip()->title(), strings.title);
  EXPECT_EQ(view.strip()->details(), QStringLiteral("Build 100, oldest supported 200"));
  EXPECT_EQ(view.strip()->actionButton(), nullptr);
  view.strip()->dismissButton()->click();
  EXPECT_EQ(hides, 1);

  // Ready without an installer path is no ready strip.
  auto incomplete = ready("x");
  // The stage still says ready; only the path is gone. The verdict below is unknown, so there is
  // no version warning to show in its place, and the view hides itself.
  incomplete.installerPath.reset();
  display({AppVersionVerdict::unknown, 100, std::nullopt}, incomplete);
  EXPECT_EQ(view.strip(), nullptr);
  EXPECT_FALSE(view.isVisible());
}

class AppVersionBannerTest : public ::testing::Test {
 protected:
  AppVersionBannerTest() : fake(clock) {
    AppVersionStrings::setCurrent(AppVersionStrings::builtIn());
    fake.start();
    network.setProxy(QNetworkProxy::NoProxy);
    fake.rest().addForeignKey({"application_release", "application_id", "application", "id"});
    // The minimum of 200 lies above the build of 100 given in options(), so a check made for a
    // signed-in user comes out as tooOld.
    fake.table("application").push_back({{"id", 1}, {"name", "brannoc"}, {"required_min_version", 200}});
    // Left without releases, so no update is found and the banner shows the version strip, not the
    // ready one.
    fake.table("application_release");
    fake.createBucket("software");
    fake.addUser("m1@machine.local", "secret", "u1");
    fake.addUser("m2@machine.local", "secret", "u2");
    // Created here and not as a plain member, because the address is read from the fake after its
    // start above.
    client = std::make_unique<remote_db::BackendClient>(remote_db::BackendConfig(fake.url(), fake.key()), clock,
                                                        remote_db::BackendClient::Options(), &network);
  }

  services::AppVersionWatcher::Options options() {
    services::AppVersionWatcher::Options o;
    o.build = 100;
    o.updater.updatesFolder = QString::fromStdString(dir.path().string());
    // Counts instead of quitting, so a test can prove that the program was not asked to close. The
    // lambda uses the fixture, so the watcher must not outlive it.
    o.closeApplication = [this] { ++closes; };
    return o;
  }
  void signIn(const char* email) {
    testing_support::runTask(client->signInWithPassword(email, "secret"));
  }
  // Counts what reached the fake, so an unchanged number means that the backend was not asked
  // again.
  std::size_t applicationQueries() const { return fake.requestsTo("/rest/v1/application").size(); }

  testing_support::ManualClock clock{shared_kernel::DateTime::utc(2026, 12, 14, 8)};
  fake_backend::FakeBackend fake;
  QNetworkAccessManager network;
  std::unique_ptr<remote_db::BackendClient> client;
  testing_support::TempDir dir;
  int closes = 0;
};

TEST_F(AppVersionBannerTest, ChecksEachNewUserOnceAndStaysHiddenOnceDismissed) {
  services::AppVersionWatcher watcher(*client, QStringLiteral("brannoc"), options());
  QWidget host;
  // The host owns the banner. It is declared after the watcher, so it goes first and takes the
  // banner with it while the watcher still exists.
  auto* banner = new AppVersionBanner(watcher, &host);
  // Attached before the host is shown, so the first check cannot slip by uncounted.
  QSignalSpy checks(&watcher, &services::AppVersionWatcher::checked);
  host.show();  // starts the banner
  ASSERT_TRUE(shell_test::waitUntil([&] { return checks.count() > 0; }));
  EXPECT_EQ(applicationQueries(), 0u);  // nobody signed in: no query
  EXPECT_EQ(banner->view()->strip(), nullptr);

  signIn("m1@machine.local");
  ASSERT_TRUE(shell_test::waitUntil([&] { return banner->view()->strip() != nullptr; }));
  EXPECT_EQ(watcher.current().status.verdict, AppVersionVerdict::tooOld);
  EXPECT_EQ(banner->view()->strip()->details(), QStringLiteral("Build 100, oldest supported 200"));
  // Waits for the check itself to end before the queries are counted; otherwise a late request of
  // this check could pass for a new one.
  ASSERT_TRUE(shell_test::waitUntil([&] { return checks.count() >= 2; }));
  const auto queries = applicationQueries();

  // The same user again (a refresh or a repeated event): no new check.
  emit client->sessionChanged();
  QCoreApplication::processEvents();
  EXPECT_EQ(applicationQueries(), queries);

  banner->view()->strip()->dismissButton()->click();
  EXPECT_EQ(banner->view()->strip(), nullptr);
  EXPECT_TRUE(banner->hidden());

  // Taken before the sign-out, so the two checks awaited below are those of the sign-out and of
  // the second user.
  const int before = checks.count();
  testing_support::runTask(client->signOut());
  signIn("m2@machine.local");
  // One check after the sign-out (nobody: nothing asked), one for the new user.
  ASSERT_TRUE(shell_test::waitUntil([&] { return checks.count() >= before + 2; }));
  EXPECT_GT(applicationQueries(), queries);
  // The second user was checked too, as the higher query count shows, yet the dismissed banner
  // stays empty.
  EXPECT_EQ(banner->view()->strip(), nullptr);
  EXPECT_EQ(closes, 0);
}

// The watcher outlives the banners over it (the shell builds its layout
// anew): a new banner shows what was found at once, without asking again.
TEST_F(AppVersionBannerTest, ANewBannerShowsWhatTheWatcherFoundWithoutANewCheck) {
  services::AppVersionWatcher watcher(*client, QStringLiteral("brannoc"), options());
  QSignalSpy checks(&watcher, &services::AppVersionWatcher::checked);
  // Signing in before any banner exists makes the first check one with a user, so a single check
  // is enough for the whole test.
  signIn("m1@machine.local");
  {
    // The inner scope destroys the first banner with its host, leaving the watcher as the only
    // holder of the result.
    QWidget host;
    new AppVersionBanner(watcher, &host);
    host.show();
    ASSERT_TRUE(shell_test::waitUntil([&] { return checks.count() > 0; }));
  }
  ASSERT_EQ(watcher.current().status.verdict, AppVersionVerdict::tooOld);
  const auto queries = applicationQueries();

  QWidget host;
  auto* banner = new AppVersionBanner(watcher, &host);
  // Checked before the host is shown and before any event runs, so the strip must come from what
  // the watcher already holds.
  ASSERT_NE(banner->view()->strip(), nullptr);
  EXPECT_EQ(banner->view()->strip()->details(), QStringLiteral("Build 100, oldest supported 200"));
  host.show();
  QCoreApplication::processEvents();
  EXPECT_EQ(applicationQueries(), queries);
  // Still the one check made under the first banner: showing the second one started no other.
  EXPECT_EQ(checks.count(), 1);
  // Nothing ready to install: nothing starts and the program goes on.
  EXPECT_FALSE(watcher.install());
  EXPECT_EQ(closes, 0);
}

}  // namespace
