// The unique-log sheet over a real finder fed with synthetic stems: the
// rows in the finder's order, ranks on the first four, the distance to the
// pile, header taps that make the finder sort, the tracking switch and the
// gauge.
#include "ui/workspace/unique_logs/unique_log_list.h"

#include <gtest/gtest.h>

#include <QHeaderView>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include "i18n/locale_settings.h"
#include "shared_theme/app_theme.h"
#include "shared_theme/switch_button.h"
#include "ui/workspace/unique_logs/standout_label.h"
#include "testing/synthetic_stems.h"
#include "../pages/page_test_support.h"

using services::UniqueLogsBloc;
using services::UniqueLogsState;
using testing_support::StemGrid;
using testing_support::SyntheticLog;
using ui::workspace::UniqueLogList;
using ui::workspace::UniqueLogListModel;

namespace {

// Four stems of two logs at one stop, all pine of one product: lengths
// 300, 320, … 440 cm tell six logs apart; the last two are twins (neither
// unique). Logs 2 and 5 (of stems 1 and 3) have no butt diameter.
StemGrid sheetGrid() {
  StemGrid grid;
  grid.stops = 1;
  grid.stemsPerStop = 4;
  grid.logsPerStem = 2;
  grid.species = {{1, "Pine"}};
  grid.logOf = [](int stem, int log) {
    const int i = std::min(stem * 2 + log, 6);
    SyntheticLog l;
    l.productKey = 1;
    l.length = 300 + 20 * i;
    l.topOb = 200;
    l.midOb = 250;
    l.buttOb = (i == 1 || i == 4) ? std::nullopt : std::optional<std::int64_t>(300 + 10 * i);
    return l;
  };
  return grid;
}

shared_kernel::Position positionAt(const shared_kernel::LatLng& point) {
  shared_kernel::Position p;
  p.latitude = point.latitude;
  p.longitude = point.longitude;
  return p;
}

class UniqueLogListTest : public ::testing::Test {
 protected:
  UniqueLogListTest() {
    i18n::LocaleSettings::instance().setLocale(i18n::AppLocale::en);
    finder.add(services::UniqueLogsLoadedEvent{testing_support::buildStems(grid), std::nullopt, std::nullopt});
  }

  void arrive() { finder.add(services::UniqueLogsAddPositionEvent{positionAt(stop)}); }

  std::unique_ptr<UniqueLogList> sheet(ui::workspace::UniqueLogPileLookup pileOf = nullptr) {
    auto list = std::make_unique<UniqueLogList>(finder, std::move(pileOf));
    list->resize(1045, 300);
    list->show();
    return list;
  }

  static QStringList column(const UniqueLogList& list, int column) {
    QStringList cells;
    const auto* model = list.model();
    for (int row = 0; row < model->rowCount(); ++row) cells << model->index(row, column).data().toString();
    return cells;
  }

