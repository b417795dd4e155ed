#pragma once

#include <QFont>
#include <QSizeF>
#include <QString>
#include <QWidget>

class QPainter;

namespace forestry_map {

// Text that reads on any map: black letters over a white outline of width
// 2, size 12, regular weight. Several lines are laid out one under the
// other.
class StrokeText : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kPixelSize = 12;
  static constexpr double kOutlineWidth = 2;

  explicit StrokeText(const QString& text = {}, QWidget* parent = nullptr);

  void setText(const QString& text);
  QString text() const { return _text; }

  QSize sizeHint() const override;

  // The font of the text.
  static QFont font();
  // The size the text takes (outline included).
  static QSizeF measure(const QString& text);
  // Draws the text with the top-left corner of its first line's box at
  // `topLeft`.
  static void paint(QPainter& painter, const QPointF& topLeft, const QString& text);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString _text;
};

}  // namespace forestry_map
