// The map buttons on a real offscreen map widget: GPS positions fed through
// DevicePosition, lightweight mode through its preference, time from the
// manual clock.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

#include <QAccessible>
#include <QDir>
#include <QMouseEvent>
#include <QTest>

#include "forestry_map/map_widget.h"
#include "foundation/preferences.h"
#include "i18n/locale_settings.h"
#include "services/gps/device_position.h"
#include "services/preferences/lightweight_mode.h"
#include "testing/manual_clock.h"
#include "ui/workspace/card/map_buttons.h"
#include "ui/workspace/card/layer_filter/draggable_sheet.h"

namespace {

using namespace std::chrono_literals;
using forestry_map::Camera;
using forestry_map::LatLng;
using shared_kernel::Position;
using ui::workspace::MapButton;
using ui::workspace::MapButtons;

// Makes a GPS position at the given place. Speed and course matter in lightweight mode, where they
// decide how far and which way the map looks ahead of the machine.
Position fixAt(const LatLng& at, double speed = 0, double course = 0) {
  Position p;
  p.latitude = at.latitude;
  p.longitude = at.longitude;
  p.speed = speed;
  p.course = course;
  p.hdop = 1;
  return p;
}

// Each test gets a shown map of 1045 x 640 at zoom 12 with its buttons placed. Time stands still
// until a test advances the clock, so colour fades can be checked midway.
class MapButtonsTest : public ::testing::Test {
 protected:
  MapButtonsTest() : map(clock, clock, Camera({62.3, 17.3}, 12)) {
    map.resize(1045, 640);
    buttons = new MapButtons(MapButtons::Parts{map, position, clock, clock});
    buttons->place();
    map.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&map));
  }
  // Lightweight mode is set through a static call and so outlives the fixture; it is switched off
  // here, while the preferences still exist, to keep it from reaching the next test.
  ~MapButtonsTest() override { services::LightweightMode::set(false, preferences); }

  void press(MapButton* button) { QTest::mouseClick(button, Qt::LeftButton); }

  // The order of these members matters: the map's constructor takes the clock, so the clock must
  // be built first, and destruction in reverse takes the map down before the position and the
  // clock.
  testing_support::ManualClock clock;
  foundation::MemoryPreferences preferences;
  services::DevicePosition position;
  forestry_map::MapWidget map;
  MapButtons* buttons = nullptr;
};

}  // namespace

TEST_F(MapButtonsTest, ThreeSquareButtonsInTheLowerRightCornerWithTheirTooltips) {
  // With BRANNOC_PAGE_SHOTS set: the buttons without a position, then
  // following (look at them).
  const QString shots = qEnvironmentVariable("BRANNOC_PAGE_SHOTS");
  if (!shots.isEmpty()) {
    QDir().mkpath(shots);
    map.grab().save(shots + "/map_buttons_no_position.png");
    position.set(fixAt({62.31, 17.31}));
    press(buttons->followButton());
    // Lets the 200 ms colour fade finish, so the picture shows the final colours.
    clock.advance(200ms);
    map.grab().save(shots + "/map_buttons_following.png");
    // Undoes following and then the position, because the tooltip checks below expect the state
    // without a GPS position whether or not pictures were taken.
    press(buttons->followButton());
    position.set(std::nullopt);
    clock.advance(200ms);
  }
  for (MapButton* button : {buttons->followButton(), buttons->zoomInButton(), buttons->zoomOutButton()}) {
    EXPECT_EQ(button->size(), QSize(52, 52));
  }
  // bottom() is the last row inside the button, hence the extra 1: a button at y 0 and 52 high has
  // bottom 51, and the next one at y 64 gives 64 - 51 - 1 = 12.
  EXPECT_EQ(buttons->zoomInButton()->y() - buttons->followButton()->geometry().bottom() - 1, 12);
  EXPECT_EQ(buttons->zoomOutButton()->y() - buttons->zoomInButton()->geometry().bottom() - 1, 4);
  EXPECT_EQ(map.width() - buttons->geometry().right() - 1, 8);
  EXPECT_EQ(map.height() - buttons->geometry().bottom() - 1, ui::workspace::Grabber::kHeight + 16)
      << "clear of the card's collapsed sheet";

  EXPECT_EQ(buttons->zoomInButton()->toolTip(), "Zoom in");
  EXPECT_EQ(buttons->zoomOutButton()->toolTip(), "Zoom out");
  // The buttons already exist, so this checks that they change their tooltips when the language
  // changes, not just when they are made.
  i18n::LocaleSettings::instance().setLocale(i18n::AppLocale::sv);
  EXPECT_EQ(buttons->zoomInButton()->toolTip(), "Zooma in");
  EXPECT_EQ(buttons->zoomOutButton()->toolTip(), "Zooma ut");
  EXPECT_EQ(buttons->followButton()->toolTip(), "Ingen position från GPS:en än");
  // The fixture sets no locale itself, so the tests after this one count on English being back.
  i18n::LocaleSettings::instance().setLocale(i18n::AppLocale::en);
  EXPECT_EQ(buttons->followButton()->toolTip(), "No position from the GPS yet");
}

