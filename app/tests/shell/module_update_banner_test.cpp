/*
 * Checks the banner that offers, follows and reports an update of the printer module's firmware,
 * at two depths. The view tests hand a bare view ready-made states and read back its title, hint,
 * icon and buttons, so no update service is involved. The banner tests put the whole banner over a
 * real update service attached to an in-memory module link, press its buttons and compare the
 * service's stage with what is displayed. Both fixtures set the language to English first, because
 * titles are compared word for word.
 */
#include <QProgressBar>
#include <QPushButton>
#include <gtest/gtest.h>

#include "wait_until.h"

#include "communication/protocol/packet_protocol.h"
#include "i18n/locale_settings.h"
#include "chains/machine_session_access.h"
#include "communication/module_firmware_update.h"
#include "testing/log_capture.h"
#include "testing/module_rig.h"
#include "ui/shell/widgets/module_update_banner.h"

namespace {

using namespace std::chrono_literals;
using communication::BundledFirmware;
using communication::ModuleUpdateStage;
using communication::ModuleUpdateState;
using ui::shell::ModuleUpdateBanner;
using ui::shell::ModuleUpdateBannerView;

// Several passes, since handling one event can post another, such as a dialog's result that then
// changes the banner. It does not wait for time to pass; a result that needs time is awaited with
// waitUntil instead.
void settle() {
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

// Without a version the state carries no firmware at all, which is how the tests reach the "?" in
// the title. The progress is a fraction from 0 to 1, and the module's present version is 2700 in
// every state built here.
ModuleUpdateState stateOf(ModuleUpdateStage stage, std::optional<std::int64_t> version, double progress = 0) {
  ModuleUpdateState state;
  state.stage = stage;
  if (version) state.firmware = BundledFirmware{*version, "skotare.hex", std::string(64, '0')};
  state.from = 2700;
  state.progress = progress;
  return state;
}

class ModuleBannerViewTest : public ::testing::Test {
 protected:
  // The setting is one shared instance, so a language left by an earlier test would otherwise
  // change the texts.
  void SetUp() override { i18n::LocaleSettings::instance().setLocale(i18n::AppLocale::en); }
  // Declared before the view, whose initializer takes its address.
  QWidget host;
  ModuleUpdateBannerView* view = new ModuleUpdateBannerView(&host);
};

// A half rounds up: 0.455 is 45.5 percent and becomes 46, while 0.454 becomes 45. The bar itself
// counts in thousandths, so 0.456 stands at 456 there and as 46% in the title.
TEST_F(ModuleBannerViewTest, ProgressRoundsToTheNearestPercent) {
  EXPECT_EQ(ModuleUpdateBannerView::percent(0.456), 46);
  EXPECT_EQ(ModuleUpdateBannerView::percent(0.455), 46);
  EXPECT_EQ(ModuleUpdateBannerView::percent(0.454), 45);
  // A child widget reports itself visible only once its parent is shown, so the visibility checks
  // need the host on screen first.
  host.show();
  view->setState(stateOf(ModuleUpdateStage::loading, 2801, 0.456));
  EXPECT_EQ(view->title(), QStringLiteral("Updating the printer module … 46%"));
  EXPECT_EQ(view->hint(), QStringLiteral("Do not cut the power to the printer module."));
  EXPECT_TRUE(view->progressBar()->isVisible());
  EXPECT_EQ(view->progressBar()->value(), 456);
  EXPECT_FALSE(view->updateButton()->isVisible());
  EXPECT_FALSE(view->notNowButton()->isVisible());
}

TEST_F(ModuleBannerViewTest, StagesAndTheirButtons) {
  host.show();
  view->setState(stateOf(ModuleUpdateStage::offered, std::nullopt));
  EXPECT_EQ(view->title(), QStringLiteral("New firmware for the printer module: ?. The module has 2700."));
  EXPECT_TRUE(view->notNowButton()->isVisible());
  EXPECT_FALSE(view->iconIsError());

  view->setState(stateOf(ModuleUpdateStage::done, 2801));
  EXPECT_EQ(view->title(), QStringLiteral("The printer module has been updated to firmware 2801."));
  EXPECT_TRUE(view->hint().isEmpty());
  EXPECT_TRUE(view->closeButton()->isVisible());

  view->setState(stateOf(ModuleUpdateStage::failed, 2801));
  EXPECT_TRUE(view->iconIsError());
  EXPECT_TRUE(view->retryButton()->isVisible());
  EXPECT_EQ(view->retryButton()->text(), QStringLiteral("Try again"));

  // Stage none hides the view even though the state still names a firmware, and having no state at
  // all keeps it hidden.
  view->setState(stateOf(ModuleUpdateStage::none, 2801));
  EXPECT_FALSE(view->isVisible());
  view->setState(std::nullopt);
  EXPECT_FALSE(view->isVisible());
}

// The banner over the real update service, offered by a module on a link.
class ModuleBannerTest : public ::testing::Test {
 protected:
  void SetUp() override { i18n::LocaleSettings::instance().setLocale(i18n::AppLocale::en); }
  // The first function answers firmware 2801 for whatever string it is asked with. The second
  // counts each flasher it makes, so a count of 0 shows that no update got as far as loading.
  communication::ModuleFirmwareUpdate::Collaborators collaborators() {
    return {[](const std::string&) { return std::optional<BundledFirmware>(BundledFirmware{2801, "skotare.hex", ""}); },
            [this](communication::PacketProtocol& protocol) {
              ++flashersMade;
              return std::make_unique<communication::ModuleFlasher>(
                  protocol, communication::ModuleFlasherOptions{128, 5, 400ms, 10ms});
            }};
  }
  testing_support::ModuleRig rig{testing_support::ModuleRig::Path::memory};
  testing_support::LogCapture log;
  communication::PacketProtocol engine{rig.provider(), communication::PacketProtocolOptions{100ms}, nullptr,
                                      log.logger()};
  // Stands before the update service, whose flasher factory counts here through this fixture;
  // members are built in this order and destroyed in reverse. The same holds for the link, the
  // log, the engine and the machine type that the service is given.
  int flashersMade = 0;
  app_chains::MachineSessionTypeAccess machineType{[] { return std::optional<std::string>("forwarder"); }};
  communication::ModuleFirmwareUpdate update{&machineType, nullptr, collaborators(), log.logger()};
  QWidget host;
};

TEST_F(ModuleBannerTest, BootloaderOfferHasNoNotNowAndAnErrorIcon) {
  // The offer is made before the banner exists, so the banner has to take up the service's current
  // state when it is built, not just later changes.
  update.attachInBootloader(engine, [] {});
  ModuleUpdateBanner banner(update, &host);
  host.show();
  ASSERT_EQ(update.current().stage, ModuleUpdateStage::offered);
  EXPECT_FALSE(banner.view()->notNowButton()->isVisible());
  EXPECT_TRUE(banner.view()->updateButton()->isVisible());
  EXPECT_TRUE(banner.view()->iconIsError());
  EXPECT_EQ(banner.view()->title(),
            QStringLiteral("The printer module has no firmware that starts, and does not print. It needs firmware 2801."));
}

// Both ways out of the confirmation, its cancel button and a plain reject, must leave the offer
// standing with no flasher made, so the update button can open it again. Not now is different: it
// takes the service to stage none and the banner disappears.
TEST_F(ModuleBannerTest, CancellingTheConfirmationStartsNothingAndNotNowDeclines) {
  update.attach(communication::ModuleFirmware{2700}, engine, [] {});
  ModuleUpdateBanner banner(update, &host);
  host.show();
  ASSERT_TRUE(banner.view()->isVisible());
  EXPECT_FALSE(banner.view()->iconIsError());

  banner.view()->updateButton()->click();
  ASSERT_NE(banner.confirmation(), nullptr);
  EXPECT_TRUE(banner.confirmation()->text().startsWith(
      QStringLiteral("The printer does not print while firmware 2801 is loaded")));
  banner.confirmation()->cancelButton()->click();
  settle();
  EXPECT_EQ(update.current().stage, ModuleUpdateStage::offered);
  EXPECT_EQ(flashersMade, 0);

  banner.view()->updateButton()->click();  // closed without an answer
  banner.confirmation()->reject();
  settle();
  EXPECT_EQ(update.current().stage, ModuleUpdateStage::offered);
  EXPECT_EQ(flashersMade, 0);

  banner.view()->notNowButton()->click();
  settle();
  EXPECT_EQ(update.current().stage, ModuleUpdateStage::none);
  EXPECT_FALSE(banner.view()->isVisible());
}

// Confirming runs the real service until it fails, so the failed stage arrives through the event
// loop and is waited for before the banner is read.
TEST_F(ModuleBannerTest, ConfirmingStartsTheUpdateAndAFailureOffersARetry) {
  update.attach(communication::ModuleFirmware{2700}, engine, [] {});
  ModuleUpdateBanner banner(update, &host);
  host.show();
  banner.view()->updateButton()->click();
  banner.confirmation()->confirmButton()->click();
  // The image of this test is not on disk: the update stops.
  ASSERT_TRUE(shell_test::waitUntil([&] { return update.current().stage == ModuleUpdateStage::failed; }));
  EXPECT_EQ(banner.view()->title(),
            QStringLiteral("The update stopped. The printer module is waiting and can be updated again."));
  EXPECT_TRUE(banner.view()->retryButton()->isVisible());
  EXPECT_TRUE(banner.view()->iconIsError());
}

}  // namespace
