// Landings on the map card: the landings layer (outlines, flags, taps,
// lightweight mode), drawing an outline (draft, handles, bar, save and its
// failure), and the contents dialog with its removal, against the real
// forwarding feature and pixel probes on the grabbed map.
#include <QCheckBox>
#include <QFontMetricsF>
#include <QImage>
#include <algorithm>
#include <map>
#include <QPainter>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include "forwarding_ui_fixture.h"
#include "shared_theme/app_theme.h"
#include "shared_theme/contrast.h"
#include "services/preferences/lightweight_mode.h"
#include "testing/held_memory.h"
#include "../page_test_support.h"

using namespace forwarding_ui_test;
using namespace ui::workspace::forwarding;

namespace {

// A landing created at the given minute, which decides its number on the map. The outline is a
// square of 30 by 30 around `at`, its corners listed in turn around the edge so that the sides do
// not cross.
services::Landing landing(const std::string& id, const shared_kernel::LatLng& at, int minute, bool outlined) {
  services::Landing l;
  l.id = id;
  l.latitude = at.latitude;
  l.longitude = at.longitude;
  l.createdAt = shared_kernel::DateTime::utc(2025, 3, 1, 8, minute);
  if (outlined) {
    const auto a = offset(at, -15, -15), b = offset(at, -15, 15), c = offset(at, 15, 15), d = offset(at, 15, -15);
    l.outline = std::vector<services::GeoPoint>{
        {a.latitude, a.longitude}, {b.latitude, b.longitude}, {c.latitude, c.longitude}, {d.latitude, d.longitude}};
  }
  return l;
}

// Compares channel by channel, since blending and smoothed edges shift a painted colour a little.
// Alpha is left out.
bool near(QColor a, QColor b, int tolerance = 40) {
  return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
         std::abs(a.blue() - b.blue()) <= tolerance;
}

}  // namespace

TEST(LandingDraft, CornersChangeAndTellOnlyOnARealChange) {
  LandingDraft draft;
  int told = 0;
  // Counts the signals, so that a call which changes nothing can be told from one that does.
  QObject::connect(&draft, &LandingDraft::changed, [&] { ++told; });
  EXPECT_TRUE(draft.isEmpty());
  draft.undo();
  draft.clear();
  draft.move(0, kOrigin);
  EXPECT_EQ(told, 0) << "nothing to undo, clear or move";
  draft.add({1, 2});
  draft.add({3, 4});
  draft.move(1, {5, 6});
  // With two corners the valid indexes are 0 and 1. Moves of 2 and -1 are ignored without a
  // signal, which leaves two adds and one move: 3.
  draft.move(2, {7, 8});
  draft.move(-1, {7, 8});
  EXPECT_EQ(told, 3);
  EXPECT_EQ(draft.outline(), (std::vector<services::GeoPoint>{{1, 2}, {5, 6}}));
  // Undo takes away the last corner; it does not put a moved corner back to {3, 4}. With the clear
  // below the count reaches 5.
  draft.undo();
  EXPECT_EQ(draft.corners(), (std::vector<shared_kernel::LatLng>{{1, 2}}));
  draft.clear();
  EXPECT_EQ(told, 5);
  EXPECT_TRUE(draft.isEmpty());

  // A redraw starts from the stored outline, in its order.
  const LandingDraft redraw(landing("L", kOrigin, 1, true));
  ASSERT_EQ(redraw.corners().size(), 4u);
  EXPECT_EQ(redraw.outline(), *landing("L", kOrigin, 1, true).outline);
  // A landing without an outline is redrawn from nothing.
  EXPECT_TRUE(LandingDraft(landing("M", kOrigin, 1, false)).isEmpty());
}

