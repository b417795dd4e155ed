// The GPS page (without and with a mirror, connecting, after an error, with
// its map) and the GPS indicators in English and Swedish, checked as a person
// checks their pictures; with BRANNOC_PAGE_SHOTS set the pictures are kept:
// BRANNOC_PAGE_SHOTS=/tmp/shots app_ui_tests --gtest_filter='GpsPageScreenshots.*'.
#include "../page_test_support.h"
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QHBoxLayout>
#include <QTest>

#include "fake_tiles/fake_tile_server.h"
#include "forestry_map/map_widget.h"
#include "forestry_map/tiles/tile_layer.h"
#include "forestry_map/tiles/tile_services.h"
#include "gps/mirror_config.h"
#include "gps/nmea_parser_cubit.h"
#include "gps_page_test_support.h"
#include "i18n/locale_settings.h"
#include "shared_theme/app_theme.h"
#include "testing/run_task.h"
#include "testing/temp_dir.h"
#include "ui/pages/gps/current_position_map.h"
#include "ui/pages/gps/gps_settings_page.h"
#include "ui/pages/gps/mirror_source_panel.h"
#include "ui/map/street_map_note.h"
#include "ui/shell/widgets/gps_indicators.h"

namespace {

using gps_page_tests::GpsRig;
using gps_page_tests::waitUntil;
using Kind = gps::SerialPortConnectionState::Kind;
using testing_support::SimulatedGpsReceiver;

// The page as the window shows it when it opens, and beside the side menu
// under the app bar.
constexpr QSize kSizes[] = {{1045, 640}, {824, 588}};

// Shows the widget at each size, checks the picture and, when a folder is given, saves it with the
// width in its name: "x" becomes "x_1045.png" and "x_824.png". With an empty folder the pictures
// are checked but not kept. A failed save leaves this helper only, and the calling test runs on.
void grab(QWidget& widget, const QString& dir, const QString& name) {
  for (const QSize size : kSizes) {
    widget.resize(size);
    // Handling the resize can queue further layout work, so a second round lets that run before
    // the picture is taken.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    const QString shot = name + QLatin1Char('_') + QString::number(size.width());
    page_tests::expectGoodPicture(widget, shot.toStdString());
    if (!dir.isEmpty()) {
      ASSERT_TRUE(widget.grab().save(dir + QLatin1Char('/') + shot + QStringLiteral(".png")));
    }
  }
}

// Sets the variable for the length of a scope and clears it at the end, also when a failed
// assertion leaves the test early. It does not bring back an earlier value. Declared after the
// temporary folder, it is destroyed first, so the variable never names a folder already removed.
class ProgramData {
 public:
  explicit ProgramData(const std::filesystem::path& path) { setenv("ProgramData", path.c_str(), 1); }
  ~ProgramData() { unsetenv("ProgramData"); }
};

// Goes through the whole set of pictures once per language. Each block builds its own component
// and page, but the blocks share the strings and the data folder. Their order matters: the picture
// without a mirror has to come first, because the mirror file written by the second block stays in
// the folder for the ones after it.
TEST(GpsPageScreenshots, PageAndIndicatorsInEnglishAndSwedish) {
  const QString dir = page_tests::picturesFolder();
  // Applied to the whole application once, so both languages are drawn in the same colours and
  // font.
  shared_theme::AppTheme::build(shared_theme::ColorRoles::darkOrange(), shared_theme::AppTheme::loadFont())
      .apply(*qApp);
  for (auto locale : {i18n::AppLocale::en, i18n::AppLocale::sv}) {
    i18n::LocaleSettings::instance().setLocale(locale);
    const QString suffix = QLatin1Char('_') + i18n::languageCode(locale);
    ui::GpsStringsHolder strings;
    testing_support::TempDir data;
    ProgramData programData(data.path());
    {
      GpsRig rig;
      SimulatedGpsReceiver rx("/dev/ttyUSB0", 9600);
      // A silent receiver can be opened but gives no answer, which holds the connection in its
      // connecting state until the clock is moved.
      rx.silent = true;
      rig.inUse = {"/dev/ttyUSB0"};
      rig.start();
      rig.listed();
      ui::GpsSettingsPage page({.gps = *rig.gps,
                                .strings = strings,
                                .timers = rig.clock,
                                .openMirrorSetup = [](QWidget*) -> QCoro::Task<bool> { co_return false; }});
      page.show();
      ASSERT_TRUE(waitUntil([&] { return !page.mirrorPanel()->loading(); }));
      grab(page, dir, "gps_nomirror" + suffix);
      auto* ports = page.connectionPanel()->configPanel()->portDropdown()->comboBox();
      // Setting the index from code does not make a combo box emit activated, which Qt keeps for a
      // choice by the user, so the signal is emitted by hand.
      ports->setCurrentIndex(0);
      emit ports->activated(0);
      QTest::mouseClick(page.connectionPanel()->connectButton(), Qt::LeftButton);
      // This wait turns the event loop but leaves the manual clock alone, so the attempt cannot
      // time out before its picture is taken.
      ASSERT_TRUE(waitUntil([&] { return rig.state() == Kind::connecting; }));
      grab(page, dir, "gps_connecting" + suffix);
      // Here the rig does move the clock, two seconds past each unanswered opening, until the
      // connection gives up with an error.
      ASSERT_TRUE(rig.until([&] { return rig.state() == Kind::error; }, {&rx}));
      grab(page, dir, "gps_error" + suffix);
    }
    {
      // Written before the page exists, so that its panel finds a mirror when it loads. The
      // adjacent raw strings join into one JSON object with a source port and two outputs.
      data.write("quarnel/gps_mirror.json",
                 R"({"sourcePort":"/dev/ttyUSB0","baudRate":4800,"outputs":[)"
                 R"({"hubSide":"CNCA0","readSide":"/dev/ttyVP3","label":"Map program"},)"
                 R"({"hubSide":"CNCA1","readSide":"/dev/ttyVP4","label":"Quorvane"}]})");
      GpsRig rig;
      // The ports are declared after the rig is made, because its constructor clears the test
      // serial ports. No receiver is attached; the ports only have to appear in the listing.
      testing_support::FakeSerialPorts::use().declare("/dev/ttyUSB0", "/dev/null");
      testing_support::FakeSerialPorts::use().declare("/dev/ttyS0", "/dev/null");
      rig.inUse = {"/dev/ttyUSB0", "/dev/ttyS0"};
      rig.start();
      rig.listed();
      ui::GpsSettingsPage page({.gps = *rig.gps,
                                .strings = strings,
                                .timers = rig.clock,
                                .openMirrorSetup = [](QWidget*) -> QCoro::Task<bool> { co_return false; }});
      page.show();
      ASSERT_TRUE(waitUntil([&] { return !page.mirrorPanel()->loading(); }));
      grab(page, dir, "gps_mirror" + suffix);
      // Picks a port other than the source in the file, as a user would, and waits for the panel
      // to report the change as saved.
      auto* source = page.mirrorPanel()->sourceChoice();
      const int index = source->findText("/dev/ttyS0");
      source->setCurrentIndex(index);
      emit source->activated(index);
      ASSERT_TRUE(waitUntil([&] { return page.mirrorPanel()->saved(); }));
      grab(page, dir, "gps_mirror_saved" + suffix);
    }
    {
      // The map with a position and its track, tiles from the local server.
      fake_tiles::FakeTileServer server;
      server.start();
      forestry_map::TileServices::Options options;
      options.hosts.streetMap = server.url() + "/osm";
      // The tile cache goes into the temporary folder, away from the user's documents. The lambda
      // refers to the folder object, which outlives the tile services.
      options.diskCache.documentsFolder = [&data] { return data.path(); };
      // Declared outside the inner block because the map holds on to these services: page and map
      // are destroyed first, and the services are still there for the drain afterwards.
      forestry_map::TileServices tiles(options);
      {
        GpsRig rig;
        rig.start();
        rig.listed();
        auto& position = rig.gps->currentPositionCubit();
        // The map shows the device position, fed as start-up feeds it.
        services::DevicePosition device;
        // Linked before the first position is set, so the device position follows along the track
        // and ends at its last point, 62.3918, 17.3051.
        services::followReceiver(position, device);
        const double track[][2] = {{62.3900, 17.3000}, {62.3904, 17.3010}, {62.3911, 17.3016},
                                   {62.3915, 17.3028}, {62.3913, 17.3040}, {62.3918, 17.3051}};
        // The positions are put straight into the component in place of a receiver's sentences, so
        // no port is opened in this block.
        for (const auto& [lat, lon] : track) {
          shared_kernel::Position fix;
          fix.latitude = lat;
          fix.longitude = lon;
          fix.hdop = 30;
          position.setPosition(fix);
        }
        // Filled in by the factory below, which hands the map to the page and keeps this pointer
        // so that the test can steer the map. It stays null if the page never calls the factory,
        // which is asserted before use.
        ui::CurrentPositionMap* map = nullptr;
        ui::GpsSettingsPage page({.gps = *rig.gps,
                                  .strings = strings,
                                  .timers = rig.clock,
                                  .openMirrorSetup = [](QWidget*) -> QCoro::Task<bool> { co_return false; },
                                  .currentPositionMap = [&](ui::GpsProvideScope& scope, QWidget* parent) -> QWidget* {
                                    map = new ui::CurrentPositionMap({.tiles = tiles,
                                                                      .keepAlive = {},
                                                                      .position = device,
                                                                      .track = scope.trackLog(),
                                                                      .clock = rig.clock,
                                                                      .timers = rig.clock},
                                                                     parent);
                                    return map;
                                  }});
        page.resize(kSizes[0]);
        page.show();
        ASSERT_TRUE(waitUntil([&] { return !page.mirrorPanel()->loading(); }));
        ASSERT_NE(map, nullptr);
        // The middle of the track: latitudes run from 62.3900 to 62.3918 and longitudes from
        // 17.3000 to 17.3051, so the whole line lies around this point.
        map->map()->controller().moveTo({62.3909, 17.3025}, 16.0);
        // No tile loading is also true before the first one has been asked for, so the request
        // count must have risen as well.
        ASSERT_TRUE(waitUntil([&] { return map->tileLayer()->loading() == 0 && server.requestCount() > 0; }));
        grab(page, dir, "gps_map" + suffix);
        position.pause();
        grab(page, dir, "gps_map_paused" + suffix);
      }
      // With the page gone, one last load is run for its side effect alone and the gate is watched
      // until nothing is in flight, before the tile services and then the server are destroyed at
      // the end of the block.
      auto provider = testing_support::runTask(tiles.cachedProviders().create());
      forestry_map::TileFetch drain;
      drain.url = QUrl(QString::fromStdString(server.url() + "/drain/0/0/0.png"));
      try {
        testing_support::runTask(provider->load(std::move(drain)));
      } catch (const std::exception&) {
      }
      ASSERT_TRUE(waitUntil([&] { return tiles.gate().inFlight(server.host()) == 0; }));
    }
    {
      // A street map that cannot be reached: the page says so over the map.
      fake_tiles::FakeTileServer server;
      server.start();
      // Set before any map exists, so that already the first tile request is answered as not
      // found.
      server.setFault("/osm", fake_tiles::FaultMode::notFound);
      forestry_map::TileServices::Options options;
      options.hosts.streetMap = server.url() + "/osm";
      // A cache folder of its own keeps the tiles fetched by the block above out of this one.
      options.diskCache.documentsFolder = [&data] { return data.path() / "unreachable"; };
      forestry_map::TileServices tiles(options);
      {
        GpsRig rig;
        rig.start();
        rig.listed();
        // Left without a position, since this block is about the note over the map.
        services::DevicePosition device;
        ui::CurrentPositionMap* map = nullptr;
        ui::GpsSettingsPage page({.gps = *rig.gps,
                                  .strings = strings,
                                  .timers = rig.clock,
                                  .openMirrorSetup = [](QWidget*) -> QCoro::Task<bool> { co_return false; },
                                  .currentPositionMap = [&](ui::GpsProvideScope& scope, QWidget* parent) -> QWidget* {
                                    map = new ui::CurrentPositionMap({.tiles = tiles,
                                                                      .keepAlive = {},
                                                                      .position = device,
                                                                      .track = scope.trackLog(),
                                                                      .clock = rig.clock,
                                                                      .timers = rig.clock},
                                                                     parent);
                                    return map;
                                  }});
        page.resize(kSizes[0]);
        page.show();
        ASSERT_TRUE(waitUntil([&] { return !page.mirrorPanel()->loading(); }));
        ASSERT_NE(map, nullptr);
        // The note appears only after failed requests have come back, so its visibility is the
        // sign that the page is ready for its picture.
        ASSERT_TRUE(waitUntil([&] { return map->streetMapNote()->isVisible(); }));
        for (const QSize size : {QSize(1045, 640), QSize(1024, 768)}) {
          page.resize(size);
          QCoreApplication::processEvents();
          QCoreApplication::processEvents();
          ASSERT_TRUE(page.grab().save(dir + QStringLiteral("/gps_map_unreachable") + suffix + QLatin1Char('_') +
                                       QString::number(size.width()) + QStringLiteral(".png")));
        }
      }
      auto provider = testing_support::runTask(tiles.cachedProviders().create());
      forestry_map::TileFetch drain;
      drain.url = QUrl(QString::fromStdString(server.url() + "/drain/0/0/0.png"));
      try {
        testing_support::runTask(provider->load(std::move(drain)));
      } catch (const std::exception&) {
      }
      ASSERT_TRUE(waitUntil([&] { return tiles.gate().inFlight(server.host()) == 0; }));
    }
    {
      // Every colour of both indicators, on the app bar's background.
      testing_support::ManualClock clock;
      QWidget bar;
      bar.setAutoFillBackground(true);
      auto* row = new QHBoxLayout(&bar);
      std::vector<std::unique_ptr<services::DevicePosition>> positions;
      // Three device positions for three tones: the first is left empty for red, the second gets a
      // position for green, and the third is paused for grey.
      for (int i = 0; i < 3; ++i) positions.push_back(std::make_unique<services::DevicePosition>());
      positions[1]->set(shared_kernel::Position{});
      positions[2]->setPaused(true);
      for (auto& p : positions) row->addWidget(new ui::shell::GpsFixIndicator(*p));
      std::vector<std::unique_ptr<gps::NmeaParserCubit>> parsers;
      // Four parsers for four tones: the first is fed nothing and stays grey, the second gets only
      // an RMC sentence and waits in yellow, the third gets RMC and GGA and turns green, and the
      // last turns red.
      for (int i = 0; i < 4; ++i) parsers.push_back(std::make_unique<gps::NmeaParserCubit>(clock, clock));
      parsers[1]->parseNmeaData(SimulatedGpsReceiver::fixRmc());
      parsers[2]->parseNmeaData(SimulatedGpsReceiver::fixRmc());
      parsers[2]->parseNmeaData(SimulatedGpsReceiver::fixGga());
      // A few unreadable lines are not enough for the error state; it takes a run of twenty.
      for (int i = 0; i < 20; ++i) parsers[3]->parseNmeaData("garbage");
      for (auto& p : parsers) row->addWidget(new ui::shell::NmeaParserStatus(*p));
      // The stretch takes up the spare width, so the indicators stand together at the left instead
      // of spreading over the bar.
      row->addStretch();
      bar.resize(300, 52);
      bar.show();
      QCoreApplication::processEvents();
      page_tests::expectGoodPicture(bar, ("gps_indicators" + suffix).toStdString());
      if (!dir.isEmpty()) {
        ASSERT_TRUE(bar.grab().save(dir + QStringLiteral("/gps_indicators") + suffix + QStringLiteral(".png")));
      }
    }
  }
  // The locale belongs to the whole process, so it is set back to English for the tests that run
  // afterwards.
  i18n::LocaleSettings::instance().setLocale(i18n::AppLocale::en);
}

}  // namespace
