#pragma once

#include <QColor>
#include <QRgb>

namespace forestry_map {

// The colours of the forest layers. A set of four, with the default set used
// wherever a layer is given none:
// - trackLine: the machine track and the machine-to-stem lines;
// - translucentGrey: a faint grey for hosts (no layer here reads it);
// - stem: the stem dots;
// - markingHighlight: a highlighted marking.
struct ForestryMapColors {
  QRgb trackLine = 0xB4838383;
  QRgb translucentGrey = 0x4F777777;
  QRgb stem = 0xFFB22B2B;
  QRgb markingHighlight = 0xFFECA90D;

  // The default set with another track colour (the object map card's).
  static ForestryMapColors withTrackLine(QRgb colour) {
    ForestryMapColors colours;
    colours.trackLine = colour;
    return colours;
  }

  friend bool operator==(const ForestryMapColors&, const ForestryMapColors&) = default;
};

// Fixed colours of the forest layers.
namespace forest_palette {
inline constexpr QRgb kBlue = 0xFF2196F3;
inline constexpr QRgb kGrey = 0xFF9E9E9E;
inline constexpr QRgb kRed = 0xFFF44336;
// The markings' tags.
inline constexpr QRgb kMarkingGrey = 0xFF292929;
// The border of the machine track.
inline constexpr QRgb kTrackBorder = 0xCC000000;
// The object map card's track.
inline constexpr QRgb kCardTrack = 0xFF00E5FF;
}  // namespace forest_palette

}  // namespace forestry_map
