#pragma once

#include <optional>
#include <vector>

#include <QColor>
#include <QFont>
#include <QHash>
#include <QRectF>
#include <QString>

#include "forestry_map/forest/layer_group.h"

namespace forestry_map {

class CircleLayer;
class MarkerLayer;

// The machine's position with distance rings. Bottom to top:
// - the centre: a white disc of radius 10 with a blue disc of radius 8 on it;
// - four rings around the position: the accuracy radius and the reference
//   distance (20 m) in blue, 5 m and 10 m in grey. Without the plain flag
//   they are circles in ground metres (the accuracy and reference circles
//   filled faintly blue, the reference circle with a blue border, the 5 m and
//   10 m circles with a grey border only); with it, four 2 px outlines
//   without fill or anti-aliasing whose screen radii are the distance to
//   each ring's east point, redrawn every frame;
// - a label at each ring's east point (the point its distance east of the
//   position on the WGS84 ellipsoid): a box of 30 x 15 ending at the point,
//   with the distance in grey bold text of size 10 ("4m", "20m", "5m",
//   "10m", the accuracy rounded to whole metres). A label whose text would
//   come within 2 pixels of the centre disc, or of a label shown before it,
//   is left out at that zoom, so that the labels never cover the machine
//   nor each other (labelPlaces).
// Nothing without a position; no accuracy ring or label when the accuracy is
// not a positive number.
class LocationMarker : public LayerGroup {
  Q_OBJECT
 public:
  static constexpr int kDefaultReferenceDistance = 20;

  // One ring in drawing order.
  struct Ring {
    enum class Kind { accuracy, reference, distance };
    Kind kind = Kind::distance;
    double metres = 0;
    QString label;
    QColor colour;

    friend bool operator==(const Ring&, const Ring&) = default;
  };

  // One ring's label: the ring's east point and its text.
  struct LabelSpot {
    LatLng east;
    QString text;
  };

  explicit LocationMarker(std::optional<LatLng> position = std::nullopt, double accuracyMetres = 0,
                          int referenceDistance = kDefaultReferenceDistance, bool plain = false,
                          QObject* parent = nullptr);

  // The position and the accuracy radius in metres (the fix's HDOP on the
  // object map card); none hides the marker.
  void setPosition(std::optional<LatLng> position, double accuracyMetres);
  void setReferenceDistance(int metres);
  void setPlain(bool plain);

  const std::optional<LatLng>& position() const { return _position; }
  double accuracyMetres() const { return _accuracy; }
  int referenceDistance() const { return _reference; }
  bool plain() const { return _plain; }

  // The rings: accuracy (only when it is a positive number), reference
  // distance, 5 m, 10 m.
  std::vector<Ring> rings() const;

  // The point `metres` east of `from` (bearing 90 degrees) on the WGS84
  // ellipsoid, by the geodesic direct problem.
  static LatLng eastPoint(const LatLng& from, double metres);
  // The screen distance from `from` to its east point `metres` away.
  static double screenRadius(const LatLng& from, double metres, const Camera& camera);

  // Radius of the centre disc, and the room a label keeps from it and from
  // another label, in pixels.
  static constexpr double kCentreRadius = 10;
  static constexpr double kLabelClearance = 2;
  // Where each ring's label text lies on the screen for `camera`, in ring
  // order; none for a label left out there.
  std::vector<std::optional<QRectF>> labelPlaces(const Camera& camera) const;

  // A move asks the map to paint only the marker's old and new place on the
  // screen of the last frame; the parts stay, with the pictures they keep,
  // and only take the new place.
  void paint(QPainter& painter, const Camera& camera) override;

  // The labels' text widths in their font, each text measured once: the
  // same few texts come again at every move, and a label is placed at each
  // move and each frame.
  class LabelWidths {
   public:
    double of(const QString& text);

   private:
    static constexpr qsizetype kMost = 64;
    QFont _font;
    QHash<QString, double> _widths;
  };

 private:
  // Makes the parts anew (a position that comes or goes, the plain flag).
  void rebuild();
  // Gives the parts the position and rings of now.
  void place();
  void paintPlainRings(QPainter& painter, const Camera& camera) const;
  void paintLabels(QPainter& painter, const Camera& camera) const;
  // What the marker covers on the screen for `camera` (null without a
  // position).
  QRectF screenBox(const Camera& camera) const;

  std::optional<LatLng> _position;
  std::optional<Camera> _painted;  // the camera of the last frame
  double _accuracy = 0;
  int _reference = kDefaultReferenceDistance;
  bool _plain = false;
  // The rings and labels of the position, as the parts draw them.
  std::vector<Ring> _rings;
  std::vector<LabelSpot> _spots;
  // The parts that hold the position (none without one): the centre, and
  // the rings as circles (plain, they are outlines drawn each frame).
  MarkerLayer* _centre = nullptr;
  CircleLayer* _circles = nullptr;
  mutable LabelWidths _labelWidths;
};

}  // namespace forestry_map