// The side buttons show only icons: each is named for a screen reader as
// its tooltip says, in the program's language.
TEST_F(MapButtonsTest, EachButtonIsNamedInTheProgramsLanguage) {
  const auto name = [](QWidget* button) {
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(button);
    // Without an accessible interface the name comes out empty, which fails the comparison instead
    // of crashing on a null pointer.
    return accessible ? accessible->text(QAccessible::Name) : QString();
  };
  EXPECT_EQ(name(buttons->zoomInButton()), "Zoom in");
  EXPECT_EQ(name(buttons->zoomOutButton()), "Zoom out");
  EXPECT_EQ(name(buttons->followButton()), "No position from the GPS yet");
  i18n::LocaleSettings::instance().setLocale(i18n::AppLocale::sv);
  EXPECT_EQ(name(buttons->zoomInButton()), "Zooma in");
  EXPECT_EQ(name(buttons->zoomOutButton()), "Zooma ut");
  EXPECT_EQ(name(buttons->followButton()), "Ingen position från GPS:en än");
  i18n::LocaleSettings::instance().setLocale(i18n::AppLocale::en);
}

TEST_F(MapButtonsTest, WithoutAPositionFollowIsDisabledAndAFixEnablesItWithoutATap) {
  MapButton* follow = buttons->followButton();
  EXPECT_FALSE(follow->isEnabled());
  EXPECT_EQ(follow->toolTip(), "No position from the GPS yet");
  const Camera before = map.camera();
  // Qt gives a disabled widget no clicks, so neither the following state nor the camera may
  // change.
  press(follow);
  EXPECT_FALSE(buttons->following());
  EXPECT_EQ(map.camera(), before);

  // The position alone enables the button; following still waits for a press.
  position.set(fixAt({62.31, 17.31}));
  EXPECT_TRUE(follow->isEnabled());
  EXPECT_EQ(follow->toolTip(), "Follow the machine");
  // The icon dims and lights up over 200 ms.
  clock.advance(100ms);
  EXPECT_GT(follow->iconColour().alpha(), 70);
  // Halfway through the fade the icon must not yet be fully opaque (255), which rules out a jump
  // straight to the end colour.
  EXPECT_LT(follow->iconColour().alpha(), 250);
  clock.advance(100ms);
  EXPECT_EQ(follow->iconColour(), QColor(Qt::white));

  position.set(std::nullopt);
  EXPECT_FALSE(follow->isEnabled());
  EXPECT_EQ(follow->toolTip(), "No position from the GPS yet");
}

// Zoom 12 is raised to 17 when following starts, while 18 is kept, because the higher of the two
// counts.
TEST_F(MapButtonsTest, FollowingZoomsToAtLeast17ThenCentresOnEachMoveUntilTurnedOff) {
  for (double zoom : {12.0, 18.0}) {
    SCOPED_TRACE(zoom);
    map.controller().moveTo({62.3, 17.3}, zoom);
    position.set(fixAt({62.31, 17.31}));
    // The press centres the map at once on the position already known, without waiting for the
    // next one.
    press(buttons->followButton());
    ASSERT_TRUE(buttons->following());
    EXPECT_EQ(map.camera().centre(), (LatLng{62.31, 17.31}));
    EXPECT_DOUBLE_EQ(map.camera().zoom(), std::max(zoom, 17.0));
    EXPECT_TRUE(buttons->followButton()->isActive());
    EXPECT_EQ(buttons->followButton()->toolTip(), "Stop following the machine");
    clock.advance(200ms);
    EXPECT_EQ(buttons->followButton()->background(), QColor::fromRgba(0xFF00B8D4));
    EXPECT_EQ(buttons->followButton()->iconColour(), QColor(Qt::black));

    // A move of about 11 m: centred there at the zoom of the moment.
    map.controller().moveTo(map.camera().centre(), 16);
    position.set(fixAt({62.3101, 17.31}));
    EXPECT_EQ(map.camera().centre(), (LatLng{62.3101, 17.31}));
    // The minimum of 17 applies when following starts. A zoom of 16 chosen afterwards survives the
    // next position, and changing it does not end following.
    EXPECT_DOUBLE_EQ(map.camera().zoom(), 16);

    // The button toggles, so following must be off again before the next zoom's pass presses it.
    press(buttons->followButton());
    EXPECT_FALSE(buttons->following());
    EXPECT_EQ(buttons->followButton()->toolTip(), "Follow the machine");
    position.set(fixAt({62.32, 17.32}));
    // The centre stays at the last followed place, 62.3101, although the machine has moved on to
    // 62.32.
    EXPECT_EQ(map.camera().centre(), (LatLng{62.3101, 17.31}));
  }
}

