// The notices along the bottom of the window as the operator sees them with
// the program's theme: text that can be read on every kind of bar, an error
// that stays until it is dismissed or long enough to be read, and a close
// button a glove can hit.
#include "ui/shell/widgets/message_bars.h"

#include <gtest/gtest.h>

#include <map>

#include <QApplication>
#include <QImage>
#include <QToolButton>

#include "shared_theme/app_theme.h"
#include "shared_theme/contrast.h"
#include "testing/manual_clock.h"

namespace {

using namespace std::chrono_literals;
using ui::shell::MessageBar;
using ui::shell::MessageBars;
using ui::shell::MessageKind;

class MessageBarsTest : public ::testing::Test {
 protected:
  MessageBarsTest() {
    shared_theme::AppTheme::build(shared_theme::ColorRoles::darkOrange(), shared_theme::AppTheme::loadFont())
        .apply(*qApp);
    window.resize(1045, 60);
  }
  ~MessageBarsTest() override { qApp->setStyleSheet(QString()); }

  // The best contrast a drawn pixel of the text reaches against the bar's
  // background, from a picture of the bar.
  static double textContrast(MessageBars& bars) {
    const QImage picture = bars.grab().toImage();
    const QColor background = picture.pixelColor(2, 2);
    double best = 1.0;
    const int right = picture.width() - bars.closeButton()->width() - 8;
    for (int y = 0; y < picture.height(); ++y) {
      for (int x = 0; x < right; ++x) {
        best = std::max(best, shared_theme::contrastRatio(picture.pixelColor(x, y), background));
      }
    }
    return best;
  }

  testing_support::ManualClock clock;
  QWidget window;
};

TEST_F(MessageBarsTest, TheTextOfEveryKindOfBarCanBeRead) {
  auto* bars = new MessageBars(clock, &window);
  bars->resize(1045, 60);
  window.show();
  for (auto kind : {MessageKind::info, MessageKind::success, MessageKind::error}) {
    bars->removeAll();
    bars->show({QStringLiteral("Print Completed 5678 : ZPH"), kind});
    QApplication::processEvents();
    EXPECT_GE(textContrast(*bars), shared_theme::kMinimumContrast) << static_cast<int>(kind);
  }
  EXPECT_GE(bars->closeButton()->width(), shared_theme::kMinimumTarget);
  EXPECT_GE(bars->closeButton()->height(), shared_theme::kMinimumTarget);
}

TEST_F(MessageBarsTest, AnErrorStaysUntilDismissedOrTenSecondsWhateverTimeItIsGiven) {
  MessageBars bars(clock);
  bars.show({QStringLiteral("Export failed"), MessageKind::error, 2500ms});
  clock.advance(MessageBar::kErrorDuration - 1ms);
  ASSERT_TRUE(bars.current());
  clock.advance(1ms);
  EXPECT_FALSE(bars.current());

  // A longer time is kept; the close button ends it at once.
  bars.show({QStringLiteral("No free tag"), MessageKind::error, 15s});
  clock.advance(12s);
  ASSERT_TRUE(bars.current());
  bars.closeButton()->click();
  EXPECT_FALSE(bars.current());

  // Other notices keep their own time.
  bars.show({QStringLiteral("Print Completed"), MessageKind::success, 2s});
  clock.advance(2s);
  EXPECT_FALSE(bars.current());
}

// A print's notice after another, over a shift: the close button keeps the
// one icon of each look, drawn once, so the toolkit's pixmap cache gets no
// new entry at every print.
TEST_F(MessageBarsTest, TheCloseIconOfALookIsDrawnOnce) {
  MessageBars bars(clock);
  std::map<int, qint64> iconOfKind;
  for (int print = 0; print < 3; ++print) {
    for (auto kind : {MessageKind::info, MessageKind::success, MessageKind::error}) {
      bars.removeAll();
      bars.show({QStringLiteral("Print Completed %1").arg(print), kind});
      const qint64 icon = bars.closeButton()->icon().cacheKey();
      const auto [kept, first] = iconOfKind.emplace(static_cast<int>(kind), icon);
      if (!first) {
        EXPECT_EQ(icon, kept->second) << "print " << print << ", kind " << static_cast<int>(kind);
      }
    }
  }
}

}  // namespace
