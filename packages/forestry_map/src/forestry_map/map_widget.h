#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

#include <QColor>
#include <QImage>
#include <QMargins>
#include <QPointer>
#include <QRegion>
#include <QWidget>

#include "forestry_map/camera.h"
#include "forestry_map/camera_controller.h"
#include "forestry_map/layer.h"
#include "forestry_map/picture_memory.h"
#include "foundation/clock.h"
#include "foundation/timer.h"

namespace forestry_map {

class MapGestureHandler;
class TrackpadZoom;

// Which gestures move the map.
struct MapGestures {
  bool drag = true;
  bool fling = true;
  bool pinchMove = true;
  bool pinchZoom = true;
  bool doubleTapZoom = true;
  bool doubleTapDragZoom = true;
  bool wheelZoom = true;
  bool trackpadZoom = true;
  bool rotate = false;
  // How long a double-tap zoom animates; zero jumps.
  std::chrono::milliseconds doubleTapZoomDuration{200};

  // With animations: everything but rotation, a double tap zooming over
  // 200 ms. Without: no fling, and a double tap jumps.
  static MapGestures animated(bool animate);

  friend bool operator==(const MapGestures&, const MapGestures&) = default;
};

// A map view drawn with QPainter on the raster engine: a background, its
// layers bottom to top and controls (child widgets) in its corners. It owns
// its camera controller, which follows the widget's size and moves with
// gestures: drag and fling, pinch, double tap and double-tap drag, wheel and
// trackpad zoom, and rotation where allowed.
class MapWidget : public QWidget {
  Q_OBJECT
 public:
  MapWidget(foundation::Clock& clock, foundation::TimerFactory& timers, const Camera& initial = Camera(),
            QWidget* parent = nullptr);
  ~MapWidget() override;

  CameraController& controller() { return *_controller; }
  const Camera& camera() const { return _controller->camera(); }
  foundation::Clock& clock() const { return _clock; }
  foundation::TimerFactory& timers() const { return _timers; }

  void setGestures(const MapGestures& gestures);
  const MapGestures& gestures() const { return _gestures; }

  // Painted under the layers (where no tile is yet).
  void setBackground(const QColor& colour);
  QColor background() const { return _background; }

  // Layers, bottom to top. The widget owns them.
  Layer* addLayer(std::unique_ptr<Layer> layer);
  Layer* insertLayer(int index, std::unique_ptr<Layer> layer);
  template <typename L>
  L* add(std::unique_ptr<L> layer) {
    L* raw = layer.get();
    addLayer(std::move(layer));
    return raw;
  }
  // Hands a layer back to the caller (none when it is not here).
  std::unique_ptr<Layer> takeLayer(Layer* layer);
  void removeLayer(Layer* layer);
  void clearLayers();
  std::vector<Layer*> layers() const;

  // A control over the map, kept in a corner (`corner`: one horizontal and
  // one vertical Qt alignment flag) `margins` away from the edges. The widget
  // becomes the control's parent.
  void addControl(QWidget* control, Qt::Alignment corner, const QMargins& margins = {});
  void removeControl(QWidget* control);
  // Puts every control in its corner for the map's present size (done on
  // each resize; a host that looks at where its controls lie while the map
  // is being resized calls it first).
  void placeControls();

  // The layer answering for a screen point (top first), if any.
  Layer* layerAt(const QPointF& position) const;

  // The trackpad state machine fed from this widget's events.
  TrackpadZoom& trackpadZoom() { return *_trackpad; }

  // How many frames the layers were painted for, and how many frames on the
  // screen reused the last one (nothing changed since: the widget was only
  // moved, uncovered or repainted with its parent).
  int framesPainted() const { return _framesPainted; }
  int framesReused() const { return _framesReused; }

 signals:
  // A primary tap that no layer took.
  void tapped(const forestry_map::LatLng& point);
  // A secondary tap (right click) that no layer took, with the pointer's
  // global position for a popup menu.
  void secondaryTapped(const forestry_map::LatLng& point, const QPoint& globalPosition);
  void longPressed(const forestry_map::LatLng& point);

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  friend class MapGestureHandler;
  struct Control {
    QPointer<QWidget> widget;  // a deleted control is skipped
    Qt::Alignment corner;
    QMargins margins;
  };