// In lightweight mode the map stays still while the machine is in the middle, from 30 % to 70 % of
// each side, edges included, and moves once the machine is outside it.
TEST_F(MapButtonsTest, InLightweightModeTheMapJumpsOnlyWhenTheMachineLeavesTheMiddle) {
  services::LightweightMode::set(true, preferences);
  position.set(fixAt({62.31, 17.31}));
  press(buttons->followButton());
  ASSERT_TRUE(buttons->following());
  const Camera start = map.camera();
  const double width = start.viewSize().width();
  const double height = start.viewSize().height();

  // At 50 % (and at 70 %, the edge of the middle) the map stays.
  for (const QPointF& screen : {QPointF(0.5 * width + 3, 0.5 * height), QPointF(0.7 * width, 0.3 * height)}) {
    // Unprojecting through the camera now in use puts the machine exactly at the wanted screen
    // point.
    position.set(fixAt(start.unproject(screen), 2, 90));
    EXPECT_EQ(map.camera(), start);
  }

  // At 75 % of the width, driving east at speed 2: the centre goes ahead of
  // the machine by 0.12 of the shorter side.
  const QPointF machine(0.75 * width, 0.5 * height);
  position.set(fixAt(start.unproject(machine), 2, 90));
  // The new centre is projected through the old camera, so the lead can be read in pixels on the
  // old screen. Here it is 0.12 * 640 = 76.8, which puts the centre at x = 783.75 + 76.8 = 860.55.
  const QPointF centreThen = start.project(map.camera().centre());
  EXPECT_NEAR(centreThen.x(), machine.x() + 0.12 * height, 0.01);
  EXPECT_NEAR(centreThen.y(), machine.y(), 0.01);
  EXPECT_DOUBLE_EQ(map.camera().zoom(), start.zoom());

  // Slower than 1: centred on the machine itself.
  const Camera second = map.camera();
  const QPointF low(0.1 * width, 0.9 * height);
  // The map has moved, so this point is measured from the second camera. It lies outside the
  // middle on both axes, and at speed 0.5 no lead is added.
  position.set(fixAt(second.unproject(low), 0.5, 90));
  const QPointF centreNow = second.project(map.camera().centre());
  EXPECT_NEAR(centreNow.x(), low.x(), 0.01);
  EXPECT_NEAR(centreNow.y(), low.y(), 0.01);
}

// Calls the static followCentre directly with a camera of its own, without moving the map. Speed 1
// is the lowest that still gives a lead.
TEST_F(MapButtonsTest, TheLeadPointFollowsTheCourse) {
  const Camera camera(LatLng{62.3, 17.3}, 15, 0, QSizeF(1000, 600));
  struct Case {
    double course;
    QPointF lead;  // from the machine, in pixels
  };
  // The shorter side is 600, so the lead is 72 pixels. Screen y grows downwards, which is why
  // course 0, north, leads to a negative y.
  const double l = 0.12 * 600;
  for (const Case& c : {Case{0, {0, -l}}, Case{90, {l, 0}}, Case{180, {0, l}}, Case{270, {-l, 0}}}) {
    SCOPED_TRACE(c.course);
    // At 95 % and about 97 % of the sides, the machine is outside the middle, so lightweight mode
    // has to return a new centre.
    const QPointF machine(950, 580);
    const auto centre = MapButtons::followCentre(camera, fixAt(camera.unproject(machine), 1, c.course), true);
    ASSERT_TRUE(centre);
    const QPointF drawn = camera.project(*centre);
    EXPECT_NEAR(drawn.x(), machine.x() + c.lead.x(), 0.01);
    EXPECT_NEAR(drawn.y(), machine.y() + c.lead.y(), 0.01);
  }
}

