#pragma once

#include <cstdint>

#include <QString>
#include <QWidget>

namespace ui::workspace {

// How many of the logs near the machine are unique: a ring 100 × 100 that
// fills with the share, the share in percent inside it over "count / total".
// The ring is green while at least one log is unique, grey otherwise.
class GaugeBar : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kSize = 100;
  static constexpr double kStroke = 6;
  static constexpr QRgb kTrackColour = 0xFF4C4C4C;
  static constexpr QRgb kUniqueColour = 0xFF29BC2E;

  explicit GaugeBar(QWidget* parent = nullptr);

  // `total`: the logs near the machine; `count`: the unique ones.
  void setCounts(std::int64_t total, std::int64_t count);
  std::int64_t total() const { return _total; }
  std::int64_t count() const { return _count; }

  // count / total within 0 … 1; 0 when total is 0.
  static double valueOf(std::int64_t total, std::int64_t count);
  // The share as shown: at most four characters of the percentage with six
  // decimals, no dot left at the end ("33.3", "5.26", "100"), "0" when
  // count is 0; then " %".
  static QString percentText(std::int64_t total, std::int64_t count);
  // "3 / 25".
  static QString countText(std::int64_t total, std::int64_t count);
  // The ring's colour for the counts.
  static QColor ringColour(std::int64_t count);

  QSize sizeHint() const override { return {kSize, kSize}; }
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::int64_t _total = 0;
  std::int64_t _count = 0;
};

}  // namespace ui::workspace