  static void tapHeader(UniqueLogList& list, int section) {
    QHeaderView* header = list.table()->horizontalHeader();
    const QPoint at(header->sectionViewportPosition(section) + header->sectionSize(section) / 2, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
  }

  const StemGrid grid = sheetGrid();
  const shared_kernel::LatLng stop = testing_support::stopPosition(grid, 0);
  UniqueLogsBloc finder;
};

}  // namespace

TEST_F(UniqueLogListTest, RowsFollowTheFinderWithRanksOnTheFirstFourAndTheGaugeCountsTheNeighbourhood) {
  const auto list = sheet();
  EXPECT_EQ(list->model()->rowCount(), 0);
  EXPECT_EQ(list->gauge()->count(), 0);

  arrive();
  // Eye margin descending (the finder's initial sort): six logs, twins out.
  ASSERT_EQ(list->model()->rowCount(), 6);
  EXPECT_EQ(column(*list, UniqueLogListModel::idColumn), (QStringList{"1", "2", "3", "4", "", ""}));
  QStringList lengths;
  for (const auto& log : finder.current().uniqueLogs) lengths << QString::number(log.log.length);
  EXPECT_EQ(column(*list, UniqueLogListModel::lengthColumn), lengths) << "rows in the finder's order";
  // What sets each log apart, with its species.
  for (const QString& text : column(*list, UniqueLogListModel::recognisedByColumn)) {
    EXPECT_TRUE(text.startsWith(QStringLiteral("Pine \u00b7 "))) << text.toStdString();
  }
  EXPECT_TRUE(list->model()
                  ->index(0, UniqueLogListModel::recognisedByColumn)
                  .data(Qt::ToolTipRole)
                  .toString()
                  .startsWith(QStringLiteral("By eye ")));
  EXPECT_EQ(list->gauge()->total(), 8);
  EXPECT_EQ(list->gauge()->count(), 6);
  EXPECT_EQ(ui::workspace::GaugeBar::percentText(8, 6), QStringLiteral("75.0 %"));

  QHeaderView* header = list->table()->horizontalHeader();
  EXPECT_EQ(header->sortIndicatorSection(), UniqueLogListModel::recognisedByColumn);
  EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);
  const auto* model = list->model();
  EXPECT_EQ(model->headerData(UniqueLogListModel::buttColumn, Qt::Horizontal).toString(), QStringLiteral("Butt"));
  EXPECT_TRUE(model->headerData(UniqueLogListModel::pileColumn, Qt::Horizontal, Qt::ToolTipRole)
                  .toString()
                  .startsWith(QStringLiteral("Distance to the pile")));
  EXPECT_TRUE(model->headerData(UniqueLogListModel::recognisedByColumn, Qt::Horizontal, Qt::ToolTipRole)
                  .toString()
                  .startsWith(QStringLiteral("What sets the log apart")));
}

TEST_F(UniqueLogListTest, HeaderTapsMakeTheFinderSortAndFlipTheDirectionOfTheSortedColumn) {
  arrive();
  const auto list = sheet();
  QSignalSpy states(&finder, &UniqueLogsBloc::changed);
  const QString none = QStringLiteral("\u2014");

  tapHeader(*list, UniqueLogListModel::buttColumn);
  EXPECT_EQ(finder.current().sortDimension, services::UniqueLogsSortDimension::buttDiameter);
  EXPECT_TRUE(finder.current().sortAscending);
  EXPECT_EQ(column(*list, UniqueLogListModel::buttColumn), (QStringList{"300", "320", "330", "350", none, none}))
      << "ascending, logs without a butt last";
  EXPECT_EQ(list->sortColumn(), UniqueLogListModel::buttColumn);
  EXPECT_EQ(list->table()->horizontalHeader()->sortIndicatorOrder(), Qt::AscendingOrder);

  tapHeader(*list, UniqueLogListModel::buttColumn);
  EXPECT_FALSE(finder.current().sortAscending);
  EXPECT_EQ(column(*list, UniqueLogListModel::buttColumn), (QStringList{none, none, "350", "330", "320", "300"}));
  EXPECT_EQ(list->table()->horizontalHeader()->sortIndicatorOrder(), Qt::DescendingOrder);

  // Another column starts ascending.
  tapHeader(*list, UniqueLogListModel::lengthColumn);
  EXPECT_EQ(finder.current().sortDimension, services::UniqueLogsSortDimension::length);
  EXPECT_EQ(column(*list, UniqueLogListModel::lengthColumn), (QStringList{"300", "320", "340", "360", "380", "400"}));
  EXPECT_EQ(column(*list, UniqueLogListModel::logColumn), (QStringList{"1", "2", "1", "2", "1", "2"}));

  // The rank and pile columns do not sort: nothing is sent, the indicator
  // stays.
  const int sent = static_cast<int>(states.count());
  for (int section : {UniqueLogListModel::idColumn, UniqueLogListModel::pileColumn}) {
    tapHeader(*list, section);
    EXPECT_EQ(states.count(), sent);
    EXPECT_EQ(list->table()->horizontalHeader()->sortIndicatorSection(), UniqueLogListModel::lengthColumn);
    EXPECT_EQ(list->table()->horizontalHeader()->sortIndicatorOrder(), Qt::AscendingOrder);
  }

  // A new list starts at "Recognised by", descending, whatever the finder
  // holds.
  const auto another = sheet();
  EXPECT_EQ(another->sortColumn(), UniqueLogListModel::recognisedByColumn);
  EXPECT_FALSE(another->sortAscending());
}

