/*
 * Copies the printer's text format and the saved settings into one plain value for the page, and
 * converts between settings and slider stops. A setting goes through stopFor() to find its stop,
 * and a stop goes through valueAt() to become a setting again, both on the same SliderScale. The
 * pixel width's range depends on the column width, so its scale has to be made anew when the
 * column width changes.
 */
#include "ui/pages/text_format/text_format_view_model.h"

#include <algorithm>
#include <cmath>
#include <variant>

#include "communication/protocol/quarnel_entity_model.h"
#include "i18n/text_args.h"

namespace ui {

namespace {

int entityMax(const communication::SystemEntity& entity, int fallback) {
  if (const auto* numeric = std::get_if<communication::NumericValue>(&entity.valueType)) {
    return static_cast<int>(numeric->max);
  }
  return fallback;
}

}  // namespace

TextFormatViewModel TextFormatViewModel::from(const app_state::AppState& state) {
  const auto& format = *state.printer->style->textFormat;
  const auto& saved = *state.persistenceState;
  // Filled by position, so the order here must match the order of the struct's fields.
  return {format.boldLevel,         format.spaceWidth,     format.tiltHead,
          format.columnWidth,       format.pixelWidth,     state.printer->marking->logoName,
          saved.showMoreSettings,   saved.autoIncrementId, saved.pressureSensorActive,
          saved.moveHeadStepMs,     saved.moveHeadCount};
}

int SliderScale::valueAt(int k) const {
  const double position = min + static_cast<double>(k) * (max - min) / std::max(1, divisions);
  return static_cast<int>(std::trunc(position));
}

// std::clamp is undefined when the upper bound lies below the lower one; an inverted range
// therefore collapses to min.
int SliderScale::clamp(int value) const { return std::clamp(value, min, std::max(min, max)); }

int SliderScale::stopFor(int value) const {
  value = clamp(value);
  const auto distance = [&](int k) {
    return std::abs(min + static_cast<double>(k) * (max - min) / std::max(1, divisions) - value);
  };
  int best = -1;
  for (int k = 0; k <= divisions; ++k) {
    // On the bold scale (0 to 10, 11 divisions) stop 1 lies at 0.909 and reads 0, while stop 2
    // lies at 1.818 and reads 1. Value 1 thus gives stop 2, although stop 1 is nearer.
    if (valueAt(k) == value && (best < 0 || distance(k) < distance(best))) best = k;
  }
  if (best >= 0) return best;
  best = 0;
  // No stop reads the value exactly. The strict comparison keeps the lower stop on a tie: 550 on
  // 500 to 4000 in steps of 100 gives stop 0.
  for (int k = 1; k <= divisions; ++k) {
    if (distance(k) < distance(best)) best = k;
  }
  return best;
}

int columnWidthMax() { return entityMax(communication::QuarnelEntityModel::columnWidth(), 10000); }

int pixelWidthMax(int columnWidth) {
  const int m = (columnWidth - 301) / 50 * 50;
  int p = std::min(m, entityMax(communication::QuarnelEntityModel::pixelWidth(), 4000));
  // Column 1000 gives 699 / 50 = 13 and so 650 before the module's limit. Column 450 gives only
  // 100, raised to 150 so that pixelScale() keeps one step above its minimum.
  if (p <= 100) p = 150;
  return p;
}

SliderScale boldScale() { return {0, 10, 11}; }
SliderScale spaceScale() { return {1, 10, 10}; }
SliderScale tiltScale() { return {0, 3, 3}; }
SliderScale columnScale() { return {500, columnWidthMax(), (columnWidthMax() - 500) / 100}; }
SliderScale pixelScale(int columnWidth) {
  const int p = pixelWidthMax(columnWidth);
  return {100, p, (p - 100) / 50};
}
SliderScale moveHeadStepScale() { return {500, 4000, 35}; }
SliderScale moveHeadCountScale() { return {1, 10, 9}; }

QString secondsText(int milliseconds) {
  return i18n::decimal(milliseconds / 1000.0, 1) + QStringLiteral(" s");
}

}  // namespace ui
