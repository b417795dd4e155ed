#pragma once

// A map layer that notes how often it was painted and the clip of its last
// paint: for tests that a change repaints only part of the map.

#include <QPainter>
#include <QRegion>

#include "forestry_map/camera.h"

template <typename Layer>
class ClipNoting : public Layer {
 public:
  using Layer::Layer;

  void paint(QPainter& painter, const forestry_map::Camera& camera) override {
    ++paints;
    clip = painter.hasClipping() ? painter.clipRegion() : QRegion();
    Layer::paint(painter, camera);
  }

  int paints = 0;
  QRegion clip;  // empty: the whole view
};
