#pragma once

// The load review on the map: the load's track, the reviewed piles as discs
// (ticked when taken; a tap takes a pile out or adds it), and the bar with
// the totals, "Cancel" and "That is right".

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <QFrame>
#include <QMargins>
#include <QPointer>

#include "forestry_map/layer.h"
#include "forestry_map/map_widget.h"
#include "services/forwarding/load_review.h"
#include "ui/map/layers/forwarder_track_layer.h"

class QLabel;
class QPushButton;

namespace ui::workspace::forwarding {

// One disc of the review: a pile, whether it is taken, its colour.
struct ReviewDisc {
  const services::ReviewPile* pile = nullptr;
  bool taken = false;
  QColor colour;
  // The logs it counts: the pile's logs on the load, else its free logs.
  std::int64_t logCount = 0;

  static constexpr double kSize = 44;
  // Draws the disc in its 44 × 44 square.
  void paint(QPainter& painter, const QRectF& square) const;
};

class LoadReviewLayer : public forestry_map::Layer {
  Q_OBJECT

 public:
  // The amber of an assortment without a colour.
  static constexpr std::uint32_t kAmber = 0xFFFFB300;

  LoadReviewLayer(services::LoadReview& review, std::vector<shared_kernel::LatLng> track,
                  std::map<std::string, std::uint32_t> colours, QObject* parent = nullptr);

  // The track points with the taken piles' positions; none without a point.
  static std::optional<forestry_map::LatLngBounds> boundsOf(const services::LoadReview& review,
                                                            const std::vector<shared_kernel::LatLng>& track);

  // Insets of at least 56 (left), 96 (top), 56 (right) and 190 (bottom)
  // pixels; the framing keeps the piles out of the controls over the map
  // too (the load panel, the bar, the map's buttons and panels), as they
  // lie when it frames: `keepClear` gives their rectangles (map
  // coordinates) then.
  static constexpr double kMaxFrameZoom = 19;
  static const QMarginsF kFrameInsets;
  using KeepClear = std::function<std::vector<QRectF>()>;
  void setKeepClear(KeepClear keepClear);
  // The insets that fit `bounds` with every pile clear of the `covered`
  // rectangles (a marker reaches `reach` beyond its centre): each rectangle
  // in the way of the framed area is cleared on the side that leaves the
  // largest zoom.
  static QMarginsF frameInsets(const forestry_map::Camera& camera, const forestry_map::LatLngBounds& bounds,
                               const std::vector<QRectF>& covered, const QSizeF& reach);

  // One marker per position (first-appearance order): its discs, in a row
  // centred on the position.
  struct Marker {
    shared_kernel::LatLng position;
    std::vector<ReviewDisc> discs;
  };
  const std::vector<Marker>& markers() const { return _markers; }
  // Where the marker's discs lie for `camera`: the box around them as
  // placed when shown, else its row on its position.
  QRectF markerBox(const Marker& marker, const forestry_map::Camera& camera) const;
  // The markers drawn and tapped for `camera` (indices, bottom first). The
  // markers holding a taken pile come first and never hide each other:
  // those whose discs would overlap share one block of discs (a row, or
  // rows when a row is wider than the map) centred on their mean screen
  // position, in pile order, kept inside the map. The others follow, each
  // left out where its row would overlap a disc placed before it or lies
  // out of view; so that on an object with many piles the untaken discs
  // neither cover the counted ones nor make a mesh (zooming in shows them).
  std::vector<std::size_t> shownMarkers(const forestry_map::Camera& camera) const;
  bool framed() const { return _framed; }

  void paint(QPainter& painter, const forestry_map::Camera& camera) override;
  bool hitTest(const QPointF& position, const forestry_map::Camera& camera) const override;
  bool tap(const forestry_map::MapPointerEvent& event, const forestry_map::Camera& camera) override;
  std::optional<Qt::CursorShape> cursor(const QPointF& position, const forestry_map::Camera& camera) const override;
  void attached(forestry_map::MapWidget& map) override;
  void detached(forestry_map::MapWidget& map) override;

 private:
  // A disc as placed for a camera: its marker, its index there, its square.
  struct PlacedDisc {
    std::size_t marker;
    std::size_t disc;
    QRectF square;
  };
  struct Placement {
    std::vector<std::size_t> shown;
    std::vector<PlacedDisc> discs;  // bottom first
  };
  // The placement for `camera`, kept until the camera or the piles change.
  const Placement& placement(const forestry_map::Camera& camera) const;
  Placement place(const forestry_map::Camera& camera) const;

  // How far the discs of taken piles lie from their piles' positions.
  QSizeF takenReach(const forestry_map::Camera& camera) const;

  void rebuild();
  void frameLoad();
  std::optional<std::pair<std::size_t, std::size_t>> discAt(const QPointF& position,
                                                            const forestry_map::Camera& camera) const;

  QPointer<services::LoadReview> _review;
  std::vector<shared_kernel::LatLng> _track;
  // The track drawn as the forwarder track layer draws its lines.
  ForwarderTrackLayer _trackLine;
  std::map<std::string, std::uint32_t> _colours;
  std::vector<Marker> _markers;
  mutable std::optional<std::pair<forestry_map::Camera, Placement>> _placed;
  QPointer<forestry_map::MapWidget> _map;
  KeepClear _keepClear;
  bool _framed = false;
};

class LoadReviewBar : public QFrame {
  Q_OBJECT

 public:
  LoadReviewBar(services::LoadReview& review, std::function<void()> confirm, std::function<void()> cancel,
                QWidget* parent = nullptr);

  // As wide as this when the map has the room, else as wide as its
  // maximum width; the hint wraps to as many lines as its text needs.
  static constexpr int kPreferredWidth = 560;

  QLabel* hint() const { return _hint; }
  QLabel* summary() const { return _summary; }
  QPushButton* cancelButton() const { return _cancel; }
  QPushButton* doneButton() const { return _done; }

  QSize sizeHint() const override;

 private:
  void render();

  QPointer<services::LoadReview> _review;
  QLabel* _hint;
  QLabel* _summary;
  QPushButton* _cancel;
  QPushButton* _done;
};

}  // namespace ui::workspace::forwarding