TEST_F(ForwardingUiTest, LandingsShowOutlinesAndFlagsAndFlagsTakeTapsOnlyWithoutADraft) {
  startService();
  makeCard();
  // Centred between the first two landings so that the three lie within the picture.
  map->controller().moveTo(offset(kOrigin, 0, 60), 17);
  const auto one = landing("one", kOrigin, 1, true);
  const auto two = landing("two", offset(kOrigin, 0, 120), 2, true);
  const auto bare = landing("bare", offset(kOrigin, -60, 60), 3, false);
  // Handed over out of order on purpose. The labels are numbered by creation time, so "one" is
  // still Landing 1 and "bare" Landing 3, while the outlines are drawn in the order given.
  card->setLandings({two, bare, one});
  LandingsLayer* layer = card->landingsLayer();
  ASSERT_EQ(layer->labelled().size(), 3u);
  EXPECT_EQ(layer->labelled()[0].label, "Landing 1");
  EXPECT_EQ(layer->drawnOutlines(), (std::vector<std::string>{"two", "one"})) << "no outline, no area";

  // Inside landing 1's area, off its flag: the deep orange fill over the
  // ground; in lightweight mode the ground alone.
  const QPointF inside = map->camera().project(offset(kOrigin, -10, 10));
  QImage shot = grabMap();
  const QColor filled = shot.pixelColor(inside.toPoint());
  EXPECT_FALSE(near(filled, kGround, 10)) << filled.name().toStdString();
  EXPECT_GT(filled.red(), kGround.red() + 30);
  foundation::MemoryPreferences prefs;
  services::LightweightMode::set(true, prefs);
  shot = grabMap();
  EXPECT_TRUE(near(shot.pixelColor(inside.toPoint()), kGround, 2)) << "outline only";
  // Switched back at once: the mode is shared by the process, and the checks below expect the
  // normal drawing.
  services::LightweightMode::set(false, prefs);

  // The flag of the landing without an outline: the dark label box above
  // its point.
  const QRectF flag = layer->flagBox(bare, map->camera());
  EXPECT_EQ(flag.size(), QSizeF(140, 58));
  shot = grabMap();
  EXPECT_LT(shot.pixelColor(QPointF(flag.center().x(), flag.top() + 30).toPoint()).lightness(), kGround.lightness());

  // A tap on the flag opens the contents with "Draw area".
  fake.onRpc("landing_summary", [](const fake_backend::RpcRequest&) { return fake_backend::Json::array(); });
  tapMap(QPointF(flag.center().x(), flag.top() + 40));
  auto* contents = shownDialog<LandingContentsDialog>();
  ASSERT_NE(contents, nullptr);
  EXPECT_EQ(contents->windowTitle(), "Landing 3");
  EXPECT_EQ(contents->drawButton()->text(), "Draw area");
  click(contents->drawButton());
  // The dialog closes first and the card starts the drawing afterwards, so the draft is waited
  // for.
  ASSERT_TRUE(waitFor([&] { return card->draft() != nullptr; }));
  EXPECT_EQ(card->draft()->landing()->id, "bare");
  card->stopDrawing();

  // While landing 2 is redrawn: its area hidden, its flag shown, no flag
  // reacts to taps.
  QSignalSpy drawing(card.get(), &MapForwarding::drawingChanged);
  card->startDrawing(two);
  EXPECT_EQ(drawing.count(), 1);
  EXPECT_EQ(layer->drawnOutlines(), (std::vector<std::string>{"one"}));
  EXPECT_EQ(layer->labelled().size(), 3u);
  EXPECT_FALSE(layer->takesTaps());
  EXPECT_FALSE(card->drawNewLandingButton()->isVisible());
  // The same point as the tap that opened the dialog above. With a draft open it has to reach the
  // map instead and add a fifth corner to the four stored ones.
  const auto corners = card->draft()->corners().size();
  tapMap(QPointF(flag.center().x(), flag.top() + 40));
  EXPECT_EQ(card->draft()->corners().size(), corners + 1) << "the tap adds a corner, it opens nothing";
  EXPECT_FALSE(anyDialogShown<LandingContentsDialog>());
  click(card->drawBar()->cancelButton());
  EXPECT_EQ(card->draft(), nullptr);
  EXPECT_TRUE(layer->takesTaps());
  EXPECT_TRUE(card->drawNewLandingButton()->isVisible());
}

