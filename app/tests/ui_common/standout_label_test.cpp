// The list cell of a unique log: silhouette, text in the right colour, cut
// to the cell, and the margins as its tooltip.
#include "ui/workspace/unique_logs/standout_label.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include "shared_theme/app_theme.h"
#include "unique_log_samples.h"

namespace {

using namespace unique_log_samples;
using ui::workspace::StandoutLabel;

// Paints list cells into transparent off-screen images and counts pixels near a given colour, so
// the checks need no stored pictures. paintedCell makes the image from a sample log and pixelsLike
// counts in one region of it. White and red differ by 255 in green and blue, far beyond the
// tolerance of 40, so no pixel counts as both. The last test reads a label's texts and size
// instead.
const QColor kText(Qt::white);
const QColor kDisabled(255, 0, 0);

// The image may be wider than the cell, which lets a test look for paint beyond the cell's edge.
// Unpainted pixels keep alpha 0.
QImage paintedCell(const services::UniqueLog& log, const QRect& cell, QSize image = {400, 30}) {
  QImage result(image, QImage::Format_ARGB32);
  result.fill(Qt::transparent);
  QPainter painter(&result);
  QFont font;
  font.setPixelSize(14);
  StandoutLabel::paintCell(painter, cell, log, font, kText, kDisabled);
  return result;
}

// Pixels of the region whose colour is close to `colour`.
int pixelsLike(const QImage& image, const QRect& region, const QColor& colour) {
  int n = 0;
  // QRect's bottom() and right() are the last row and column inside it, hence <= in both loops.
  for (int y = region.top(); y <= region.bottom(); ++y) {
    for (int x = region.left(); x <= region.right(); ++x) {
      const QColor c = image.pixelColor(x, y);
      // The alpha limit drops faint glyph edges, so callers ask for "more than 20" and not an
      // exact count.
      n += c.alpha() > 200 && std::abs(c.red() - colour.red()) < 40 && std::abs(c.green() - colour.green()) < 40 &&
                   std::abs(c.blue() - colour.blue()) < 40
               ? 1
               : 0;
    }
  }
  return n;
}

TEST(StandoutLabel, SilhouetteThenTheTextInTheDisabledColourOnlyForALogLikeAnother) {
  const QRect cell(0, 0, 400, 30);
  const QRect silhouette = StandoutLabel::silhouetteRect(cell);
  EXPECT_EQ(silhouette, QRect(12, 3, 96, 24));
  // Starts at 116, past the silhouette and its gap of 8, so the silhouette's own pixels are not
  // counted as text.
  const QRect text(12 + 96 + 8, 0, 400 - 116, 30);

  const QImage easy = paintedCell(uniqueLog({.eyeMargin = 2}), cell);
  EXPECT_GT(pixelsLike(easy, text, kText), 20);
  EXPECT_EQ(pixelsLike(easy, text, kDisabled), 0);
  EXPECT_EQ(easy.pixelColor(10, 15).alpha(), 0) << "12 free before the silhouette";
  EXPECT_GT(easy.pixelColor(13, 15).alpha(), 0);

  const QImage alike = paintedCell(uniqueLog({.eyeMargin = 1}), cell);
  EXPECT_GT(pixelsLike(alike, text, kDisabled), 20);
  EXPECT_EQ(pixelsLike(alike, text, kText), 0);

  // From a palette whose disabled text is as bright as its normal text (as
  // the theme's style sheet leaves it), a look-alike log's text is still
  // dimmed.
  QPalette palette;
  // Both groups get the same white, so any dimming must come from paintCell itself.
  palette.setColor(QPalette::Active, QPalette::WindowText, kText);
  palette.setColor(QPalette::Disabled, QPalette::WindowText, kText);
  for (double eyeMargin : {2.0, 1.0}) {
    QImage image(400, 30, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    StandoutLabel::paintCell(painter, cell, uniqueLog({.eyeMargin = eyeMargin}), QFont(), palette);
    painter.end();
    // One check for both cases: margin 2 must give white text, margin 1 must not.
    EXPECT_EQ(pixelsLike(image, text, kText) > 20, eyeMargin == 2.0) << eyeMargin;
  }
}

TEST(StandoutLabel, ANarrowCellCutsTheTextAtItsEdge) {
  const auto log = uniqueLog({.standout = services::Standout::onlySpecies,
                              .species = std::string("Contorta pine of a rather long species name")});
  // The cell ends at 200 in an image 400 wide, so overflowing text would show in the right half.
  const QImage narrow = paintedCell(log, QRect(0, 0, 200, 30));
  EXPECT_GT(pixelsLike(narrow, QRect(116, 0, 84, 30), kText), 10);
  EXPECT_EQ(pixelsLike(narrow, QRect(200, 0, 200, 30), kText), 0);
}

TEST(StandoutLabel, ToolTipShowsTheMarginsAndTheHintOnlyWithATypicalLog) {
  StandoutLabel label(uniqueLog({.eyeMargin = kInfinity, .margin = 4}));
  EXPECT_EQ(label.toolTip(), QString::fromUtf8("By eye ∞ · margin 4.0"));
  EXPECT_EQ(label.text(), QString::fromUtf8("Spruce · Longest · 4.5 m"));
  // The same label takes a new log, so its tooltip must be replaced, now with the hint.
  label.setLog(uniqueLog({.eyeMargin = 2.5, .margin = 4, .comparison = typical(450, 300, 170)}));
  EXPECT_EQ(label.toolTip(),
            QString::fromUtf8("By eye 2.5 · margin 4.0\nDashed outline: a typical log of the same species nearby."));
  EXPECT_GE(label.minimumSizeHint().width(), 12 + 96 + 8);
  // Disabled text is the theme's on-surface colour, dimmed.
  const QColor disabled = StandoutLabel::disabledColor();
  // rgb() leaves out the alpha, so the dimming is checked separately below.
  EXPECT_EQ(disabled.rgb(), shared_theme::AppTheme::current().colors().onSurface.rgb());
  EXPECT_LT(disabled.alpha(), 128);
}

}  // namespace
