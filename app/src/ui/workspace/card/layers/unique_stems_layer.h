#pragma once

#include <functional>
#include <optional>
#include <vector>

#include <QColor>
#include <QFont>
#include <QImage>
#include <QString>

#include "forestry_map/layer.h"
#include "services/unique_logs/unique_logs_bloc.h"
#include "shared_kernel/geo.h"

namespace ui::workspace {

// One unique log as the map shows it.
struct UniqueStem {
  services::UniqueLog log;
  // Where the log lies on the map (normally `log.position`).
  shared_kernel::LatLng position;
  // Its findability colour.
  QColor colour;
  // The centre of its estimated pile, or none.
  std::optional<shared_kernel::LatLng> pile;
  // True when the estimated-piles layer already shows this log's number on
  // its pile: the layer then draws no numbered marker of its own.
  bool pileShowsNumber = false;

  friend bool operator==(const UniqueStem&, const UniqueStem&) = default;
};

// Where the first four unique logs are, seen from the finder's location:
// from the location a line to each log's pile (or to the log when it has no
// pile), a dotted line on from the pile to the log, a red circle at the
// location, a small circle at each log lying in a pile, and a numbered
// marker (1 to 4) at each pile (or log) whose number the piles layer does
// not show already. Lines lie under circles, circles under markers. Nothing
// is drawn without a location or without a unique log.
class UniqueStemsLayer : public forestry_map::Layer {
  Q_OBJECT

 public:
  static constexpr int kShown = 4;
  static constexpr double kLineWidth = 2;
  static constexpr double kLineEdge = 3;  // on each side of the line
  static constexpr double kDottedWidth = 1.5;
  static constexpr double kDottedOpacity = 0.7;
  static constexpr double kLocationRadius = 8;
  static constexpr double kLocationEdge = 4;
  static constexpr double kLogRadius = 3;
  static constexpr double kMarkerDiameter = 10;
  static constexpr double kMarkerEdge = 2;
  static constexpr QRgb kLineColour = 0xFF333333;
  static constexpr QRgb kMarkerColour = 0xFF333333;

  explicit UniqueStemsLayer(QObject* parent = nullptr);

  // The layer's input from the finder's unique logs in list order: each at
  // its position in its findability colour; for the first four, the pile
  // from `pileOf` (none when not given) and the flag from
  // `pileShowsNumber(log, index)` (false when not given).
  using PileLookup = std::function<std::optional<shared_kernel::LatLng>(const services::UniqueLog&)>;
  using NumberShown = std::function<bool(const services::UniqueLog&, int index)>;
  static std::vector<UniqueStem> stemsOf(const std::vector<services::UniqueLog>& logs, const PileLookup& pileOf,
                                         const NumberShown& pileShowsNumber = nullptr);

  // The finder's current location and its unique logs in list order; only
  // the first four are drawn.
  void setStems(std::optional<shared_kernel::LatLng> location, std::vector<UniqueStem> stems);
  const std::vector<UniqueStem>& stems() const { return _stems; }
  const std::optional<shared_kernel::LatLng>& location() const { return _location; }

  // The numbered markers drawn: for each, the index of its log (0 … 3) and
  // where it stands on the map.
  struct NumberMarker {
    int index = 0;
    shared_kernel::LatLng at;
  };
  std::vector<NumberMarker> markers() const;
  // "Length: 430", then "Butt: …", "Mid: …" and "Top: …" on new lines, a
  // missing diameter written as null.
  static QString markerToolTip(const services::UniqueLog& log);

  void paint(QPainter& painter, const forestry_map::Camera& camera) override;
  bool hitTest(const QPointF& position, const forestry_map::Camera& camera) const override;
  std::optional<QString> toolTip(const QPointF& position, const forestry_map::Camera& camera) const override;

 private:
  // Where the layer draws for `camera`: the box around the location, the
  // first four logs and their piles, with its widest pen and marker.
  QRectF screenBox(const forestry_map::Camera& camera) const;
  // The marker under a screen point, searched from the one drawn last.
  std::optional<NumberMarker> markerAt(const QPointF& position, const forestry_map::Camera& camera) const;

  std::optional<shared_kernel::LatLng> _location;
  std::vector<UniqueStem> _stems;
  // The camera of the last paint: a change repaints only where the layer
  // drew and now draws.
  std::optional<forestry_map::Camera> _painted;
  // The circles and numbered markers as pictures, drawn once per look and
  // pixel ratio and stamped on whole device pixels: a fix moves them, it
  // seldom changes them.
  enum StampKind { kLocation, kLogInPile, kNumbered };
  struct Stamp {
    int kind = kLocation;
    QRgb colour = 0;
    int number = 0;
    qreal ratio = 1;
    QFont font;
    QImage image;
  };
  const QImage& stampOf(int kind, const QColor& colour, int number, qreal ratio, const QFont& font);
  std::vector<Stamp> _stamps;
};

}  // namespace ui::workspace