TEST(LandingsLayer, RepaintingTheFlagsHoldsNoMoreMemory) {
  // The map repaints its layers at every GPS fix, all shift long.
  LandingsLayer layer;
  // One landing with an outline and one without, so that both ways of painting are repeated.
  layer.setLandings({landing("one", kOrigin, 1, true), landing("two", offset(kOrigin, 0, 120), 2, false)});
  const forestry_map::Camera camera(offset(kOrigin, 0, 60), 17, 0, QSizeF(400, 300));
  QImage image(400, 300, QImage::Format_ARGB32_Premultiplied);
  const long long growth = testing_support::heldGrowthOver(200, [&] {
    // The painter is made and ended in each round, so what it holds itself is not counted as
    // growth of the layer.
    QPainter painter(&image);
    layer.paint(painter, camera);
  });
  // Spread over 200 repaints this is about 164 bytes each, so even a small object kept per paint
  // goes over the limit.
  EXPECT_LT(growth, 32 * 1024);
}

TEST_F(ForwardingUiTest, LandingNamesAreShownWholeOnLinesOfBoundedWidth) {
  startService();
  makeCard();
  map->controller().moveTo(kOrigin, 17);
  auto named = landing("named", kOrigin, 1, false);
  named.name = "Landing by the old forest road";
  card->setLandings({named});
  LandingsLayer* layer = card->landingsLayer();
  ASSERT_EQ(layer->labelled().size(), 1u);
  const QString label = layer->labelled()[0].label;
  EXPECT_EQ(label, QString::fromUtf8("Landing 1 · Landing by the old forest road"));

  // The label's box under the flag is wider than the flag where the name
  // needs it, and holds every line.
  const QRectF flag = layer->flagBox(named, map->camera());
  // Has to be the font and size the layer paints with; the widths measured here place the probes
  // below.
  QFont font = QGuiApplication::font();
  font.setPointSizeF(11);
  const QFontMetricsF metrics(font);
  const QStringList lines = LandingsLayer::labelLines(label, font);
  double widest = 0;
  for (const QString& line : lines) widest = std::max(widest, metrics.horizontalAdvance(line));
  // If the text fitted the flag's width, the probes beside it could hit the flag and prove nothing
  // about the label's box.
  ASSERT_GT(widest, LandingsLayer::kFlagWidth) << "the name needs more than the flag's width";
  const QImage shot = grabMap();
  // In the box's padding beside the text, on the first and the last line.
  const double firstLine = flag.top() + 26 + metrics.height() / 2;
  const double lastLine = flag.top() + 26 + metrics.height() * (lines.size() - 0.5);
  // Two pixels outside the widest line, which is still within the box's padding.
  const double left = flag.center().x() - widest / 2 - 2, right = flag.center().x() + widest / 2 + 2;
  for (const QPointF at : {QPointF(left, firstLine), QPointF(right, firstLine), QPointF(left, lastLine),
                           QPointF(right, lastLine)}) {
    EXPECT_LT(shot.pixelColor(at.toPoint()).lightness(), kGround.lightness() - 10) << at.x() << "," << at.y();
  }

  // Lines of at most 220, at words where there are words, nothing left out.
  const struct {
    QString text;
    bool oneLine;
  } cases[] = {
      {QStringLiteral("Landing 2"), true},
      {label, false},
      {QString::fromUtf8("Landing 3 · Vid den gamla skogsbilvägen norr om sjön och bäcken"), false},
      {QString(60, QLatin1Char('W')), false},
  };
  // The run of 60 W's has no space to break at, so it must be split inside the word to keep to the
  // width.
  for (const auto& c : cases) {
    const QStringList wrapped = LandingsLayer::labelLines(c.text, font);
    EXPECT_EQ(wrapped.size() == 1, c.oneLine) << c.text.toStdString() << ": " << wrapped.join('|').toStdString();
    QString joined;
    for (const QString& line : wrapped) {
      EXPECT_LE(metrics.horizontalAdvance(line), LandingsLayer::kLabelWidth) << line.toStdString();
      joined += line;
    }
    // A break may swallow the space it falls on, so spaces are left out of the comparison; every
    // other character must still be there, in order.
    EXPECT_EQ(QString(joined).remove(QLatin1Char(' ')), QString(c.text).remove(QLatin1Char(' ')))
        << c.text.toStdString();
  }
}