TEST_F(UniqueLogListTest, ThePileCellMeasuresFromTheLastEvaluationToThePile) {
  // Log 1 of every stem lies in a pile 12.4 m north of the stop, log 2 in
  // no pile.
  const auto pile = testing_support::offsetMetres(stop, 12.4, 0);
  const auto list = sheet([&](const services::UniqueLog& log) -> std::optional<shared_kernel::LatLng> {
    if (log.log.id.logKey == 1) return pile;
    return std::nullopt;
  });
  arrive();
  const QString none = QStringLiteral("\u2014");
  for (int row = 0; row < list->model()->rowCount(); ++row) {
    const bool inPile = list->model()->logs()[static_cast<std::size_t>(row)].log.id.logKey == 1;
    EXPECT_EQ(list->model()->index(row, UniqueLogListModel::pileColumn).data().toString(),
              inPile ? QStringLiteral("12 m") : none)
        << row;
  }

  using M = UniqueLogListModel;
  EXPECT_EQ(M::pileText(testing_support::offsetMetres(stop, 12.6, 0), stop), QStringLiteral("13 m"));
  EXPECT_EQ(M::pileText(stop, stop), QStringLiteral("0 m"));
  EXPECT_EQ(M::pileText(std::nullopt, stop), none);
  EXPECT_EQ(M::pileText(pile, std::nullopt), none);

  // Logs but no location yet (a finder made with them): every pile "—".
  UniqueLogsState unplaced;
  unplaced.uniqueLogs = finder.current().uniqueLogs;
  UniqueLogsBloc fresh(unplaced);
  UniqueLogList other(fresh, [&](const services::UniqueLog&) { return std::optional(pile); });
  ASSERT_EQ(other.model()->rowCount(), 6);
  for (int row = 0; row < 6; ++row) {
    EXPECT_EQ(other.model()->index(row, UniqueLogListModel::pileColumn).data().toString(), none);
  }
}

// Moving on with the same logs found (at every fix) keeps the rows as they
// are, not laid anew, and updates only the metres to the piles.
TEST_F(UniqueLogListTest, MovingOnWithTheSameLogsFoundUpdatesOnlyTheMetresToThePiles) {
  const auto pile = testing_support::offsetMetres(stop, 12.4, 0);
  const auto list = sheet([&](const services::UniqueLog& log) -> std::optional<shared_kernel::LatLng> {
    if (log.log.id.logKey == 1) return pile;
    return std::nullopt;
  });
  arrive();
  using M = UniqueLogListModel;
  const QStringList rows = column(*list, M::idColumn);
  QSignalSpy resets(list->model(), &QAbstractItemModel::modelReset);
  QSignalSpy changes(list->model(), &QAbstractItemModel::dataChanged);
  finder.add(services::UniqueLogsAddPositionEvent{positionAt(testing_support::offsetMetres(stop, -0.5, 0))});
  EXPECT_EQ(column(*list, M::idColumn), rows);
  EXPECT_EQ(resets.count(), 0);
  EXPECT_GT(changes.count(), 0);
  for (int row = 0; row < list->model()->rowCount(); ++row) {
    if (list->model()->logs()[static_cast<std::size_t>(row)].log.id.logKey != 1) continue;
    EXPECT_EQ(list->model()->index(row, M::pileColumn).data().toString(), QStringLiteral("13 m")) << row;
  }
}

TEST_F(UniqueLogListTest, NoUniqueLogAmongTheCandidatesLeavesTheTableEmptyAndTheGaugeAtZero) {
  // Eight logs of one size: none can be told apart.
  StemGrid alike = grid;
  alike.logOf = [](int, int) { return SyntheticLog{}; };
  UniqueLogsBloc twins;
  twins.add(services::UniqueLogsLoadedEvent{testing_support::buildStems(alike), std::nullopt, std::nullopt});
  twins.add(services::UniqueLogsAddPositionEvent{positionAt(stop)});
  UniqueLogList list(twins, nullptr);
  EXPECT_EQ(list.model()->rowCount(), 0);
  EXPECT_EQ(list.gauge()->total(), 8);
  EXPECT_EQ(list.gauge()->count(), 0);
  EXPECT_EQ(ui::workspace::GaugeBar::percentText(8, 0), QStringLiteral("0 %"));
}

