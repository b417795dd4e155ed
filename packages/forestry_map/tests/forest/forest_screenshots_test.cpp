// Every forest layer on one 1045 x 640 map, in the regular (anti-aliased)
// and the plain drawing: each layer leaves its colour on the picture. With
// BRANNOC_PAGE_SHOTS=/tmp/shots the pictures are written there to look at.
#include <cmath>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <QDir>
#include <QImage>
#include <gtest/gtest.h>

#include "forestry_map/forest/harvest_objects_layer.h"
#include "forestry_map/forest/location_marker.h"
#include "forestry_map/forest/machine_to_stem_layer.h"
#include "forestry_map/forest/machine_track_layer.h"
#include "forestry_map/forest/markings_layer.h"
#include "forestry_map/forest/stem_layer.h"
#include "forestry_map/map_widget.h"
#include "forestry_map/primitives/painter_layer.h"
#include "testing/manual_clock.h"

using namespace forestry_map;

namespace {

const LatLng kCentre{62.3908, 17.3069};

// A drive through the view, west to east in loose curves, with the machine
// stopping to fell a few stems at each stop.
struct Scene {
  std::vector<LatLng> track;
  std::vector<LatLng> stems;
  std::vector<MachineStemPair> pairs;
  std::vector<shared_kernel::Marking> markings;
  std::vector<shared_kernel::HarvestObjectInfo> objects;
};

Scene scene(const Camera& camera) {
  Scene s;
  std::mt19937 random(3);
  std::normal_distribution<double> spread(0, 18);
  for (int i = 0; i <= 300; ++i) {
    const double x = 60 + i * 3.0;
    const double y = 330 + 110 * std::sin(i / 40.0) + 25 * std::sin(i / 9.0);
    s.track.push_back(camera.unproject({x, y}));
    if (i % 25 == 0) {
      for (int k = 0; k < 12; ++k) {
        const LatLng stem = camera.unproject({x + spread(random), y + spread(random) - 25});
        s.stems.push_back(stem);
        if (k < 3) s.pairs.push_back({s.track.back(), stem});
      }
    }
    if (i % 60 == 30) {
      shared_kernel::Marking m;
      m.markingRow2 = "a" + std::to_string(10 + i / 60);
      m.location = camera.unproject({x + 20, y + 30});
      s.markings.push_back(m);
    }
  }
  const char* names[] = {"Norrskogen", "Sörbyn", "Älvdalen"};
  for (int i = 0; i < 3; ++i) {
    shared_kernel::HarvestObjectInfo o;
    o.harvestObject.id.id = 100 + i;
    o.harvestObject.objectName = names[i];
    o.harvestObject.contractNumber = "KN-2026-" + std::to_string(40 + i);
    o.harvestObject.objectUserId = "U" + std::to_string(7 + i);
    o.location = camera.unproject({180.0 + i * 300, 120.0 + (i % 2) * 60});
    s.objects.push_back(o);
  }
  return s;
}

}  // namespace

TEST(ForestScreenshots, EveryLayerShowsInBothDrawings) {
  testing_support::ManualClock clock;
  for (const bool plain : {false, true}) {
    SCOPED_TRACE(plain ? "plain" : "anti-aliased");
    MapWidget map(clock, clock, Camera(kCentre, 17));
    map.resize(1045, 640);
    map.show();
    const Camera camera = map.camera();
    const Scene s = scene(camera);
    // A ground of meadow and forest patches in place of tiles.
    map.add(std::make_unique<PainterLayer>([](QPainter& painter, const Camera& c) {
      painter.fillRect(QRectF(QPointF(0, 0), c.viewSize()), QColor(0xdc, 0xe8, 0xc8));
      painter.setPen(Qt::NoPen);
      painter.setBrush(QColor(0xb5, 0xd2, 0x9c));
      painter.drawEllipse(QPointF(300, 420), 260, 150);
      painter.drawEllipse(QPointF(820, 200), 200, 160);
    }));
    map.add(std::make_unique<MachineTrackLayer>(s.track, MachineTrackStyle::objectMapCard(plain)));
    map.add(std::make_unique<MachineToStemLayer>(s.pairs, plain));
    auto* stems = map.add(std::make_unique<StemLayer>(s.stems));
    stems->setAntialiased(!plain);
    map.add(std::make_unique<MarkingsLayer>(s.markings));
    map.add(std::make_unique<HarvestObjectsLayer>(s.objects));
    map.add(std::make_unique<LocationMarker>(s.track[150], 3.6, 20, plain));

    const QImage image = map.grab().toImage();
    std::set<QRgb> colours;
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) colours.insert(image.pixel(x, y));
    }
    for (const QRgb expected : {0xFF00E5FFu,    // the card's track
                                0xFF000000u,    // its border
                                0xFFB22B2Bu,    // stems
                                0xFF292929u,    // markings
                                0xFFF44336u,    // pins
                                0xFF2196F3u}) {  // the machine
      EXPECT_TRUE(colours.count(expected)) << std::hex << expected;
    }
    // The plain machine-to-stem lines lose their translucency.
    if (plain) {
      EXPECT_TRUE(colours.count(0xFF838383u));
    }

    const QString shots = qEnvironmentVariable("BRANNOC_PAGE_SHOTS");
    if (!shots.isEmpty()) {
      QDir().mkpath(shots);
      image.save(QDir(shots).filePath(plain ? "forest_layers_plain.png" : "forest_layers.png"));
    }
  }
}
