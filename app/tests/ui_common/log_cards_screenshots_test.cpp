// The log cards by their piles and in the row along the bottom, on a map of
// solid tiles, with the cards button and a column of list cells, in English
// and Swedish, checked as a person checks their pictures; with
// BRANNOC_PAGE_SHOTS set the pictures are kept there:
// BRANNOC_PAGE_SHOTS=/tmp/shots app_ui_tests --gtest_filter='LogCardsScreenshots.*'.
#include "../pages/page_test_support.h"
#include <cmath>

#include <QApplication>
#include <QDir>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include "forestry_map/map_widget.h"
#include "forestry_map/primitives/circle_layer.h"
#include "forestry_map/primitives/painter_layer.h"
#include "i18n/locale_settings.h"
#include "shared_theme/app_theme.h"
#include "testing/manual_clock.h"
#include "ui/workspace/unique_logs/log_cards_button.h"
#include "ui/workspace/card/layers/log_cards_layer.h"
#include "ui/workspace/unique_logs/log_cards_mode.h"
#include "ui/workspace/unique_logs/log_cards_row.h"
#include "ui/workspace/unique_logs/standout_label.h"
#include "unique_log_samples.h"

namespace {

using namespace unique_log_samples;
using forestry_map::Camera;
using forestry_map::LatLng;
using forestry_map::MapWidget;
using services::LogCards;
using services::Relative;
using services::Standout;

// 256-px squares in two greens, fixed to the ground like tiles.
std::unique_ptr<forestry_map::PainterLayer> solidTiles() {
  // The tile in the middle has its centre on the camera's centre, hence the shift of half a tile,
  // 128. Nine columns reach 1152 px to each side and seven rows 896 px up and down, enough for the
  // largest map here, 1045 wide or 715 high. For a negative odd sum the remainder is -1, which
  // still isn't 0, so the two greens keep alternating left of and above the middle.
  return std::make_unique<forestry_map::PainterLayer>([](QPainter& painter, const Camera& camera) {
    const QPointF origin = camera.project(camera.centre()) - QPointF(128, 128);
    for (int row = -3; row <= 3; ++row) {
      for (int column = -4; column <= 4; ++column) {
        const QRectF tile(origin + QPointF(column * 256.0, row * 256.0), QSizeF(256, 256));
        painter.fillRect(tile, (row + column) % 2 == 0 ? QColor(0x4e, 0x6b, 0x3f) : QColor(0x5a, 0x77, 0x48));
      }
    }
  });
}

// The two lists run in step: logs[i] belongs to piles[i] and has logKey i + 1. The test looks up a
// log's pile by its key, so a new log needs the next key and an offset at the same place in the
// list.
struct Scene {
  std::vector<services::UniqueLog> logs;
  std::vector<QPointF> piles;  // screen offsets from the location
};

Scene scene(const Camera& camera) {
  const QPointF location = camera.project(camera.centre());
  Scene s;
  // The first two logs share a pile, so two cards have to find room around one point. The others
  // lie to the left and below.
  s.piles = {{150, -70}, {150, -70}, {-170, 40}, {40, 160}};
  const struct {
    Sample sample;
  } rows[] = {
      {{.logKey = 1, .length = 512, .butt = 410, .top = 265, .eyeMargin = 3.5, .margin = 4,
        .standout = Standout::longest, .species = std::string("Tall"),
        .comparison = typical(430, 300, 180, Relative::more, Relative::more)}},
      {{.logKey = 2, .length = 1250, .butt = 350, .top = 190, .eyeMargin = kInfinity, .margin = 6,
        .standout = Standout::onlySpecies, .species = std::string("Gran"),
        .comparison = typical(470, 310, 190, Relative::more, Relative::typical)}},
      {{.logKey = 3, .length = 340, .butt = 520, .top = 330, .eyeMargin = 1.6, .margin = 1.8,
        .standout = Standout::thickestButt, .species = std::string("Björk"),
        .comparison = typical(420, 360, 220, Relative::less, Relative::more)}},
      {{.logKey = 4, .length = 430, .butt = 280, .top = 160, .eyeMargin = 0.9, .margin = 1.2,
        .standout = Standout::none, .species = std::nullopt, .comparison = typical(440, 290, 170)}},
  };
  // Each log lies 8 px right of and 6 px below its pile's point, so its own position and its
  // pile's differ. The first one, with pile (150, -70), ends up at (158, -64) from the location.
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    Sample sample = rows[i].sample;
    sample.position = camera.unproject(location + s.piles[i] + QPointF(8, 6));
    s.logs.push_back(uniqueLog(sample));
  }
  return s;
}

