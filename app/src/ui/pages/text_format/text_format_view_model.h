#pragma once

#include <string>

#include <QString>

#include "state/app_state.h"

namespace ui {

// What the text format page shows.
struct TextFormatViewModel {
  app_state::Int boldLevel = 0;
  app_state::Int spaceWidth = 0;
  app_state::Int tiltHead = 0;
  app_state::Int columnWidth = 0;
  app_state::Int pixelWidth = 0;
  std::string logoName{};
  bool showMoreSettings = false;
  bool autoIncrementId = false;
  bool pressureSensorActive = false;
  app_state::Int moveHeadStepMs = 0;
  app_state::Int moveHeadCount = 0;

  bool operator==(const TextFormatViewModel&) const = default;
  static TextFormatViewModel from(const app_state::AppState& state);
};

// A slider's range cut into `divisions` equal steps; the value at a stop is
// the stop's position truncated toward zero.
struct SliderScale {
  int min = 0;
  int max = 0;
  int divisions = 1;

  bool operator==(const SliderScale&) const = default;
  // The value of stop `k` (0..divisions).
  int valueAt(int k) const;
  // The stop that shows `value` (clamped to the range): among the stops
  // whose value equals it the one nearest to it, else the nearest stop.
  int stopFor(int value) const;
  int clamp(int value) const;
};

// The highest column width the module takes (its entity's maximum).
int columnWidthMax();
// The highest pixel width for a column width: ((column - 301) / 50) * 50,
// at most the module's maximum, and 150 when that would be 100 or less.
int pixelWidthMax(int columnWidth);

SliderScale boldScale();
SliderScale spaceScale();
SliderScale tiltScale();
SliderScale columnScale();
SliderScale pixelScale(int columnWidth);
SliderScale moveHeadStepScale();
SliderScale moveHeadCountScale();

// Milliseconds as seconds with one decimal: 1500 gives "1.5 s".
QString secondsText(int milliseconds);

}  // namespace ui
