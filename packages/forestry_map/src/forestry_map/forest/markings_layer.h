#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <QColor>
#include <QImage>
#include <QString>

#include "forestry_map/camera.h"
#include "forestry_map/forest/forestry_map_colors.h"
#include "forestry_map/primitives/marker_layer.h"
#include "shared_kernel/marking.h"

namespace forestry_map {

// Printed markings on the map: at each marking's location a box of 60 x 30
// whose bottom edge's middle is the point, kept upright when the map turns,
// holding a price tag (size 40, turned by -135 degrees, in the marker colour
// with a thin black outline) and over it the printed tag (`markingRow2`) in
// upper case, white, bold, size 11, its bottom 13 px above the box's bottom.
// The pointer is a hand over a marker; a tap does nothing (the map gets it).
//
// The layer keeps a picture of what it shows for the camera and pixel ratio
// it was drawn at (and one for the camera before): a frame at the same camera
// and ratio draws that picture alone, markings added at the end of the list
// are stamped onto it and those added at its start under what it holds, and
// any other change of what the markers show draws it anew.
class MarkingsLayer : public MarkerLayer {
  Q_OBJECT
 public:
  static constexpr QSizeF kMarkerSize{60, 30};

  explicit MarkingsLayer(std::vector<shared_kernel::Marking> markings = {},
                         QColor colour = QColor::fromRgba(forest_palette::kMarkingGrey), QObject* parent = nullptr);
  ~MarkingsLayer() override;

  // Keeps what the markers show (each marking's place and tag), not the
  // list. A list that holds the one shown with new markings before or after
  // it (a print) keeps the picture of the view and adds the new ones.
  void setMarkings(const std::vector<shared_kernel::Marking>& markings);

  // The text shown in a marking's marker.
  static QString tagText(const shared_kernel::Marking& marking);

  std::optional<Qt::CursorShape> cursor(const QPointF& position, const Camera& camera) const override;
  void paint(QPainter& painter, const Camera& camera) override;

  // The markers' texts kept laid out: those of the markers in view or near
  // it, up to a bound however many markings there are.
  std::size_t picturesKept() const;
  // Their size in bytes (the one blank marker and the pictures of the whole
  // view, images of the view's size, come on top).
  std::size_t pictureBytesKept() const;
  static constexpr std::size_t kMostPicturesKept = 1024;

  // Markers stamped so far (a marker and its text are one stamp), into the
  // picture of the view.
  std::size_t markersStamped() const;

 private:
  // The markers' pictures, drawn when the list is set.
  struct Sprites;

  // What a marker shows (the other fields of a marking change nothing on
  // the map).
  struct Shown {
    LatLng point;
    QString text;
    friend bool operator==(const Shown&, const Shown&) = default;
  };
  // What the layer shows at one camera and ratio, and the markers in it.
  struct ViewPicture {
    QImage image;
    std::optional<Camera> camera;  // none: not drawn yet
    bool antialiased = true;
    std::vector<Shown> shown;  // in list order
    QRectF used;               // where anything was stamped, in view pixels
    std::uint64_t lastFrame = 0;
  };
  // Pictures of the view kept: the view's size changes back and forth while
  // a print's message and then the assortment question show (three sizes),
  // and a picture made anew stamps every marker of the list.
  static constexpr std::size_t kViewPictures = 3;

  void rebuild(const std::vector<shared_kernel::Marking>& markings);
  // The picture of the view at `camera` and `ratio`, with every marker of
  // the list in it; none when there is nothing to show (a view without
  // size, no markers).
  const ViewPicture* viewPicture(const Camera& camera, qreal ratio);
  // Stamps the markers of indices `first` to `last` onto `view`, under
  // those in it when `below`.
  void stamp(ViewPicture& view, const Camera& camera, std::size_t first, std::size_t last, bool below);
  // Drops the markers' pictures away from the view once there are many.
  void trimPictures(const Camera& camera);

  QColor _colour;
  std::shared_ptr<Sprites> _sprites;
  std::vector<Shown> _shown;
  std::array<ViewPicture, kViewPictures> _views;
};

}  // namespace forestry_map
