#pragma once

// A paint device that draws nothing and records every draw call a painter
// hands its engine, with the pen and render hints in force, so tests can
// count draw calls and check how they were stroked.
#include <string>
#include <vector>

#include <QImage>
#include <QLineF>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainterPath>
#include <QPen>
#include <QRectF>

namespace forest_testing {

struct DrawCall {
  std::string kind;  // "path", "lines", "polygon", "ellipse", "rects", "image", "pixmap", "text", "points"
  QPen pen;
  QPainter::RenderHints hints;
  int count = 0;   // lines, points or rectangles in the call
  QRectF target;   // images and pixmaps: where they go (device pixels)
  QSize imageSize; // images and pixmaps: their size in pixels
  qint64 cacheKey = 0; // images and pixmaps: which picture (a picture drawn anew has a new key)
};

class CountingPaintEngine : public QPaintEngine {
 public:
  CountingPaintEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}

  bool begin(QPaintDevice*) override { return true; }
  bool end() override { return true; }
  Type type() const override { return QPaintEngine::User; }
  void updateState(const QPaintEngineState& state) override {
    if (state.state() & QPaintEngine::DirtyPen) _pen = state.pen();
    if (state.state() & QPaintEngine::DirtyHints) _hints = state.renderHints();
  }

  void drawPath(const QPainterPath&) override { record("path"); }
  void drawLines(const QLineF*, int count) override { record("lines", count); }
  void drawLines(const QLine*, int count) override { record("lines", count); }
  void drawPolygon(const QPointF*, int count, PolygonDrawMode) override { record("polygon", count); }
  void drawPolygon(const QPoint*, int count, PolygonDrawMode) override { record("polygon", count); }
  void drawEllipse(const QRectF&) override { record("ellipse"); }
  void drawEllipse(const QRect&) override { record("ellipse"); }
  void drawRects(const QRectF*, int count) override { record("rects", count); }
  void drawRects(const QRect*, int count) override { record("rects", count); }
  void drawPoints(const QPointF*, int count) override { record("points", count); }
  void drawPoints(const QPoint*, int count) override { record("points", count); }
  void drawTextItem(const QPointF&, const QTextItem&) override { record("text"); }
  void drawPixmap(const QRectF& r, const QPixmap& pm, const QRectF&) override {
    record("pixmap", 1, r, pm.size(), pm.cacheKey());
  }
  void drawImage(const QRectF& r, const QImage& image, const QRectF&, Qt::ImageConversionFlags) override {
    record("image", 1, r, image.size(), image.cacheKey());
  }
  void drawTiledPixmap(const QRectF& r, const QPixmap& pm, const QPointF&) override {
    record("pixmap", 1, r, pm.size(), pm.cacheKey());
  }

  std::vector<DrawCall> calls;

 private:
  void record(const char* kind, int count = 1, QRectF target = {}, QSize size = {}, qint64 cacheKey = 0) {
    calls.push_back({kind, _pen, _hints, count, target, size, cacheKey});
  }
  QPen _pen;
  QPainter::RenderHints _hints;
};

class CountingPaintDevice : public QPaintDevice {
 public:
  explicit CountingPaintDevice(QSize size) : _size(size) {}
  QPaintEngine* paintEngine() const override { return &_engine; }
  const std::vector<DrawCall>& calls() const { return _engine.calls; }
  void clear() { _engine.calls.clear(); }

 protected:
  int metric(PaintDeviceMetric metric) const override {
    switch (metric) {
      case PdmWidth: return _size.width();
      case PdmHeight: return _size.height();
      case PdmWidthMM: return _size.width() * 254 / 960;
      case PdmHeightMM: return _size.height() * 254 / 960;
      case PdmNumColors: return 0x7fffffff;
      case PdmDepth: return 32;
      case PdmDpiX:
      case PdmDpiY:
      case PdmPhysicalDpiX:
      case PdmPhysicalDpiY: return 96;
      case PdmDevicePixelRatio: return 1;
      case PdmDevicePixelRatioScaled: return static_cast<int>(devicePixelRatioFScale());
      default: return 0;
    }
  }

 private:
  QSize _size;
  mutable CountingPaintEngine _engine;
};

}  // namespace forest_testing
