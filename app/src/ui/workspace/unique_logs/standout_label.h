#pragma once

#include <QColor>
#include <QPalette>
#include <QWidget>

#include "services/unique_logs/unique_logs_bloc.h"

class QFontMetrics;
class QPainter;

namespace ui::workspace {

// The cell of the unique-log list: the log's silhouette in its
// findability colour, then what sets it apart (wrapped when the cell is tall enough, else cut with an ellipsis, in the
// disabled colour when it looks like another log); the margins as tooltip.
// A list may use the widget or paint the same cell with paintCell.
class StandoutLabel : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kSilhouetteWidth = 96;
  static constexpr int kSilhouetteHeight = 24;
  static constexpr int kBefore = 12;  // before the silhouette
  static constexpr int kAfter = 8;    // between silhouette and text
  static constexpr double kFigureFontSize = 11;

  // Paints the cell into `rect` with the font, the text in `textColour`, or
  // in `disabledColour` for a log that looks like another.
  static void paintCell(QPainter& painter, const QRect& rect, const services::UniqueLog& log, const QFont& font,
                        const QColor& textColour, const QColor& disabledColour = disabledColor());
  // As above, the text in the palette's window-text colour and a look-alike
  // log's in the theme's disabled colour (a style sheet's text colour
  // overrides the palette's disabled group).
  static void paintCell(QPainter& painter, const QRect& rect, const services::UniqueLog& log, const QFont& font,
                        const QPalette& palette);
  // The theme's colour of disabled text.
  static QColor disabledColor();
  // Where the silhouette lies in a cell of `rect`, and the text beside it.
  static QRect silhouetteRect(const QRect& rect);
  static QRect textRectOf(const QRect& rect);
  // Whether a cell of `rect` shows the log's whole text: on one line, or
  // wrapped onto the lines the cell's height holds; else it is cut with an
  // ellipsis.
  static bool showsWholeText(const QRect& rect, const services::UniqueLog& log, const QFont& font);
  // The standout text of the log and the cell's tooltip.
  static QString textOf(const services::UniqueLog& log);
  static QString toolTipOf(const services::UniqueLog& log);

  explicit StandoutLabel(const services::UniqueLog& log, QWidget* parent = nullptr);

  void setLog(const services::UniqueLog& log);
  const services::UniqueLog& log() const { return _log; }
  QString text() const { return textOf(_log); }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  services::UniqueLog _log;

  static bool fitsOnOneLine(const QFontMetrics& metrics, const QString& text, int width);
  static bool fitsWrapped(const QFontMetrics& metrics, const QString& text, const QRect& textRect);
};

}  // namespace ui::workspace