TEST_F(ForwardingUiTest, ALandingsLabelAtTheMapsEdgeIsShownWholeInsideTheMap) {
  startService();
  makeCard();
  map->controller().moveTo(kOrigin, 17);
  // Lets the layout finish first, because the map's width decides where the landings go.
  QCoreApplication::processEvents();
  const double width = map->width();
  // Flags 20 pixels from either edge: a label centred under them would run
  // past the edge.
  const struct {
    const char* id;
    double x;
  } cases[] = {{"west", 20}, {"east", width - 20}};
  std::vector<services::Landing> landings;
  for (int i = 0; i < 2; ++i) {
    // Starts from a point on the screen and works back to the ground: (20, 200) for the first,
    // (width - 20, 350) for the second. The minute `i` keeps the creation order equal to the list
    // order, so labelled()[i] below is landings[i].
    auto l = landing(cases[i].id, map->camera().unproject(QPointF(cases[i].x, 200 + 150 * i)), i, false);
    l.name = "Landing by the old forest road";
    landings.push_back(l);
  }
  card->setLandings(landings);
  LandingsLayer* layer = card->landingsLayer();
  ASSERT_EQ(layer->labelled().size(), 2u);
  QFont font = QGuiApplication::font();
  font.setPointSizeF(11);
  const QFontMetricsF metrics(font);
  const QImage shot = grabMap();
  for (int i = 0; i < 2; ++i) {
    const QStringList lines = LandingsLayer::labelLines(layer->labelled()[i].label, font);
    double widest = 0;
    for (const QString& line : lines) widest = std::max(widest, metrics.horizontalAdvance(line));
    const QRectF flag = layer->flagBox(landings[i], map->camera());
    const double line = flag.top() + 26 + metrics.height() / 2;
    // The box's padding at both ends of its first line, inside the map.
    for (const double x : {i == 0 ? 2.0 : width - widest - 6, i == 0 ? widest + 6 : width - 3}) {
      EXPECT_LT(shot.pixelColor(QPointF(x, line).toPoint()).lightness(), kGround.lightness() - 10)
          << cases[i].id << ": " << x;
    }
  }
}

