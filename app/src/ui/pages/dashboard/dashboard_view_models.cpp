/*
 * Copies the parts of the application state that the dashboard shows into plain comparable values,
 * and turns ink values into a bar's fill and text. Nothing here touches a widget or changes the
 * state.
 */
#include "ui/pages/dashboard/dashboard_view_models.h"

#include <cmath>

#include "i18n/texts.h"
#include "state/ink_pressure_reading.h"

namespace ui {

FontViewModel FontViewModel::from(const app_state::AppState& state) {
  return {state.printer->style->textFormat->font};
}

MarkingPanelViewModel MarkingPanelViewModel::from(const app_state::AppState& state) {
  const auto& marking = *state.printer->marking;
  return {marking.contractor, marking.id, marking.logoName, marking.activeLogo};
}

InkViewModel InkViewModel::from(const app_state::AppState& state) {
  const auto& saved = *state.persistenceState;
  return {saved.pressureSensorActive, saved.printCounter, saved.inkCartridgeCapacityInPrints,
          saved.inkCartridgeLevelInPercent, state.printer->inkPressure};
}

BarReading inkLevelReading(const InkViewModel& model) {
  // The division is done in double, as whole numbers would turn 80 / 100 into 0. The percent sign
  // after %1 is not a place marker and stays in the text.
  return {static_cast<double>(model.levelPercent) / 100.0,
          QStringLiteral("%1% (%2/%3)").arg(model.levelPercent).arg(model.printCounter).arg(model.capacity)};
}

BarReading inkPressureReading(std::int64_t raw) {
  const app_state::InkPressureReading reading{raw};
  if (!reading.isPlausible()) return {0.0, i18n::t("dashboard.noPressureSensor")};
  // Rounded before both uses, so fill and text agree: 119.6 becomes 120, shown as "120 %" and
  // filled to 1.2.
  const double percent = std::round(reading.percent());  // halves away from zero
  return {percent / 100.0, QStringLiteral("%1 % (%2 Bar)")
                               .arg(static_cast<long long>(percent))
                               .arg(i18n::decimal(reading.bar(), 1))};
}

CollectionsViewModel CollectionsViewModel::from(const app_state::AppState& state) {
  const auto& saved = *state.persistenceState;
  return {saved.contractItems, saved.items, saved.subItems};
}

// With three IDs and two subtitles, index 2 gives an empty string instead of reading past the end.
std::string CollectionsViewModel::subItemAt(std::size_t index) const {
  return index < subItems.size() ? subItems[index] : std::string{};
}

}  // namespace ui
