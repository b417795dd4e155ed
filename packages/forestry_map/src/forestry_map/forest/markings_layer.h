#pragma once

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
// The layer keeps one picture of what it shows, for the camera and pixel
// ratio it was drawn at: a frame at the same camera and ratio draws that
// picture alone, markings appended to the list are stamped onto it, and any
// other change of the list, the camera or the ratio draws it anew.
class MarkingsLayer : public MarkerLayer {
  Q_OBJECT
 public:
  static constexpr QSizeF kMarkerSize{60, 30};

  explicit MarkingsLayer(std::vector<shared_kernel::Marking> markings = {},
                         QColor colour = QColor::fromRgba(forest_palette::kMarkingGrey), QObject* parent = nullptr);
  ~MarkingsLayer() override;

  // Takes a copy of the list. A list that starts with the one shown (a
  // marking printed) keeps the picture of the view and adds the new ones.
  void setMarkings(std::vector<shared_kernel::Marking> markings);
  const std::vector<shared_kernel::Marking>& markings() const { return _markings; }

  // The text shown in a marking's marker.
  static QString tagText(const shared_kernel::Marking& marking);

  std::optional<Qt::CursorShape> cursor(const QPointF& position, const Camera& camera) const override;
  void paint(QPainter& painter, const Camera& camera) override;

  // The marker pictures kept: those of the markers in view or near it, up
  // to a bound however many markings there are.
  std::size_t picturesKept() const;
  // Their size in bytes (the picture of the whole view, one image of the
  // view's size, comes on top).
  std::size_t pictureBytesKept() const;
  static constexpr std::size_t kMostPicturesKept = 1024;

  // Markers stamped so far (a marker and its text are one stamp), into the
  // picture of the view.
  std::size_t markersStamped() const;

 private:
  // The markers' pictures, drawn when the list is set.
  struct Sprites;

  // What the layer shows at one camera and ratio, and how many markers of
  // the list (the first ones) are in it.
  struct ViewPicture {
    QImage image;
    std::optional<Camera> camera;  // none: to be drawn anew
    bool antialiased = true;
    std::size_t markers = 0;
  };

  void rebuild();
  // Brings the view's picture to `camera` at `ratio`; false when the view
  // has no size.
  bool updateView(const Camera& camera, qreal ratio);
  // Drops the markers' pictures away from the view once there are many.
  void trimPictures(const Camera& camera);

  std::vector<shared_kernel::Marking> _markings;
  QColor _colour;
  std::shared_ptr<Sprites> _sprites;
  ViewPicture _view;
};

}  // namespace forestry_map