TEST_F(ForwardingUiTest, DrawingANewLandingCornerByCornerWithHandlesThatNeverPanTheMap) {
  startService();
  makeCard();
  ASSERT_TRUE(card->drawNewLandingButton()->isVisible());
  EXPECT_EQ(card->drawNewLandingButton()->toolTip(), "Draw a new landing");
  click(card->drawNewLandingButton());
  ASSERT_NE(card->draft(), nullptr);
  LandingDrawBar* bar = card->drawBar();
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->hint()->text(), "Tap the map for each corner of the landing");
  EXPECT_FALSE(bar->undoButton()->isEnabled());
  EXPECT_FALSE(bar->clearButton()->isEnabled());
  EXPECT_TRUE(bar->cancelButton()->isEnabled());
  EXPECT_FALSE(bar->saveButton()->isEnabled());
  // Watches the draft while nothing is drawn; a click on the disabled "clear" button must not
  // reach it.
  QSignalSpy changed(card->draft(), &LandingDraft::changed);
  bar->clearButton()->click();
  EXPECT_EQ(changed.count(), 0);

  const QPointF a(400, 200), b(600, 200), c(600, 350);
  tapMap(a);
  tapMap(b);
  // Two corners enclose no area, so saving stays off until the third.
  EXPECT_FALSE(bar->saveButton()->isEnabled());
  // Two corners: a yellow line between them.
  QImage shot = grabMap();
  // Half way between the first two taps. The tolerance is wide because the line's smoothed edge
  // mixes with the ground.
  EXPECT_TRUE(near(shot.pixelColor(500, 200), QColor(0xFF, 0xEB, 0x3B), 60)) << shot.pixelColor(500, 200).name().toStdString();
  tapMap(c);
  ASSERT_EQ(card->draft()->corners().size(), 3u);
  EXPECT_TRUE(bar->saveButton()->isEnabled());
  EXPECT_EQ(bar->hint()->text(), "Tap for more corners, or drag a corner to move it");
  EXPECT_TRUE(bar->undoButton()->isEnabled());

  // Dragging the first handle from 20 px off its centre moves that corner
  // by the drag and leaves the camera.
  const forestry_map::Camera before = map->camera();
  // The finger goes from (20, 20) to (60, 80) off the corner, so the corner moves by (40, 60). It
  // keeps its distance to the finger and does not jump under it.
  mouse(QEvent::MouseButtonPress, a + QPointF(20, 20));
  clock.advance(50ms);
  mouse(QEvent::MouseMove, a + QPointF(40, 50));
  clock.advance(50ms);
  mouse(QEvent::MouseMove, a + QPointF(60, 80));
  mouse(QEvent::MouseButtonRelease, a + QPointF(60, 80));
  QCoreApplication::processEvents();
  // The camera must be exactly the same: the handle takes the drag, and nothing of it may reach
  // the map's panning.
  EXPECT_EQ(map->camera(), before);
  const QPointF moved = map->camera().project(card->draft()->corners()[0]);
  EXPECT_NEAR(moved.x(), a.x() + 40, 0.5);
  EXPECT_NEAR(moved.y(), a.y() + 60, 0.5);
  ASSERT_EQ(card->draft()->corners().size(), 3u) << "a drag adds no corner";

  // A handle follows the finger from its first pixels (no tap slop first).
  clock.advance(1s);
  const QPointF second = map->camera().project(card->draft()->corners()[1]);
  mouse(QEvent::MouseButtonPress, second);
  clock.advance(50ms);
  // Three pixels is little enough to pass for a tap elsewhere; on a handle it has to move the
  // corner by the same three.
  mouse(QEvent::MouseMove, second + QPointF(3, 0));
  mouse(QEvent::MouseButtonRelease, second + QPointF(3, 0));
  QCoreApplication::processEvents();
  EXPECT_NEAR(map->camera().project(card->draft()->corners()[1]).x(), second.x() + 3, 0.5);
  EXPECT_EQ(map->camera(), before);
  ASSERT_EQ(card->draft()->corners().size(), 3u);

  click(bar->saveButton());
  EXPECT_EQ(card->draft(), nullptr) << "the draft closes at once";
  // The draft is closed before the landing is stored, so the store is asked repeatedly until it
  // has the landing.
  ASSERT_TRUE(waitFor([&] { return services::landingsFrom(run(client->forwarding.getLandings(1))).size() == 1; })) << logs.dump();
  const auto saved = services::landingsFrom(run(client->forwarding.getLandings(1)))[0];
  ASSERT_TRUE(saved.outline);
  ASSERT_EQ(saved.outline->size(), 3u);
  // The first corner is stored where the drag left it, not where it was tapped.
  EXPECT_NEAR(map->camera().project({(*saved.outline)[0].latitude, (*saved.outline)[0].longitude}).x(), a.x() + 40,
              0.5);
}

TEST_F(ForwardingUiTest, AFailedSaveGivesTheDraftBackWithItsCornersAndSaysWhy) {
  startService();
  makeCard();
  // No landing is given, so this draws a new one instead of changing an existing one.
  card->startDrawing(std::nullopt);
  for (const QPointF at : {QPointF(400, 200), QPointF(600, 200), QPointF(600, 350), QPointF(420, 380)}) tapMap(at);
  // A copy, because the draft itself is closed when the save begins.
  const auto drawn = card->draft()->corners();
  ASSERT_EQ(drawn.size(), 4u);
  // Makes the database refuse every new landing, so the failure comes from the real store and
  // travels the whole way back to the card.
  sql("CREATE TRIGGER refuse_landings BEFORE INSERT ON landing BEGIN SELECT RAISE(ABORT, 'disk full'); END;");
  click(card->drawBar()->saveButton());
  // Saving closes the draft at once, so a draft found here is the one given back after the
  // failure.
  ASSERT_TRUE(waitFor([&] { return card->draft() != nullptr; })) << logs.dump();
  EXPECT_EQ(card->draft()->corners(), drawn);
  // Still a new landing, so the next try creates one and does not look for a landing to change.
  EXPECT_FALSE(card->draft()->landing());
  ASSERT_NE(card->drawBar(), nullptr);
  EXPECT_TRUE(card->drawBar()->saveButton()->isEnabled());
  EXPECT_TRUE(shownError());
  // The reason follows the colon and comes from the store, so just the beginning is compared.
  EXPECT_TRUE(shownMessage().startsWith("Could not save the landing: ")) << shownMessage().toStdString();
  EXPECT_TRUE(services::landingsFrom(run(client->forwarding.getLandings(1))).empty());

  // Another try once the store takes it.
  sql("DROP TRIGGER refuse_landings");
  click(card->drawBar()->saveButton());
  // Exactly one landing: the refused try has left nothing behind that would now appear twice.
  ASSERT_TRUE(waitFor([&] { return services::landingsFrom(run(client->forwarding.getLandings(1))).size() == 1; })) << logs.dump();
  EXPECT_EQ(card->draft(), nullptr);
}