  // A run of layers [from, to) that did not change, kept as a picture: the
  // lowest run with the background (opaque), the others transparent. A run
  // that drew nothing keeps no picture.
  struct KeptRun {
    std::size_t from = 0;
    std::size_t to = 0;
    QImage picture;
  };

  // Something drawn changed for every layer (the camera, the size, the
  // background): the next frame paints all layers again.
  void frameChanged();
  // Layers came or went: which ones change is learnt anew.
  void layersChanged();
  // Only `layer` asked to paint again: the others may come from the kept
  // pictures of them; only the area it names changes on the screen when it
  // is painted at every frame already.
  void layerChanged(Layer* layer);
  void onCameraChanged(const Camera& camera);
  // The background and the visible layers, bottom to top, with what stands
  // on top of them.
  void paintLayers(QPainter& painter);
  // What of the visible layers stands on top of all of them, inside `area`
  // (empty: all of the view).
  void paintOnTop(QPainter& painter, const QRegion& area = {});
  // The visible layers [from, to), bottom to top (the background with the first).
  void paintLayers(QPainter& painter, std::size_t from, std::size_t to);
  // Paints `_frame` for the screen: the live layers painted, the others laid
  // from their kept pictures where those still hold (only inside `_changedArea`
  // when the whole view need not change), what stands on top over them.
  void paintFrame(const QSize& pixels, qreal ratio);
  // Paints every layer into `_frame`, keeping each run of layers between the
  // live ones as a picture for the frames that follow.
  void keepRuns(const QSize& pixels, qreal ratio);
  // Lays `_frame` from the kept pictures and the live layers, inside `area`
  // (empty: all of it).
  void layRuns(const QRegion& area);
  void updateHover(const std::optional<QPointF>& position);
  MapPointerEvent pointerEvent(const QPointF& position, Qt::MouseButton button,
                               Qt::KeyboardModifiers modifiers) const;
  // Offers a tap to the layers top to bottom, then to the map.
  void deliverTap(const QPointF& position, Qt::MouseButton button, Qt::KeyboardModifiers modifiers,
                  const QPoint& globalPosition);

  foundation::Clock& _clock;
  foundation::TimerFactory& _timers;
  std::unique_ptr<CameraController> _controller;
  MapGestures _gestures;
  QColor _background{0xe8, 0xe4, 0xd8};
  std::vector<std::unique_ptr<Layer>> _layers;
  std::vector<Control> _controls;
  std::unique_ptr<MapGestureHandler> _handler;
  std::unique_ptr<TrackpadZoom> _trackpad;
  // The memory of the frame and the runs' pictures, kept over resizes (the
  // frame and a few runs).
  PictureMemory _pictures{4};
  // The last frame painted for the screen, kept while nothing in it changes.
  QImage _frame;
  bool _frameCurrent = false;
  // Per layer: whether it asked to paint again since the last frame; and
  // whether anything drawn changed for all of them.
  std::vector<char> _changed;
  bool _allChanged = true;
  // Where the frame changes on the screen since the last one; empty with
  // `_wholeView` (a layer that did not say where, or a change for all).
  QRegion _changedArea;
  bool _wholeView = true;
  // Per layer: whether it is painted at every frame (the layers that changed
  // when the runs were last kept). The runs of the other layers between them
  // are kept as pictures while none of their layers, the camera or the size
  // changes: a fix that moves the load's track (low in the stack) and the
  // machine's marker (on top) paints those two and lays the pictures of the
  // layers under, between and over them. Each run that draws something
  // holds one full-view image beside the frame (on the object map card: the
  // layers under the track and the stems' run over it; the run over the
  // marker draws nothing).
  std::vector<char> _live;
  std::vector<KeptRun> _runs;
  bool _runsKept = false;
  QSize _runsPixels;
  qreal _runsRatio = 1;
  int _framesPainted = 0;
  int _framesReused = 0;
};

}  // namespace forestry_map
