#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <QString>

#include "state/app_state.h"

namespace ui {

// What the manual marking panel shows: the marking texts and the logo.
struct MarkingPanelViewModel {
  std::string contractor{};
  std::string id{};
  std::string logoName{};
  bool activeLogo = false;

  bool operator==(const MarkingPanelViewModel&) const = default;
  static MarkingPanelViewModel from(const app_state::AppState& state);
};

// The font the font selector starts from.
struct FontViewModel {
  std::int64_t font = 0;

  bool operator==(const FontViewModel&) const = default;
  static FontViewModel from(const app_state::AppState& state);
};

// What the ink bar shows: the level by print count, or the ink pressure
// when the pressure sensor is switched on.
struct InkViewModel {
  bool pressureSensorActive = false;
  std::int64_t printCounter = 0;
  std::int64_t capacity = 0;
  std::int64_t levelPercent = 0;
  std::int64_t inkPressure = 0;  // raw sensor value

  bool operator==(const InkViewModel&) const = default;
  static InkViewModel from(const app_state::AppState& state);
};

// A bar's fill (drawn clamped to 0..1) and its text.
struct BarReading {
  double fraction = 0;
  QString text{};
  bool operator==(const BarReading&) const = default;
};

// "80% (400/500)", filled to 0.8.
BarReading inkLevelReading(const InkViewModel& model);
// "120 % (2.8 Bar)" filled to 1.2, or empty with "No pressure sensor" when
// the raw value is not plausible.
BarReading inkPressureReading(std::int64_t raw);

// The saved collections as the grids and editors copy them when first shown.
struct CollectionsViewModel {
  std::vector<std::string> contractItems{};
  std::vector<std::string> items{};
  std::vector<std::string> subItems{};

  bool operator==(const CollectionsViewModel&) const = default;
  static CollectionsViewModel from(const app_state::AppState& state);
  // The subtitle of ID `index`; "" where a damaged saved state lacks it.
  std::string subItemAt(std::size_t index) const;
};

}  // namespace ui