TEST(LandingContentsDialog, ShowsWhatLiesHereAndAllowsRemovalOnlyWhenEmpty) {
  i18n::LocaleSettings::instance().setLocale(i18n::AppLocale::en);
  // No key and no name, just markings: this gets a line of its own. `nameless` below has a key but
  // no name and is listed as "Unclassified".
  const services::LandingAssortment unassigned{std::nullopt, std::nullopt, 0, 0, 3};
  const services::LandingAssortment timmer{kTimmer, "Timmer", 12, 4.25, 5};
  const services::LandingAssortment nameless{kMassa, std::nullopt, 1, 0.5, 0};
  struct Case {
    const char* name;
    bool outline;
    std::optional<services::LandingSummary> summary;
    bool failed;
    QStringList lines;
    bool removable;
  };
  // Removal is allowed when nothing is listed, whether the summary is absent or has no lines;
  // markings alone already forbid it. A failed fetch has no summary either, but there the contents
  // are unknown, so it stays off. Volumes are summed before rounding: 4.25 + 0.5 = 4.75 shows as
  // 4.8, and 4.25 on its own as 4.3.
  const std::vector<Case> cases{
      {"only unassigned", false, services::LandingSummary{"L", {unassigned}}, false,
       {"What lies here", "Markings not assigned yet: 3", "In all: 0 logs · ≈ 0.0 m³ · 3 marked"}, false},
      {"two assortments", true, services::LandingSummary{"L", {timmer, nameless}}, false,
       {"What lies here", "Timmer", "12 logs · ≈ 4.3 m³ · 5 marked", "Unclassified", "1 log · ≈ 0.5 m³ · 0 marked",
        "In all: 13 logs · ≈ 4.8 m³ · 5 marked"},
       false},
      {"nothing", true, std::nullopt, false, {"Nothing unloaded here yet"}, true},
      {"no lines", false, services::LandingSummary{"L", {}}, false, {"Nothing unloaded here yet"}, true},
      {"failed", false, std::nullopt, true, {"Could not fetch what lies here - the server is out of reach"}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LandingContentsDialog dialog("Landing 2", c.outline, c.summary, c.failed);
    EXPECT_EQ(dialog.windowTitle(), "Landing 2");
    EXPECT_EQ(dialog.lines(), c.lines);
    EXPECT_EQ(dialog.deleteButton()->isEnabled(), c.removable);
    EXPECT_EQ(dialog.deleteButton()->toolTip(),
              c.removable ? QString() : QString("There is timber here - the landing cannot be removed"));
    EXPECT_EQ(dialog.drawButton()->text(), c.outline ? "Change area" : "Draw area");
  }

  // Removal asks first; "Cancel" keeps the dialog, "Delete" closes it with
  // the removal.
  QWidget host;
  // The host owns the dialog. It is shown with open(), which returns at once, so the test can go
  // on to press its buttons.
  auto* dialog = new LandingContentsDialog("Landing 2", true, std::nullopt, false, &host);
  host.show();
  dialog->open();
  // The order matters: "cancel" has to leave the dialog usable for the second round, while
  // "delete" ends it.
  for (const char* answer : {"cancel", "delete"}) {
    SCOPED_TRACE(answer);
    dialog->deleteButton()->click();
    // The question may appear some time after the click, so it is waited for before its buttons
    // are looked up by object name.
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->confirmation() && dialog->confirmation()->isVisible(); }, 30000));
    EXPECT_EQ(dialog->confirmation()->windowTitle(), "Remove Landing 2?");
    dialog->confirmation()->findChild<QPushButton*>(answer)->click();
    // Either is fine as an end: the question is gone or just hidden.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->confirmation() || !dialog->confirmation()->isVisible(); }, 30000));
    QCoreApplication::processEvents();
  }
  ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->isVisible(); }, 30000));
  EXPECT_EQ(dialog->action(), LandingAction::remove);
  // The text form ends in "delete", unlike the enumerator; `delete` is a keyword in C++.
  EXPECT_EQ(toString(LandingAction::remove), "LandingAction.delete");
}

