#pragma once

#include <functional>
#include <map>
#include <optional>
#include <vector>

#include <QFont>
#include <QStaticText>

#include "forestry_map/layer.h"
#include "services/unique_logs/unique_log_distribution.h"

namespace ui::workspace {

// The unique-log distribution on the map: at close zoom, a green circle
// with its ratio at every stem whose share of unique logs is above the
// threshold. A tap on a circle hands its result to the select function;
// where circles overlap, the one drawn last wins.
class UniqueLogsDistributionLayer : public forestry_map::Layer {
  Q_OBJECT

 public:
  using Select = std::function<void(const services::UniqueLogsForLocation&)>;

  static constexpr double kMinimumZoom = 18.0;
  static constexpr double kRadius = 10.0;  // logical pixels

  explicit UniqueLogsDistributionLayer(Select select, QObject* parent = nullptr);

  void setResults(std::vector<services::UniqueLogsForLocation> results, double threshold);

  // The results drawn for the camera, in result order.
  std::vector<const services::UniqueLogsForLocation*> drawn(const forestry_map::Camera& camera) const;
  // The result drawn at the screen point, searched from the last drawn.
  const services::UniqueLogsForLocation* recordAt(const QPointF& position, const forestry_map::Camera& camera) const;

  void paint(QPainter& painter, const forestry_map::Camera& camera) override;
  bool hitTest(const QPointF& position, const forestry_map::Camera& camera) const override;
  bool tap(const forestry_map::MapPointerEvent& event, const forestry_map::Camera& camera) override;
  std::optional<Qt::CursorShape> cursor(const QPointF& position, const forestry_map::Camera& camera) const override;

 private:
  const QStaticText& label(const QString& text, const QFont& font);

  Select _select;
  std::vector<services::UniqueLogsForLocation> _results;
  double _threshold = 0.5;
  // Laid-out labels by text, for the font they were laid out with.
  QFont _labelFont;
  std::map<QString, QStaticText> _labels;
};

}  // namespace ui::workspace
