/*
 * Checks which results the layer draws, how a drawn circle looks and which one a tap picks.
 * Results are placed by unprojecting screen pixels through a camera, and the same camera is then
 * handed to the layer, so expectations can be written in pixels.
 */
#include "ui/workspace/card/layers/unique_logs_distribution_layer.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

using forestry_map::Camera;
using forestry_map::LatLng;
using services::UniqueLogsForLocation;
using ui::workspace::UniqueLogsDistributionLayer;

namespace {

const LatLng kCentre{62.0, 17.0};

// The result lands on `screen` only when viewed through this same `camera`; another zoom moves it.
UniqueLogsForLocation resultAt(const Camera& camera, QPointF screen, double ratio) {
  UniqueLogsForLocation r;
  r.location = camera.unproject(screen);
  r.ratio = ratio;
  return r;
}

Camera cameraAt(double zoom) { return Camera(kCentre, zoom, 0, QSizeF(400, 300)); }

}  // namespace

TEST(UniqueLogsDistributionLayer, DrawsRatiosAboveTheThresholdInsideTheViewFromZoom18) {
  const Camera camera = cameraAt(18);
  UniqueLogsDistributionLayer layer(nullptr);
  layer.setResults({resultAt(camera, {100, 100}, 0.6), resultAt(camera, {200, 100}, 0.5),
                    resultAt(camera, {300, 100}, 0.0), resultAt(camera, {900, 100}, 0.9),
                    resultAt(camera, {0, 0}, 0.8)},
                   0.5);
  // 0.5 is not above the threshold, 0 never is; the point at (900, 100) is
  // outside; the corner (0, 0) is on the edge and counts.
  const auto drawn = layer.drawn(camera);
  ASSERT_EQ(drawn.size(), 2u);
  EXPECT_DOUBLE_EQ(drawn[0]->ratio, 0.6);
  EXPECT_DOUBLE_EQ(drawn[1]->ratio, 0.8);
  EXPECT_TRUE(layer.drawn(cameraAt(17.9)).empty());

  layer.setResults({resultAt(camera, {100, 100}, 0.1)}, 0.0);
  EXPECT_EQ(layer.drawn(camera).size(), 1u);

  // A green disc with a white rim, nothing beside it.
  QImage image(400, 300, QImage::Format_ARGB32_Premultiplied);
  // A new QImage holds undefined pixels, so the alpha probe beside the disc needs this fill.
  image.fill(Qt::transparent);
  {
    QPainter painter(&image);
    layer.paint(painter, camera);
  }
  // Probes run left from the centre at x = 100: 7 px is in the disc, 10 px on the rim, 13 px past
  // it.
  const QColor inside = image.pixelColor(100 - 7, 100);
  EXPECT_GT(inside.green(), inside.red() + 40) << "green disc";
  const QColor rim = image.pixelColor(100 - 10, 100);
  EXPECT_GT(rim.alpha(), 0);
  EXPECT_EQ(image.pixelColor(100 - 13, 100).alpha(), 0);
}

TEST(UniqueLogsDistributionLayer, ATapSelectsTheCircleDrawnLastAndABesideTapNothing) {
  const Camera camera = cameraAt(19);
  std::vector<double> selected;
  UniqueLogsDistributionLayer layer([&](const UniqueLogsForLocation& r) { selected.push_back(r.ratio); });
  layer.setResults({resultAt(camera, {100, 100}, 0.6), resultAt(camera, {108, 100}, 0.7)}, 0.5);

  // The tap is 4 px from both centres, 100 and 108, so only drawing order can decide.
  forestry_map::MapPointerEvent tap;
  tap.position = {104, 100};
  tap.point = camera.unproject(tap.position);
  EXPECT_TRUE(layer.tap(tap, camera));
  // `tap.point` keeps the first tap's place; only the screen position moves away.
  tap.position = {100, 130};
  EXPECT_FALSE(layer.tap(tap, camera));
  EXPECT_FALSE(layer.hitTest({100, 130}, camera));
  // 9 px from the first centre but 17 px from the second.
  EXPECT_TRUE(layer.hitTest({91, 100}, camera));
  EXPECT_EQ(selected, (std::vector<double>{0.7}));
}