TEST_F(ForwardingUiTest, ALandingWithTimberCannotBeRemovedAndUnfetchedContentsKeepRemovalOff) {
  startService();
  const auto used = run(client->forwarding.createLanding(
      1, 9, {{kOrigin.latitude, kOrigin.longitude}, {offset(kOrigin, 0, 20).latitude, offset(kOrigin, 0, 20).longitude},
             {offset(kOrigin, 20, 10).latitude, offset(kOrigin, 20, 10).longitude}}));
  // A load of timmer is driven here and dropped on the landing, so the local store knows of timber
  // there.
  const auto load = startLoad({kTimmer});
  ASSERT_TRUE(followed(load.id));
  run(client->forwarding.dropAssortments({kTimmer}, {"Timmer"}, used.id, std::nullopt, load, std::nullopt));
  // The answer names another landing, so the contents hold no entry for the one with the timber.
  // The two sides disagree, which is the case under test.
  fake.onRpc("landing_summary", [&](const fake_backend::RpcRequest&) {
    return fake_backend::Json::array({{{"landing_id", "elsewhere"},
                                       {"latitude", used.latitude},
                                       {"longitude", used.longitude},
                                       {"landing_name", nullptr},
                                       {"assortment_key", nullptr},
                                       {"assortment_group_id", nullptr},
                                       {"assortment_name", nullptr},
                                       {"log_count", 0},
                                       {"volume_m3", 0.0},
                                       {"marking_count", 0}}});
  });
  makeCard();
  card->setLandings(services::landingsFrom(run(client->forwarding.getLandings(1))));
  // The contents must have arrived before the dialog is opened, as they decide whether its delete
  // button is enabled.
  ASSERT_TRUE(waitFor([&] { return card->landingContents().contains("elsewhere"); })) << logs.dump();

  // The backend lists nothing here yet, so the dialog allows the removal;
  // the feature refuses it because a drop lies there.
  auto showing = card->showLandingContents(card->landingsLayer()->labelled()[0]);
  // The call runs until the dialog is answered, so it is started on its own and the test plays the
  // user.
  foundation::startDetached(std::move(showing), "test");
  auto* dialog = shownDialog<LandingContentsDialog>();
  ASSERT_NE(dialog, nullptr);
  dialog->deleteButton()->click();
  ASSERT_TRUE(waitFor([&] { return dialog->confirmation() && dialog->confirmation()->isVisible(); }));
  dialog->confirmation()->findChild<QPushButton*>("delete")->click();
  ASSERT_TRUE(waitFor([&] { return !shownMessage().isEmpty(); })) << logs.dump();
  EXPECT_EQ(shownMessage(), "There is timber here - the landing cannot be removed");
  // The refusal must also leave the landing in the store, not just show a message.
  EXPECT_EQ(services::landingsFrom(run(client->forwarding.getLandings(1))).size(), 1u);

  // A failing summary: the dialog says so, removal stays off.
  auto refused = fake_backend::Fault::errorAnswer("/rest/v1/rpc/landing_summary", 500, "XX000");
  refused.times = -1;
  fake.addFault(refused);
  auto again = card->showLandingContents(card->landingsLayer()->labelled()[0]);
  foundation::startDetached(std::move(again), "test");
  ASSERT_TRUE(waitFor([&] { return card->landingContentsFailed(); })) << logs.dump();
  dialog = shownDialog<LandingContentsDialog>();
  ASSERT_NE(dialog, nullptr);
  EXPECT_FALSE(dialog->deleteButton()->isEnabled());
  EXPECT_TRUE(card->landingContents().contains("elsewhere")) << "what was fetched before stays";
  click(dialog->closeButton());
}