// The picture is checked on every run; the folder only decides whether it is also kept. A failed
// write ends this function, not the test, so the remaining pictures are still made.
void save(QWidget& widget, const QString& dir, const QString& name) {
  QCoreApplication::processEvents();
  QCoreApplication::processEvents();
  page_tests::expectGoodPicture(widget, name.toStdString());
  if (!dir.isEmpty()) {
    ASSERT_TRUE(widget.grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png")));
  }
}

// Three sizes by three modes give nine map pictures for each language, and one more shows the list
// cells and buttons, so a full run makes twenty. The language is set before the widgets are built,
// and they are built anew for each picture.
TEST(LogCardsScreenshots, CardsAtPilesAndInTheRowInEnglishAndSwedish) {
  const QString dir = page_tests::picturesFolder();
  shared_theme::AppTheme::build(shared_theme::ColorRoles::darkOrange(), shared_theme::AppTheme::loadFont())
      .apply(*qApp);
  for (auto locale : {i18n::AppLocale::en, i18n::AppLocale::sv}) {
    ASSERT_TRUE(i18n::LocaleSettings::instance().setLocale(locale));
    const QString suffix = QLatin1Char('_') + i18n::languageCode(locale);
    // The whole window, and the map in the workspace at 1045 × 640 and on a
    // 1024 × 768 screen.
    for (const QSize size : {QSize(1045, 640), QSize(575, 587), QSize(554, 715)})
    for (LogCards mode : {LogCards::twoAtPiles, LogCards::fourAtPiles, LogCards::fourAtBottom}) {
      // Declared before the map, which is given it twice, so that it is destroyed after the map.
      testing_support::ManualClock clock;
      MapWidget map(clock, clock, Camera({62.3905, 17.3012}, 19));
      map.resize(size);
      // The camera takes the widget's size once it shows.
      map.show();
      QCoreApplication::processEvents();
      map.addLayer(solidTiles());
      // Taken only now that the map has its size, since the offsets are turned into coordinates
      // through this very camera.
      const Scene s = scene(map.camera());
      const QPointF location = map.camera().project(map.camera().centre());
      std::vector<forestry_map::CircleMarker> marks;
      for (const QPointF& pile : s.piles) {
        marks.push_back({map.camera().unproject(location + pile), 9, false, QColor(0x8d, 0x6e, 0x4a), Qt::white, 1.5, {}});
      }
      marks.push_back({map.camera().centre(), 7, false, QColor(0x21, 0x96, 0xf3), Qt::white, 2, {}});
      map.addLayer(std::make_unique<forestry_map::CircleLayer>(marks));
      const auto count = static_cast<std::size_t>(ui::workspace::logCardsCount(mode));
      // The count must not exceed the four logs of the scene, or the range would run past their
      // end.
      std::vector<services::UniqueLog> shown(s.logs.begin(), s.logs.begin() + count);
      const auto held = s.logs[1];
      // The distances differ so that cards can be told apart: 13, 20 and 27 m for logs 1 to 3. Log
      // 4 has none, which shows a card without a distance.
      const auto metres = [](const services::UniqueLog& u) -> std::optional<std::int64_t> {
        if (u.log.id.logKey == 4) return std::nullopt;
        return 6 + 7 * u.log.id.logKey;
      };
      if (ui::workspace::logCardsAtPiles(mode)) {
        ui::workspace::LogCardsLayer::Inputs inputs;
        inputs.logs = shown;
        inputs.location = map.camera().centre();
        inputs.held = held;
        inputs.place = [&](const services::UniqueLog& u) {
          // Keys start at 1 and offsets at 0: log 3 gets piles[2], (-170, 40). This is the pile's
          // own point, without the small shift of the log's position.
          return map.camera().unproject(location + s.piles[static_cast<std::size_t>(u.log.id.logKey - 1)]);
        };
        inputs.metresToPile = metres;
        auto* layer = map.add(std::make_unique<ui::workspace::LogCardsLayer>(std::move(inputs)));
        // The controls are looked up when the function is called, so the cards button added
        // further down counts too. Only direct children are taken, because a widget's geometry is
        // relative to its parent and only theirs is in the map's coordinates.
        layer->setKeepClear([&map] {
          std::vector<QRectF> controls;
          for (QWidget* child : map.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (child->isVisible()) controls.emplace_back(child->geometry());
          }
          return controls;
        });
      } else {
        auto* row = new ui::workspace::LogCardsRow;
        row->setCards(shown, metres, held, {});
        // Leaves the 8 px margin on the left and 76 px free on the right: 961 px on the widest
        // map, 470 on the narrowest.
        row->setFixedWidth(size.width() - 8 - 76);
        map.addControl(row, Qt::AlignBottom | Qt::AlignLeft, QMargins(8, 0, 0, 38));
      }
      map.addControl(new ui::workspace::LogCardsButton(mode, {}), Qt::AlignTop | Qt::AlignRight, QMargins(0, 160, 8, 0));
      const QString name = mode == LogCards::fourAtBottom  ? QStringLiteral("log_cards_row")
                           : mode == LogCards::twoAtPiles ? QStringLiteral("log_cards_two_at_piles")
                                                          : QStringLiteral("log_cards_at_piles");
      // The width alone tells the sizes apart in the file name, so two sizes of equal width would
      // overwrite each other's pictures.
      save(map, dir, name + suffix + QStringLiteral("_%1").arg(size.width()));
    }
    {
      // The list cells of the same logs, and the button in each mode.
      QWidget column;
      column.setAutoFillBackground(true);
      auto* layout = new QVBoxLayout(&column);
      testing_support::ManualClock clock;
      // No map is shown here to give the camera its size, so it is passed in directly.
      const Scene s = scene(Camera({62.3905, 17.3012}, 19, 0, QSizeF(1045, 640)));
      for (const auto& log : s.logs) layout->addWidget(new ui::workspace::StandoutLabel(log));
      auto* buttons = new QHBoxLayout;
      // The off mode appears only here, as the maps above are drawn just for the modes with cards.
      for (LogCards mode : {LogCards::off, LogCards::twoAtPiles, LogCards::fourAtPiles, LogCards::fourAtBottom}) {
        buttons->addWidget(new ui::workspace::LogCardsButton(mode, {}));
      }
      buttons->addStretch();
      layout->addLayout(buttons);
      column.resize(420, 240);
      column.show();
      save(column, dir, QStringLiteral("standout_labels") + suffix);
    }
  }
  // The locale settings are shared by the whole process, so later tests would otherwise run in
  // Swedish.
  i18n::LocaleSettings::instance().setLocale(i18n::AppLocale::en);
}

}  // namespace
