/*
 * Draws the results whose ratio is above the threshold as labelled circles on the map and finds
 * the circle under a pointer. Painting, hit tests, taps and the cursor all go through drawn(), so
 * a point hits a circle only if that circle is painted for the same camera. The pointers drawn()
 * returns lead into _results, so they hold only until setResults replaces that vector. Label
 * layouts are kept between paints and reused while the font stays the same.
 */
#include "ui/workspace/card/layers/unique_logs_distribution_layer.h"
#include "i18n/text_args.h"

#include <QGuiApplication>
#include <QPainter>

namespace ui::workspace {
namespace {

const QColor kGreen(0x2E, 0x7D, 0x32);

}  // namespace

UniqueLogsDistributionLayer::UniqueLogsDistributionLayer(Select select, QObject* parent)
    : forestry_map::Layer(parent), _select(std::move(select)) {}

void UniqueLogsDistributionLayer::setResults(std::vector<services::UniqueLogsForLocation> results, double threshold) {
  _results = std::move(results);
  _threshold = threshold;
  requestRepaint();
}

std::vector<const services::UniqueLogsForLocation*> UniqueLogsDistributionLayer::drawn(
    const forestry_map::Camera& camera) const {
  std::vector<const services::UniqueLogsForLocation*> result;
  if (_results.empty() || camera.zoom() < kMinimumZoom) return result;
  const auto bounds = camera.visibleBounds();
  for (const auto& r : _results) {
    // The comparison is strict: with a threshold of 0.5, a ratio of exactly 0.5 draws nothing.
    if (r.ratio > _threshold && bounds.contains(r.location)) result.push_back(&r);
  }
  return result;
}

const services::UniqueLogsForLocation* UniqueLogsDistributionLayer::recordAt(const QPointF& position,
                                                                            const forestry_map::Camera& camera) const {
  const auto results = drawn(camera);
  for (auto it = results.rbegin(); it != results.rend(); ++it) {
    const QPointF d = camera.project((*it)->location) - position;
    // Squares are compared to spare a root: an offset of (6, 8) gives 36 + 64 = 100, equal to 10 *
    // 10, and still hits.
    if (d.x() * d.x() + d.y() * d.y() <= kRadius * kRadius) return *it;
  }
  return nullptr;
}

const QStaticText& UniqueLogsDistributionLayer::label(const QString& text, const QFont& font) {
  // A new text size or style lays every label out again.
  if (font != _labelFont) {
    _labels.clear();
    _labelFont = font;
  }
  auto it = _labels.find(text);
  if (it == _labels.end()) {
    QStaticText laidOut(text);
    laidOut.setTextFormat(Qt::PlainText);
    laidOut.prepare(QTransform(), font);
    // Inserting into a std::map leaves its other elements in place, so the returned reference
    // holds until a font change clears the map.
    it = _labels.emplace(text, std::move(laidOut)).first;
  }
  return it->second;
}

void UniqueLogsDistributionLayer::paint(QPainter& painter, const forestry_map::Camera& camera) {
  const auto results = drawn(camera);
  if (results.empty()) return;
  // The application's font family, 10 points, bold.
  QFont font = QGuiApplication::font();
  font.setPointSizeF(10.0);
  font.setBold(true);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setFont(font);
  for (const auto* r : results) {
    const QPointF centre = camera.project(r->location);
    painter.setPen(Qt::NoPen);
    painter.setBrush(kGreen);
    painter.drawEllipse(centre, kRadius, kRadius);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Qt::white, 1.0));
    // A pen runs half inside and half outside its path, so at radius 9.5 the white ring lies
    // between 9 and 10 and stays within the circle that recordAt tests.
    painter.drawEllipse(centre, kRadius - 0.5, kRadius - 0.5);
    const QStaticText& text = label(i18n::decimal(r->ratio, 1), font);
    const QSizeF size = text.size();
    painter.setPen(Qt::white);
    // The text is placed by its top left corner: a label of 24 by 14 centred on (100, 50) starts
    // at (88, 43).
    painter.drawStaticText(centre - QPointF(size.width() / 2, size.height() / 2), text);
  }
  painter.restore();
}

bool UniqueLogsDistributionLayer::hitTest(const QPointF& position, const forestry_map::Camera& camera) const {
  return recordAt(position, camera) != nullptr;
}

bool UniqueLogsDistributionLayer::tap(const forestry_map::MapPointerEvent& event, const forestry_map::Camera& camera) {
  const auto* record = recordAt(event.position, camera);
  if (!record) return false;
  // A hit returns true even when there is no select function to call.
  if (_select) _select(*record);
  return true;
}

std::optional<Qt::CursorShape> UniqueLogsDistributionLayer::cursor(const QPointF& position,
                                                                   const forestry_map::Camera& camera) const {
  if (hitTest(position, camera)) return Qt::PointingHandCursor;
  return std::nullopt;
}

}  // namespace ui::workspace
