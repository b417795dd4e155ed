// The forwarding controls on the map card and their dialogs, in English and
// Swedish at 1045 × 640, checked as a person checks their pictures; with
// BRANNOC_PAGE_SHOTS set the pictures are kept there:
// BRANNOC_PAGE_SHOTS=/tmp/shots app_ui_tests --gtest_filter='ForwardingScreenshots*'.
#include "../page_test_support.h"
#include <QPainter>
#include <gtest/gtest.h>

#include "forwarding_ui_fixture.h"

using namespace forwarding_ui_test;
using namespace ui::workspace::forwarding;

namespace {

// Takes one map card through its forwarding screens and pictures each, in English and then in
// Swedish. The test first seeds a landing, a load and a backend reply for the landing's contents,
// and waits until the card holds them. Each pass then pictures the panel, the dialogs that
// withDialog lays over the window, the drawing bar and the review bar, ending one bar before the
// next begins. The picture checks run even when save has no folder to write to.
class ForwardingScreenshots : public ForwardingUiTest {
 protected:
  void SetUp() override {
    dir = page_tests::picturesFolder();
  }
  void save(const QImage& shot, const QString& name, const QString& language) {
    if (dir.isEmpty()) return;
    ASSERT_TRUE(shot.save(dir + QLatin1Char('/') + QStringLiteral("forwarding_") + name + QLatin1Char('_') +
                          language + QStringLiteral(".png")));
  }
  // The window with `dialog` centred over it under a scrim.
  QImage withDialog(QDialog* dialog) {
    dialog->show();
    QCoreApplication::processEvents();
    page_tests::expectGoodPicture(*dialog, dialog->metaObject()->className());
    // A dialog is a window of its own, so grabbing the parent leaves it out and it has to be
    // painted in by hand.
    QImage shot = window->grab().toImage();
    QPainter p(&shot);
    p.fillRect(shot.rect(), QColor(0, 0, 0, 120));
    const QPixmap d = dialog->grab();
    // Centred in whole pixels: at a pixel ratio of 1, a dialog 400 wide in the 1045 wide window
    // starts at 645 / 2 = 322.
    p.drawPixmap((shot.width() - d.width()) / 2, (shot.height() - d.height()) / 2, d);
    p.end();
    dialog->close();
    // The dialog is used up here: callers pass a new one and must not touch it afterwards.
    dialog->deleteLater();
    return shot;
  }
  QString dir;
};

// Turns a task with a result into one without, dropping the bool. The task is taken by value, so
// the coroutine owns it until it finishes.
QCoro::Task<> ignore(QCoro::Task<bool> task) { co_await std::move(task); }

}  // namespace

TEST_F(ForwardingScreenshots, PanelDialogsAndBars) {
  startService();
  const auto landing = run(client->forwarding.createLanding(
      1, 9, {{offset(kOrigin, 20, 20).latitude, offset(kOrigin, 20, 20).longitude},
             {offset(kOrigin, 20, 60).latitude, offset(kOrigin, 20, 60).longitude},
             {offset(kOrigin, 50, 60).latitude, offset(kOrigin, 50, 60).longitude},
             {offset(kOrigin, 50, 20).latitude, offset(kOrigin, 50, 20).longitude}}));
  fake.onRpc("landing_summary", [&](const fake_backend::RpcRequest&) {
    return fake_backend::Json::array({{{"landing_id", landing.id},
                                       {"latitude", landing.latitude},
                                       {"longitude", landing.longitude},
                                       {"landing_name", nullptr},
                                       {"assortment_key", kTimmer},
                                       {"assortment_group_id", nullptr},
                                       {"assortment_name", "Timmer"},
                                       {"log_count", 14},
                                       {"volume_m3", 6.25},
                                       {"marking_count", 3}}});
  });
  clock.advance(1s);
  const auto load = startLoad({kTimmer, kMassa});
  ASSERT_TRUE(followed(load.id));
  standAt(offset(kOrigin, 5, 0), 11);
  makeCard();
  card->setLandings(services::landingsFrom(run(client->forwarding.getLandings(1))));
  // Without this wait the first picture could be taken before the contents have arrived.
  ASSERT_TRUE(waitFor([&] { return !card->landingContents().empty(); }));
  map->controller().moveTo(offset(kOrigin, 20, 30), 18);

  // Three kinds of row: a named assortment, one with a key but no name, and one with neither,
  // which has no logs and only 2 markings.
  const services::LandingSummary summary{
      landing.id,
      {{kTimmer, "Timmer", 14, 6.25, 3}, {kMassa, std::nullopt, 6, 1.5, 0}, {std::nullopt, std::nullopt, 0, 0, 2}}};
  for (auto [locale, language] : {std::pair(i18n::AppLocale::en, QStringLiteral("en")),
                                  std::pair(i18n::AppLocale::sv, QStringLiteral("sv"))}) {
    i18n::LocaleSettings::instance().setLocale(locale);
    QCoreApplication::processEvents();
    map->addControl(card->panel(), Qt::AlignLeft | Qt::AlignTop, QMargins(8, 8, 0, 0));
    QCoreApplication::processEvents();
    page_tests::expectGoodPicture(*window, "panel");
    save(window->grab().toImage(), "panel", language);

    save(withDialog(new StartLoadDialog(assortments(), window.get())), "start_dialog", language);
    save(withDialog(new DropWhichDialog({kTimmer, kMassa},
                                        [this](const std::string& key) { return card->panel()->nameOf(key); },
                                        window.get())),
         "drop_which_dialog", language);
    // Built after the locale is set, once per language. The list must hold the landing, since the
    // contents dialog below takes near[0].
    const auto near = nearbyLandings(services::landingsFrom(run(client->forwarding.getLandings(1))), offset(kOrigin, 5, 5), landingLabel());
    save(withDialog(new UnloadDialog(near, true, window.get())), "unload_dialog", language);
    save(withDialog(new UnloadDialog({}, false, window.get())), "unload_dialog_no_position", language);
    save(withDialog(new LandingContentsDialog(near[0].label, true, summary, false, window.get())), "contents_dialog",
         language);

    card->startDrawing(std::nullopt);
    for (const QPointF at : {QPointF(380, 180), QPointF(640, 200), QPointF(600, 360)}) tapMap(at);
    QCoreApplication::processEvents();
    page_tests::expectGoodPicture(*window, "draw_bar");
    save(window->grab().toImage(), "draw_bar", language);
    card->stopDrawing();

    // Started without waiting for its result, so the bar can be pictured while the review is open;
    // endReview below closes it before the next language.
    foundation::startDetached(ignore(card->startReview({kTimmer, kMassa})), "screenshots");
    QCoreApplication::processEvents();
    (void)map->grab();
    QCoreApplication::processEvents();
    page_tests::expectGoodPicture(*window, "review_bar");
    save(window->grab().toImage(), "review_bar", language);
    card->endReview(false);
  }
  // The locale is shared by the whole process, so it is put back for the tests that follow.
  i18n::LocaleSettings::instance().setLocale(i18n::AppLocale::en);
}