// The titles' row keeps its measure while the fitted column is resized at
// the fixes, and measures again for another font or other titles.
TEST_F(UniqueLogListTest, TheTitlesRowIsMeasuredAgainForAnotherFontOrOtherTitles) {
  const auto list = sheet();
  QHeaderView* header = list->table()->horizontalHeader();
  // A fresh header of the same table measures what the kept one should say.
  const auto measured = [&] {
    QHeaderView fresh(Qt::Horizontal);
    fresh.setFont(header->font());
    fresh.setModel(list->model());
    fresh.setSortIndicatorShown(true);
    fresh.setSortIndicator(header->sortIndicatorSection(), header->sortIndicatorOrder());
    return fresh.sizeHint().height();
  };
  const int before = header->sizeHint().height();
  EXPECT_EQ(before, measured());
  const int fitted = UniqueLogListModel::recognisedByColumn;
  header->resizeSection(fitted, header->sectionSize(fitted) + 7);
  EXPECT_EQ(header->sizeHint().height(), before);

  QFont big = header->font();
  big.setPixelSize(40);
  header->setFont(big);
  EXPECT_GT(header->sizeHint().height(), before);
  EXPECT_EQ(header->sizeHint().height(), measured());

  const int wide = header->sizeHint().width();
  i18n::LocaleSettings::instance().setLocale(i18n::AppLocale::sv);
  EXPECT_NE(header->sizeHint().width(), wide);
  EXPECT_EQ(header->sizeHint(), QSize(header->sizeHint().width(), measured()));
  i18n::LocaleSettings::instance().setLocale(i18n::AppLocale::en);
}

TEST_F(UniqueLogListTest, TitlesFollowTheProgramsLanguage) {
  const auto list = sheet();
  const auto* model = list->model();
  i18n::LocaleSettings::instance().setLocale(i18n::AppLocale::sv);
  EXPECT_EQ(model->headerData(UniqueLogListModel::buttColumn, Qt::Horizontal).toString(), QStringLiteral("Rotdiameter"));
  EXPECT_EQ(model->headerData(UniqueLogListModel::pileColumn, Qt::Horizontal).toString(), QStringLiteral("Hög"));
  EXPECT_EQ(list->findChild<QLabel*>(QStringLiteral("trackPositionLabel"))->text(), QStringLiteral("Följ positionen"));
  EXPECT_EQ(list->findChild<QLabel*>(QStringLiteral("uniqueLogCaption"))->text(), QStringLiteral("Unika stockar"));
  i18n::LocaleSettings::instance().setLocale(i18n::AppLocale::en);
  EXPECT_EQ(model->headerData(UniqueLogListModel::buttColumn, Qt::Horizontal).toString(), QStringLiteral("Butt"));
  EXPECT_EQ(list->findChild<QLabel*>(QStringLiteral("trackPositionLabel"))->text(), QStringLiteral("Track Position"));
}

TEST_F(UniqueLogListTest, SwitchingTrackingOffPausesTheFinderAndTheSwitchFollowsTheFinder) {
  const auto list = sheet();
  auto* track = list->trackSwitch();
  EXPECT_TRUE(track->isChecked());
  // Drawn smaller than the theme's switch, hit like any control.
  EXPECT_GE(track->sizeHint().width(), shared_theme::kMinimumTarget);
  EXPECT_GE(track->sizeHint().height(), shared_theme::kMinimumTarget);

  QTest::mouseClick(track, Qt::LeftButton);
  EXPECT_TRUE(finder.current().positionTrackingPaused);
  EXPECT_FALSE(track->isChecked());
  arrive();
  EXPECT_EQ(list->model()->rowCount(), 0) << "paused: the position is ignored";

  finder.add(services::UniqueLogsPositionTrackingPausedEvent{false});
  EXPECT_TRUE(track->isChecked());
  QTest::mouseClick(track, Qt::LeftButton);
  QTest::mouseClick(track, Qt::LeftButton);
  EXPECT_FALSE(finder.current().positionTrackingPaused) << "on again";
}