TEST_F(MapButtonsTest, FollowingKeepsTheMachineAndTheRoomAboveItOutFromUnderTheControls) {
  // A short map: a panel at the top left, buttons down the right edge, a
  // bar along the bottom; the machine keeps a flag's room above it.
  const QSizeF view(551, 404);
  // Left, top, right and bottom: the machine's point needs a clear box 140 wide and 68 high, most
  // of it above the point.
  const QMarginsF room(70, 58, 70, 10);
  // Around the centre (275.5, 202) the box spans x 205.5-345.5 and y 144-212, inside the first
  // panel's 8-368 and 8-238, so the spot must move. Below that panel and left of the buttons a
  // strip of 440 x 136 is free, enough for the box.
  const std::vector<QRectF> panels{{8, 8, 360, 230}, {440, 8, 103, 350}, {0, 374, 551, 30}};
  struct Case {
    const char* name;
    std::vector<QRectF> covered;
    bool centred;
  };
  for (const Case& c : {Case{"no controls", {}, true},
                        Case{"a control away from the middle", {{8, 8, 100, 60}}, true},
                        Case{"panels over the middle", panels, false}}) {
    SCOPED_TRACE(c.name);
    const auto spot = MapButtons::followSpot(view, c.covered, room);
    // The box the machine needs when it is drawn at the chosen point.
    const QRectF around = QRectF(spot.point, QSizeF(0, 0)).marginsAdded(room);
    EXPECT_TRUE(QRectF(QPointF(0, 0), view).contains(around));
    EXPECT_TRUE(spot.area.contains(around));
    for (const QRectF& control : c.covered) {
      EXPECT_FALSE(control.intersects(around));
      // Off the centre, the machine roams (lightweight mode) in a clear area.
      if (!c.centred) {
        EXPECT_FALSE(control.intersects(spot.area));
      }
    }
    EXPECT_EQ(spot.point == QPointF(view.width() / 2, view.height() / 2), c.centred);
    // Followed, the machine is drawn at the spot's point.
    const Camera camera(LatLng{62.3, 17.3}, 17, 0, view);
    // The machine starts away from the spot, so its arrival there must come from the returned
    // centre.
    const Position machine = fixAt(camera.unproject({100, 100}));
    const auto centre = MapButtons::followCentre(camera, machine, false, spot);
    ASSERT_TRUE(centre);
    // The returned value is a map centre, not the machine's place, so the check draws the machine
    // with a camera moved to that centre.
    const QPointF drawn = camera.withCentre(*centre).project({machine.latitude, machine.longitude});
    EXPECT_NEAR(drawn.x(), spot.point.x(), 0.01);
    EXPECT_NEAR(drawn.y(), spot.point.y(), 0.01);
  }
}

TEST_F(MapButtonsTest, ZoomButtonsStepOneLevelWithinTheRange) {
  // From the fixture's zoom of 12, one step in gives 13 and two steps out give 11, all within this
  // range.
  map.controller().setZoomRange({3, 19});
  press(buttons->zoomInButton());
  EXPECT_DOUBLE_EQ(map.camera().zoom(), 13);
  press(buttons->zoomOutButton());
  press(buttons->zoomOutButton());
  EXPECT_DOUBLE_EQ(map.camera().zoom(), 11);

  map.controller().moveTo(map.camera().centre(), 19);
  const Camera atMax = map.camera();
  press(buttons->zoomInButton());
  EXPECT_EQ(map.camera(), atMax);
  map.controller().moveTo(map.camera().centre(), 3.5);
  press(buttons->zoomOutButton());
  // A full step from 3.5 would give 2.5, so the zoom stops at the lower limit of 3.
  EXPECT_DOUBLE_EQ(map.camera().zoom(), 3);
}

TEST_F(MapButtonsTest, ElevationFollowsLightweightModeAndFollowingEndsWithTheButtons) {
  EXPECT_EQ(buttons->zoomInButton()->elevation(), 2);
  // The buttons already shown must follow the mode both ways, without being made again.
  services::LightweightMode::set(true, preferences);
  EXPECT_EQ(buttons->zoomInButton()->elevation(), 0);
  EXPECT_EQ(buttons->followButton()->elevation(), 0);
  services::LightweightMode::set(false, preferences);
  EXPECT_EQ(buttons->zoomOutButton()->elevation(), 2);

  position.set(fixAt({62.31, 17.31}));
  press(buttons->followButton());
  ASSERT_TRUE(buttons->following());
  // Deleted while still following, the buttons must stop listening to the position, which outlives
  // them; otherwise the next one would move the map or reach a deleted object.
  delete buttons;
  // Leaves the fixture no dangling pointer.
  buttons = nullptr;
  const Camera before = map.camera();
  position.set(fixAt({62.35, 17.4}));
  EXPECT_EQ(map.camera(), before);
}
