// The in-view test and the two layers that draw only what is near the view.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <QImage>
#include <QPainter>

#include "foundation/preferences.h"
#include "services/preferences/lightweight_mode.h"
#include "ui/workspace/card/layers/in_view_layers.h"

namespace {

using forestry_map::Camera;
using forestry_map::LatLng;
using forestry_map::MachineStemPair;
using ui::workspace::MachineToStemInViewLayer;
using ui::workspace::StemsInViewLayer;

// Checks which points count as near the view, first on the bounds themselves and then through two
// layers that filter their points before painting. The tests share this camera, or build one like
// it at another zoom, and compare both the filtered lists and the pixels of an 800 by 600 image.
// The camera's centre therefore falls on pixel (400, 300).
const Camera kCamera({61.0, 15.0}, 16, 0, QSizeF(800, 600));
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(InViewTest, TheVisibleBoundsEnlargedByATenthOnEachSide) {
  const auto b = kCamera.visibleBounds();
  // The margin is a tenth of the visible span: a span of 0.01 degrees gets 0.001 more on each
  // side.
  const double north = b.north + (b.north - b.south) * 0.1;
  const double south = b.south - (b.north - b.south) * 0.1;
  const double east = b.east + (b.east - b.west) * 0.1;
  const double west = b.west - (b.east - b.west) * 0.1;
  const auto inView = ui::workspace::inViewOf(kCamera);
  EXPECT_TRUE(inView(north, 15.0)) << "on the enlarged north edge";
  EXPECT_TRUE(inView(south, west));
  EXPECT_TRUE(inView(61.0, east));
  // nextafter() gives the closest double beyond the edge, so together with the checks above it
  // pins the edge itself as inside.
  EXPECT_FALSE(inView(std::nextafter(north, 90.0), 15.0));
  EXPECT_FALSE(inView(61.0, std::nextafter(west, -180.0)));
  // Comparisons with NaN are false, so a test that only looks for values beyond an edge would let
  // it through.
  EXPECT_FALSE(inView(kNaN, 15.0)) << "a latitude that is not a number";
  EXPECT_FALSE(inView(61.0, kNaN));
}

TEST(InViewLayers, StemsOutsideTheEnlargedViewAreNotDrawn) {
  const auto b = kCamera.visibleBounds();
  // A whole span past the north edge, well outside the added tenth.
  const double far = b.north + (b.north - b.south);
  StemsInViewLayer layer({{61.0, 15.0}, {far, 15.0}, {61.0001, 15.0001}});
  EXPECT_EQ(layer.inView(kCamera).size(), 2u);

  QImage image(800, 600, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  QPainter painter(&image);
  layer.paint(painter, kCamera);
  painter.end();
  EXPECT_EQ(layer.drawn().stems(), (std::vector<LatLng>{{61.0, 15.0}, {61.0001, 15.0001}}))
      << "only what is near the view reaches the stem layer";
  EXPECT_EQ(image.pixelColor(400, 300), QColor::fromRgba(0xFFB22B2B)) << "the dot at the centre";
}

TEST(InViewLayers, MachineToStemLinesOnlyFromZoom18) {
  const LatLng machine{61.0, 15.0};
  const LatLng stem{61.00005, 15.0001};
  const LatLng farAway{62.0, 16.0};
  // The first pair is in view, the second is wholly outside, and the third has only its stem end
  // in view, so two of three remain.
  MachineToStemInViewLayer layer({{machine, stem}, {farAway, {62.00005, 16.0001}}, {farAway, machine}});
  auto at = [](double zoom) { return Camera({61.0, 15.0}, zoom, 0, QSizeF(800, 600)); };

  EXPECT_TRUE(layer.inView(at(17.99)).empty());
  EXPECT_EQ(layer.inView(at(18)).size(), 2u) << "either end in view keeps the pair";

  for (bool lightweight : {false, true}) {
    foundation::MemoryPreferences prefs;
    services::LightweightMode::set(lightweight, prefs);
    for (double zoom : {17.99, 18.0}) {
      QImage image(800, 600, QImage::Format_ARGB32_Premultiplied);
      image.fill(Qt::white);
      QPainter painter(&image);
      layer.paint(painter, at(zoom));
      painter.end();
      // A pixel on the line between the two ends.
      const QPointF mid = (at(zoom).project(machine) + at(zoom).project(stem)) / 2;
      const bool drawn = image.pixelColor(mid.toPoint()) != QColor(Qt::white);
      EXPECT_EQ(drawn, zoom >= 18) << "zoom " << zoom << " lightweight " << lightweight;
      if (drawn && lightweight) {
        EXPECT_EQ(image.pixelColor(mid.toPoint()), QColor(0x83, 0x83, 0x83)) << "plain: opaque track colour";
      }
    }
    // paint() is not given the preferences, so the mode reaches it through shared state and has to
    // be switched off again for later tests.
    services::LightweightMode::set(false, prefs);
  }
}

}  // namespace
