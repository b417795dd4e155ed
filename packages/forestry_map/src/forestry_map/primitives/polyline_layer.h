#pragma once

#include <vector>

#include <QColor>
#include <QImage>
#include <QRectF>
#include <QString>

#include "forestry_map/primitives/item_layer.h"

namespace forestry_map {

// A line through map points, `width` pixels wide, with an optional border of
// `borderWidth` pixels on each side.
struct Polyline {
  std::vector<LatLng> points;
  QColor colour{Qt::blue};
  double width = 3;
  QColor borderColour{Qt::transparent};
  double borderWidth = 0;
  QString toolTip;
};

// Anti-aliased discs of one colour and radius drawn once at each quarter
// pixel offset, stamped at the points of a line for its round joins and caps
// (an image blend per point, where drawing an ellipse builds and fills a
// curved path).
struct DiscStamps {
  static constexpr int kSteps = 4;

  DiscStamps(const QColor& colour, double radius);
  // Draws the disc centred on `p`, in device pixels (the painter without a
  // transform), at the nearest quarter pixel.
  void stamp(QPainter& painter, const QPointF& p) const;

  QRgb colour;
  double radius;
  int pad = 0;  // pixels from an image's corner to the disc's centre
  std::vector<QImage> images;
};

// Round-joined, round-capped strokes of `runs` (points in the painter's
// coordinates) in `colour`, drawn as PolylineLayer draws an anti-aliased
// line's pieces; `discs` keeps the pre-drawn joins between calls. Without
// `joinFirst`, the first point of each run gets no join (a run that goes on
// from a point drawn before).
void strokeRoundRuns(QPainter& painter, const std::vector<std::vector<QPointF>>& runs, const QColor& colour,
                     double width, std::vector<DiscStamps>& discs, bool joinFirst = true);

// Lines drawn in list order. Only the parts inside the view are drawn, and
// each part is simplified to the screen (points that move the drawn line by
// less than the tolerance are left out), so long tracks stay cheap.
// Anti-aliased lines are drawn as flat-capped segments with a disc at each
// point (the raster engine's fast case, where wide joined paths are its
// slowest), translucent ones through a scratch image so that the pieces do
// not darken where they overlap; lines without anti-aliasing as joined paths
// (the cheapest there).
class PolylineLayer : public ItemLayer {
  Q_OBJECT
 public:
  // Extra pixels around a line that still hit it.
  static constexpr double kHitSlop = 4;

  explicit PolylineLayer(std::vector<Polyline> lines = {}, QObject* parent = nullptr);

  void setPolylines(std::vector<Polyline> lines);
  const std::vector<Polyline>& polylines() const { return _lines; }
  // Adds points to the end of line `index` (a track that grew).
  void appendPoints(std::size_t index, const std::vector<LatLng>& points);
  // Line `index` at `camera`, anti-aliased, in two parts to be laid over
  // each other: its border into `border` and the line itself into `fill`,
  // both in their colours made opaque (each part is laid with its colour's
  // alpha, border first). A picture kept in parts can take new pieces of the
  // line later without darkening where they meet the old ones. Gives the
  // screen runs drawn.
  std::vector<std::vector<QPointF>> paintParts(std::size_t index, QPainter& border, QPainter& fill,
                                               const Camera& camera);
  // Pixels a simplified line may differ from the full one (default 0.5).
  void setSimplifyTolerance(double pixels);

  // The screen paths drawn for line `index` at `camera`: the runs inside the
  // view, simplified. The simplified line around the view is kept for the
  // next call at the same zoom (a pan).
  std::vector<std::vector<QPointF>> screenRuns(std::size_t index, const Camera& camera) const;

  void paint(QPainter& painter, const Camera& camera) override;
  std::optional<std::size_t> itemAt(const QPointF& position, const Camera& camera) const override;

 protected:
  QString toolTipOf(std::size_t index) const override { return _lines[index].toolTip; }

 private:
  struct Prepared {
    std::vector<QPointF> world;  // world pixels at zoom 0
    QRectF bounds;               // around `world`
    // The runs of `world` that meet `cachedArea`, simplified for the zoom.
    mutable double cachedZoom = -1;
    mutable double cachedTolerance = 0;
    mutable QRectF cachedArea;
    mutable std::vector<std::vector<QPointF>> cachedRuns;
  };

  void drawRuns(QPainter& painter, const std::vector<std::vector<QPointF>>& runs, const QColor& colour, double width);

  std::vector<Polyline> _lines;
  std::vector<Prepared> _prepared;
  double _tolerance = 0.5;
  QImage _scratch;  // translucent lines are drawn opaque here first
  std::vector<DiscStamps> _discs;  // round joins and caps, pre-drawn
};

}  // namespace forestry_map
