/*
 * Turns a list of n harvest objects into one flat list of 2n markers: the labels at indices 0 to n
 * - 1, the pins at n to 2n - 1. The tap handler and itemAt both count on this layout to tell pins
 * from labels and to find the object of a pin. Each rebuild makes a new set of sprites that the
 * markers' draw functions share; its images are drawn at the first paint that needs them.
 */
#include "forestry_map/forest/harvest_objects_layer.h"

#include <cmath>
#include <memory>

#include <QPainter>

#include "forestry_map/forest/stroke_text.h"
#include "forestry_map/forest/svg_icon.h"

namespace forestry_map {

namespace {

// Where the label's text starts in its box.
const QPointF kLabelTextOffset(10, -10);

// Pictures drawn once and stamped for every marker: the pin in its colour
// and each label's stroke text, at the ratio of the device last painted on.
struct Sprites {
  QColor pinColour;
  qreal ratio = 0;
  QImage pin;
  std::vector<QString> labels;
  std::vector<QImage> labelImages;

  // An image holds pixels for one device ratio, so a new ratio drops the pin and all label images,
  // and each is drawn again when next asked for. The labels' texts stay.
  void ensureRatio(qreal r) {
    if (r == ratio) return;
    ratio = r;
    pin = {};
    for (QImage& image : labelImages) image = {};
  }
  const QImage& pinImage(qreal r) {
    ensureRatio(r);
    if (pin.isNull()) pin = tintedSvg(kLocationPinIcon, HarvestObjectsLayer::kPinSize, pinColour, r);
    return pin;
  }
  const QImage& label(std::size_t index, qreal r) {
    ensureRatio(r);
    QImage& image = labelImages[index];
    if (image.isNull()) {
      const QSizeF size = StrokeText::measure(labels[index]);
      // The size is in device pixels, rounded up so that no edge is cut: a text 100.2 wide at
      // ratio 1.5 takes 151 pixels. At least 1 x 1, as a QImage without size is null and cannot be
      // painted on.
      image = QImage(std::max(1, static_cast<int>(std::ceil(size.width() * r))),
                     std::max(1, static_cast<int>(std::ceil(size.height() * r))), QImage::Format_ARGB32_Premultiplied);
      image.setDevicePixelRatio(r);
      // A new QImage has undefined pixels, so it must be cleared before the text goes on.
      image.fill(Qt::transparent);
      QPainter painter(&image);
      StrokeText::paint(painter, QPointF(0, 0), labels[index]);
    }
    return image;
  }
};

}  // namespace

HarvestObjectsLayer::HarvestObjectsLayer(std::vector<shared_kernel::HarvestObjectInfo> objects, TapCallback onTap,
                                         QColor pinColour, QObject* parent)
    : MarkerLayer({}, parent), _objects(std::move(objects)), _onObjectTap(std::move(onTap)), _pinColour(pinColour) {
  setOnTap([this](std::size_t index, const MapPointerEvent& /*event*/) {
    const std::size_t n = _objects.size();
    // With 3 objects the pins are markers 3 to 5, so a tap on marker 4 gives object 1; a label's
    // index is turned away here.
    if (index < n || index >= 2 * n) return;
    // A copy: the callback may replace the list.
    const shared_kernel::HarvestObjectInfo object = _objects[index - n];
    if (_onObjectTap) _onObjectTap(object);
  });
  rebuild();
}

void HarvestObjectsLayer::setObjects(std::vector<shared_kernel::HarvestObjectInfo> objects) {
  _objects = std::move(objects);
  rebuild();
}

QString HarvestObjectsLayer::labelText(const shared_kernel::HarvestObject& object) {
  return QString::fromStdString(object.objectName) + QLatin1Char('\n') +
         QString::fromStdString(object.contractNumber) + QLatin1Char('\n') +
         QString::fromStdString(object.objectUserId);
}

void HarvestObjectsLayer::rebuild() {
  // The draw functions hold the sprites jointly, so these live as long as a marker that uses them.
  auto sprites = std::make_shared<Sprites>();
  sprites->pinColour = _pinColour;
  sprites->labels.reserve(_objects.size());
  for (const auto& object : _objects) sprites->labels.push_back(labelText(object.harvestObject));
  // Null images, one for each text, so that a marker's index fits both lists.
  sprites->labelImages.resize(_objects.size());

  std::vector<Marker> markers;
  markers.reserve(2 * _objects.size());
  for (std::size_t i = 0; i < _objects.size(); ++i) {
    Marker label;
    label.point = _objects[i].location;
    label.size = kLabelSize;
    label.anchor = {0, 0.5};
    label.draw = [sprites, i](QPainter& painter, const QRectF& box) {
      // For a point at (x, y) the box starts at (x, y - 25), so the text starts at (x + 10, y -
      // 35).
      painter.drawImage(box.topLeft() + kLabelTextOffset, sprites->label(i, paintRatio(painter)));
    };
    markers.push_back(std::move(label));
  }
  for (const auto& object : _objects) {
    Marker pin;
    pin.point = object.location;
    pin.size = kPinSize;
    pin.anchor = {0.5, 1};
    pin.draw = [sprites](QPainter& painter, const QRectF& box) {
      painter.drawImage(box.topLeft(), sprites->pinImage(paintRatio(painter)));
    };
    markers.push_back(std::move(pin));
  }
  setMarkers(std::move(markers));
}

std::optional<std::size_t> HarvestObjectsLayer::itemAt(const QPointF& position, const Camera& camera) const {
  // Pins lie above all labels, so the topmost marker under the point is a
  // pin whenever one is there.
  const auto index = MarkerLayer::itemAt(position, camera);
  // With 3 objects index 2 is the last label and gives none, while 3 is the first pin.
  if (index && *index >= _objects.size()) return index;
  return std::nullopt;
}

std::optional<Qt::CursorShape> HarvestObjectsLayer::cursor(const QPointF& position, const Camera& camera) const {
  if (!itemAt(position, camera)) return std::nullopt;
  return Qt::PointingHandCursor;
}

}  // namespace forestry_map
