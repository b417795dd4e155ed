#pragma once

#include <memory>
#include <optional>
#include <vector>

#include <QImage>
#include <qcorotask.h>

#include "forestry_map/forest/forestry_map_colors.h"
#include "forestry_map/forest/layer_group.h"
#include "forestry_map/forest/zoom_scale.h"
#include "forestry_map/primitives/polyline_layer.h"

namespace forestry_map {

// How a machine track is drawn: the colour set (its track line colour), the
// stroke width, the border width (in 0xCC000000; none at 0) and whether the
// plain drawing is used (lightweight mode). A track that follows the zoom
// is drawn at these widths from the full-size zoom in and thinner further out
// (zoomScaledSize: the line never below 1 pixel, the border never below half
// a pixel), so that a dense track does not cover the object seen whole.
struct MachineTrackStyle {
  ForestryMapColors colours;
  double strokeWidth = 3;
  double borderWidth = 0;
  bool plain = false;
  QRgb borderColour = forest_palette::kTrackBorder;
  bool followsZoom = false;

  static constexpr double kMinimumWidth = 1;
  static constexpr double kMinimumBorderWidth = 0.5;
  // This style with the widths drawn at `zoom` (itself when it does not
  // follow the zoom).
  MachineTrackStyle atZoom(double zoom) const;

  // The HPR map's track: width 3, no border, default colours.
  static MachineTrackStyle hprMap() { return {}; }
  // The object map card's track: cyan, width 5, border 1.5 at close zoom,
  // thinner further out.
  static MachineTrackStyle objectMapCard(bool lightweight) {
    MachineTrackStyle style{ForestryMapColors::withTrackLine(forest_palette::kCardTrack), 5, 1.5, lightweight};
    style.followsZoom = true;
    return style;
  }

  friend bool operator==(const MachineTrackStyle&, const MachineTrackStyle&) = default;
};

// The machine's track: one line through all points. With the plain flag it
// is drawn by a PlainPolylineLayer; otherwise by the engine's polyline layer
// (only what is in view, simplified to the screen). No points (or one): no
// line. Other border colours than 0xCC000000 may be given in the style.
//
// A long track (kBackgroundPoints points or more) without the plain flag is
// drawn on a worker thread: a frame for a camera without its picture starts
// the drawing of one (at most one at a time, always for the newest camera)
// and shows the last picture moved and scaled to where its view lies now
// (nothing before the first); the picture lands with a repaint and is then
// drawn as it is while the camera stays. Shorter tracks are drawn in the
// frame itself. A track that grows (points set again with the old ones
// first) is not drawn anew: its new pieces are drawn into the picture. The
// picture is kept in two parts (border and line) and laid together, so the
// new pieces meet the old ones as one drawing would; its images are reused
// from one drawing to the next, and only the blocks of them that anything
// was drawn into are cleared, laid together and laid into a frame.
class MachineTrackLayer : public LayerGroup {
  Q_OBJECT
 public:
  static constexpr std::size_t kBackgroundPoints = 2000;

  explicit MachineTrackLayer(std::vector<LatLng> points = {}, const MachineTrackStyle& style = {},
                             QObject* parent = nullptr);

  void setPoints(std::vector<LatLng> points);
  // Appends `added` to the track: the work is that of the new points alone
  // (the picture or the line drawn in the frame takes them), not of the
  // whole track.
  void appendPoints(const std::vector<LatLng>& added);
  void setStyle(const MachineTrackStyle& style);
  const std::vector<LatLng>& points() const { return _points; }
  const MachineTrackStyle& style() const { return _style; }
  // The style as drawn at the last frame's zoom.
  MachineTrackStyle drawnStyle() const { return _style.atZoom(_zoomStep); }

  // Whether the track is drawn on a worker thread, and the picture that
  // landed last with its camera.
  bool drawsInBackground() const;
  const QImage& picture() const { return _picture.shown; }
  const std::optional<Camera>& pictureCamera() const { return _picture.camera; }

  void paint(QPainter& painter, const Camera& camera) override;

  // The blocks of a picture's images (squares of kSide device pixels) that
  // anything was drawn into; the rest of the images is transparent, so a
  // drawing clears and lays together only these blocks, and a frame lays
  // only these onto the screen.
  class TouchedBlocks {
   public:
    static constexpr int kSide = 32;

    // None touched, for images of `size`.
    void reset(QSize size);
    // Marks the blocks that meet `area` (device pixels).
    void mark(const QRect& area);
    // The touched blocks as rectangles (runs of touched blocks along each
    // row of blocks) inside the images, top to bottom.
    std::vector<QRect> rects() const;

   private:
    QSize _size;
    int _columns = 0;
    std::vector<bool> _touched;
  };

  // A picture of the track for one camera: the border and the line drawn
  // opaque apart, and both laid together with their colours' alpha.
  struct Picture {
    QImage border;
    QImage fill;
    QImage shown;
    std::optional<Camera> camera;
    std::size_t points = 0;  // the track's points in it
    TouchedBlocks touched;   // where any of the three images is not transparent
  };

 private:
  void rebuild();
  // Takes the points after the first `had` (appended) into what is drawn;
  // `wasBackground`: whether the track was drawn on a worker before.
  void tookPoints(std::size_t had, bool wasBackground);
  // Lays the shown picture's touched areas with its top left at `topLeft`
  // (a whole device pixel), over what is below: the rest of it is
  // transparent and would change nothing.
  void layTouched(QPainter& painter, const QPointF& topLeft, qreal ratio) const;
  void startDrawing();
  QCoro::Task<> draw(int generation, Camera camera, qreal ratio);
  // Draws the track from point `from` on into the picture; the screen area
  // of the new pieces (empty when nothing was drawn).
  QRectF extendPicture(std::size_t from);
  // The track's points from `from - 1` on, on the screen of `camera` (those
  // that have a place).
  std::vector<QPointF> screenRun(const Camera& camera, std::size_t from) const;

  std::vector<LatLng> _points;
  MachineTrackStyle _style;
  // The line drawn in the frame itself (a short track without the plain
  // flag), which takes appended points.
  PolylineLayer* _inFrame = nullptr;
  // The zoom step the drawn widths are for (followsZoom only).
  double _zoomStep = kFullSizeZoom;
  // What the worker draws from; changed only while no drawing is under way.
  std::shared_ptr<PolylineLayer> _drawer;
  std::size_t _drawerPoints = 0;
  int _generation = 0;
  bool _drawing = false;
  std::optional<Camera> _wanted;
  qreal _wantedRatio = 1;
  // The camera of the last frame that laid the picture as it is.
  std::optional<Camera> _laid;
  // The camera of the last frame drawn with the line in it (a short track).
  std::optional<Camera> _framed;
  Picture _picture;
  Picture _spare;  // the images of an earlier picture, drawn into next
  std::vector<DiscStamps> _discs;  // for new pieces
};

}  // namespace forestry_map
