#pragma once

#include <vector>

#include "forestry_map/layer.h"
#include "forestry_map/forest/machine_track_layer.h"
#include "forestry_map/forest/plain_polyline_layer.h"
#include "forestry_map/forest/zoom_scale.h"
#include "forestry_map/primitives/polyline_layer.h"
#include "services/forwarding/load_track.h"

namespace ui {

// The forwarder's load tracks as thick yellow lines. Tracks of fewer than
// two points are left out. In lightweight mode the lines are painted by the
// plain polyline layer (one opaque stroke per colour and width, borders
// first, without anti-aliasing); otherwise by the standard polyline layer,
// but the live track of the active load (given apart, drawn last): it grows
// at every fix, so it is kept as a picture that takes the new pieces (a
// machine track layer) rather than drawn anew in every frame. The live
// track is given as the shared points of the load's track: a view that
// extends the one before hands the layer its new points alone, so the work
// of a fix does not grow with the track.
class ForwarderTrackLayer : public forestry_map::Layer {
  Q_OBJECT
 public:
  using Track = std::vector<forestry_map::LatLng>;

  static constexpr QRgb kColour = 0xFFFFEB3B;
  static constexpr double kWidth = 7;
  static constexpr QRgb kBorderColour = 0xDE000000;  // black at 87 %
  static constexpr double kBorderWidth = 2;

  explicit ForwarderTrackLayer(std::vector<Track> tracks = {}, QObject* parent = nullptr);

  // The line of one track: yellow, 7 pixels wide, with a 2-pixel border of
  // black at 87 %, at close zoom; further out thinner (zoomScaledSize: the
  // line never below 1 pixel, the border never below half a pixel).
  static forestry_map::Polyline line(const Track& points, double zoom = forestry_map::kFullSizeZoom);

  void setTracks(std::vector<Track> tracks);
  // The stored tracks and, after them, the live track.
  void setTracks(std::vector<Track> stored, const services::TrackPoints& live);
  // The live track alone.
  void setLive(const services::TrackPoints& live);
  // The lines drawn, in the tracks' order (made when asked).
  const std::vector<forestry_map::Polyline>& lines() const;
  // Whether the next paint goes through the plain polyline layer.
  bool paintsPlainly() const;
  const forestry_map::PlainPolylineLayer& plainLayer() const;

  void paint(QPainter& painter, const forestry_map::Camera& camera) override;
  void cameraChanged(const forestry_map::Camera& camera) override;

 private:
  // The lines of the stored tracks at the zoom step drawn.
  void rebuildStored();

  // Whether there is a line to draw.
  bool hasLines() const;

  std::vector<Track> _stored;
  double _zoomStep = forestry_map::kFullSizeZoom;
  forestry_map::PolylineLayer _standard;
  // Made from the layers when asked after they changed.
  mutable std::vector<forestry_map::Polyline> _lines;
  mutable bool _linesStale = false;
  mutable forestry_map::PlainPolylineLayer _plain;
  mutable bool _plainStale = false;
  // Whether the plain layer's last line is the live track's.
  mutable bool _plainHasLive = false;
  // The live track's points as last given, and its line (none under two
  // points).
  services::TrackPoints _liveView;
  forestry_map::MachineTrackLayer _live;
};

}  // namespace ui