// The best contrast a pixel of `widget`, as its window shows it, reaches
// against the colour most of its pixels have (its background), inside its
// rounded corners.
static double bestContrastOverBackground(QWidget& widget) {
  // The picture is taken from the window and not from the button alone, so a see-through button
  // shows the surface it really lies on. The margins of 12 and 8 keep the rounded corners out.
  QWidget* window = widget.window();
  const QRect inside = QRect(widget.mapTo(window, QPoint()), widget.size()).adjusted(12, 8, -12, -8);
  const QImage picture = window->grab(inside).toImage();
  std::map<QRgb, int> counts;
  for (int y = 0; y < picture.height(); ++y) {
    for (int x = 0; x < picture.width(); ++x) ++counts[picture.pixel(x, y)];
  }
  // Text covers far fewer pixels than the surface behind it, so the most frequent colour is the
  // background.
  const auto mode = std::max_element(counts.begin(), counts.end(),
                                     [](const auto& a, const auto& b) { return a.second < b.second; });
  const QColor background = QColor::fromRgb(mode->first);
  // 1.0 is the ratio of a colour with itself, the lowest there is.
  double best = 1.0;
  for (const auto& [rgb, count] : counts) {
    // The best pixel counts, because the smoothed edges of letters are blends with less contrast
    // than the full text colour.
    best = std::max(best, shared_theme::contrastRatio(QColor::fromRgb(rgb), background));
  }
  return best;
}

// "Remove landing" reads in the error colour on the dialog's own surface,
// in the program's theme, in both languages.
TEST(LandingContentsDialog, TheRemoveButtonCanBeReadInTheTheme) {
  // The theme is set on the whole application; the style sheet and the language are put back at
  // the end so that later tests do not inherit them.
  shared_theme::AppTheme::current().apply(*qApp);
  for (auto locale : {i18n::AppLocale::en, i18n::AppLocale::sv}) {
    i18n::LocaleSettings::instance().setLocale(locale);
    LandingContentsDialog dialog("Landing 2", true, std::nullopt, false);
    dialog.resize(480, 320);
    dialog.show();
    QCoreApplication::processEvents();
    QPushButton* remove = dialog.deleteButton();
    // A disabled button may be painted in other colours, so the measurement is worth something
    // only on an enabled one. A landing without a summary gives that.
    ASSERT_TRUE(remove->isEnabled());
    EXPECT_GE(bestContrastOverBackground(*remove), shared_theme::kMinimumContrast)
        << remove->text().toStdString();
    EXPECT_GE(remove->height(), shared_theme::kMinimumTarget);
    page_tests::keepPicture(dialog, QStringLiteral("landing_contents_%1").arg(i18n::languageCode(locale)));
  }
  i18n::LocaleSettings::instance().setLocale(i18n::AppLocale::en);
  qApp->setStyleSheet(QString());
}

// The rows of the drop dialog are glove targets across their whole width
// and height: a tap beside the small mark and its text, near the row's far
// edge, still ticks the row.
TEST(DropWhichDialog, AWholeRowIsTheTargetOfItsCheckBox) {
  shared_theme::AppTheme::current().apply(*qApp);
  DropWhichDialog dialog({"a", "b"}, [](const std::string& key) { return QString::fromStdString("Assortment " + key); });
  dialog.show();
  QCoreApplication::processEvents();
  ASSERT_EQ(dialog.rows().size(), 2u);
  for (QCheckBox* row : dialog.rows()) {
    EXPECT_GE(row->height(), shared_theme::kMinimumTarget);
    // Makes sure that the click below lands well away from the mark and the short text.
    EXPECT_GE(row->width(), 3 * shared_theme::kMinimumTarget);
    ASSERT_FALSE(row->isChecked());
    // Four pixels from the right edge and three from the bottom. A plain QCheckBox reacts to its
    // mark and label, not to the empty space beside them, so the row has to widen that area
    // itself.
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(row->width() - 4, row->height() - 3));
    EXPECT_TRUE(row->isChecked()) << row->text().toStdString() << " " << row->width() << " x " << row->height();
  }
  // With the rows ticked the dialog lets the user go on.
  EXPECT_TRUE(dialog.nextButton()->isEnabled());
  qApp->setStyleSheet(QString());
}
