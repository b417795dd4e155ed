#pragma once

#include <vector>

#include <QPointF>

#include "forestry_map/layer.h"
#include "gps/position_holders.h"

namespace ui {

// The GPS track on the current-position map: one red line, 2 px wide,
// through every position of the track log in order. It reads the log's
// append-only points where they are; only the projected coordinates of
// points it has not seen yet are worked out, so a new position costs one
// point however long the track is.
class TrackLogLayer : public forestry_map::Layer {
  Q_OBJECT

 public:
  static constexpr QRgb kColour = 0xffff0000;
  static constexpr double kWidth = 2;

  explicit TrackLogLayer(const gps::TrackLogCubit& track, QObject* parent = nullptr);

  // How many positions the last paint drew through.
  std::size_t drawn() const { return _drawn; }

  void paint(QPainter& painter, const forestry_map::Camera& camera) override;

 private:
  const gps::TrackLogCubit& _track;
  // The positions in world pixels at zoom 0, as far as seen.
  std::vector<QPointF> _world;
  std::size_t _drawn = 0;
};

}  // namespace ui