TEST_F(UniqueLogListTest, TheColumnsThatIdentifyALogStayInViewAndTheFiguresScrollAtTheMapsWidths) {
  using M = UniqueLogListModel;
  arrive();
  // The sheet spans the map: its width in the workspace at the window's
  // first size, on a 1024 × 768 screen and at 1280 × 800.
  struct Case {
    int width;
    i18n::AppLocale locale;
  };
  for (const Case& c : {Case{575, i18n::AppLocale::en}, Case{575, i18n::AppLocale::sv},
                        Case{554, i18n::AppLocale::en}, Case{810, i18n::AppLocale::sv}}) {
    i18n::LocaleSettings::instance().setLocale(c.locale);
    const auto list = sheet();
    list->resize(c.width, 300);
    QCoreApplication::processEvents();
    const QString label = QStringLiteral("%1 px, %2").arg(c.width).arg(i18n::languageCode(c.locale));
    QHeaderView* header = list->table()->horizontalHeader();
    const int viewport = list->table()->viewport()->width();
    for (int column : {M::idColumn, M::logColumn, M::recognisedByColumn, M::pileColumn}) {
      const int left = header->sectionViewportPosition(column);
      EXPECT_GE(left, 0) << label.toStdString() << " column " << column;
      EXPECT_LE(left + header->sectionSize(column), viewport) << label.toStdString() << " column " << column;
    }
    const QString sorted = list->model()->headerData(M::recognisedByColumn, Qt::Horizontal).toString();
    EXPECT_GE(header->sectionSize(M::recognisedByColumn), QFontMetrics(header->font()).horizontalAdvance(sorted))
        << label.toStdString();
    // The figures are all there, whole, once the table is scrolled to its end.
    auto* scroll = list->table()->horizontalScrollBar();
    EXPECT_EQ(std::max(0, header->length() - viewport), scroll->maximum()) << label.toStdString();
    scroll->setValue(scroll->maximum());
    for (int column : {M::lengthColumn, M::buttColumn, M::midColumn, M::topColumn}) {
      const int left = header->sectionViewportPosition(column);
      EXPECT_GE(left + header->sectionSize(column), 0) << label.toStdString() << " column " << column;
      EXPECT_LE(left + header->sectionSize(column), viewport) << label.toStdString() << " column " << column;
    }
    // The table fills its width.
    EXPECT_GE(header->length(), viewport) << label.toStdString();
  }
  i18n::LocaleSettings::instance().setLocale(i18n::AppLocale::en);
}

// "Recognised by", the column the list is sorted by, shows every log's
// whole text (on two lines where the column is narrow), and every row is a
// target a glove can hit, at the sheet's widths in both languages and in
// the program's theme.
TEST_F(UniqueLogListTest, EveryRowIsAGloveTargetAndShowsItsWholeRecognitionText) {
  using M = UniqueLogListModel;
  shared_theme::AppTheme::build(shared_theme::ColorRoles::darkOrange(), shared_theme::AppTheme::loadFont())
      .apply(*qApp);
  arrive();
  for (const int width : {575, 554, 810}) {
    for (auto locale : {i18n::AppLocale::en, i18n::AppLocale::sv}) {
      i18n::LocaleSettings::instance().setLocale(locale);
      const auto list = sheet();
      list->resize(width, 300);
      QCoreApplication::processEvents();
      const QString label = QStringLiteral("%1 px, %2").arg(width).arg(i18n::languageCode(locale));
      QTableView* table = list->table();
      ASSERT_GT(list->model()->rowCount(), 0);
      for (int row = 0; row < list->model()->rowCount(); ++row) {
        EXPECT_GE(table->rowHeight(row), shared_theme::kMinimumTarget) << label.toStdString() << " row " << row;
        const services::UniqueLog* log = list->model()->logAt(row);
        ASSERT_NE(log, nullptr);
        const QRect cell = table->visualRect(list->model()->index(row, M::recognisedByColumn));
        EXPECT_TRUE(ui::workspace::StandoutLabel::showsWholeText(cell, *log, table->font()))
            << label.toStdString() << " row " << row << ": " << ui::workspace::StandoutLabel::textOf(*log).toStdString()
            << " in " << cell.width() << " x " << cell.height();
      }
      page_tests::keepPicture(*list, QStringLiteral("unique_log_sheet_%1_%2").arg(width).arg(i18n::languageCode(locale)));
    }
  }
  i18n::LocaleSettings::instance().setLocale(i18n::AppLocale::en);
  qApp->setStyleSheet(QString());
}
