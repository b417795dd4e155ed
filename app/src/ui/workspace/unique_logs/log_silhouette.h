#pragma once

#include <optional>

#include <QColor>
#include <QFont>
#include <QPolygonF>
#include <QString>
#include <QRectF>
#include <QWidget>

#include "services/unique_logs/unique_logs_bloc.h"

class QPainter;

namespace ui::workspace {

// A small drawing of a log's shape to scale (butt at the left, top at the
// right) over the dashed outline of a typical log of the same species
// nearby, optionally with its butt, top and length figures.
class LogSilhouette : public QWidget {
  Q_OBJECT

 public:
  // Lengths from 650 cm fill the width; diameters from 600 mm the height.
  static constexpr double kFullLength = 650.0;
  static constexpr double kFullDiameter = 600.0;
  static constexpr double kThinnestEnd = 3.0;

  // The closed outline of a log (length in cm, diameters in mm) in `area`:
  // butt end at the area's left edge, top end at the shape's right end, both
  // centred on the area's middle. A missing diameter takes the other's
  // value; none when both are missing.
  static std::optional<QPolygonF> outline(double length, std::optional<double> butt, std::optional<double> top,
                                          const QRectF& area);
  // Where the shape is drawn inside `rect`: the whole rectangle, or with
  // figures the part below a band of (font size + 2) for them.
  static QRectF drawingArea(const QRectF& rect, bool figures, double figureFontSize);
  // Draws the typical outline (when the log has a comparison), the log's
  // shape in `colour` and, when asked, its figures into `rect`.
  static void paint(QPainter& painter, const QRectF& rect, const services::UniqueLog& log, const QColor& colour,
                    bool figures, double figureFontSize);

  // What a drawing reads from the program besides the log: the typical
  // outline's colour (the theme's) and, with figures, their texts (in the
  // program's language) and font. Read on the UI thread, it lets the same
  // drawing be made on any thread.
  struct Look {
    QColor typical;
    bool figures = false;
    QString butt;
    QString top;
    QString length;
    QFont font;
  };
  static Look lookOf(const shared_kernel::Log& log, bool figures, double figureFontSize);
  static void paint(QPainter& painter, const QRectF& rect, const services::UniqueLog& log, const QColor& colour,
                    const Look& look, double figureFontSize);

  LogSilhouette(const services::UniqueLog& log, const QColor& colour, const QSize& size, bool figures,
                double figureFontSize, QWidget* parent = nullptr);

  void setLog(const services::UniqueLog& log);
  void setColor(const QColor& colour);
  void setFigures(bool figures);
  void setFigureFontSize(double size);

  const services::UniqueLog& log() const { return _log; }
  QColor color() const { return _colour; }

  QSize sizeHint() const override { return size(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  services::UniqueLog _log;
  QColor _colour;
  bool _figures;
  double _figureFontSize;
};

}  // namespace ui::workspace
