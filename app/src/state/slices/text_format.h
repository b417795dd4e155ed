#pragma once

// The print style's seven values.

#include <memory>
#include <optional>
#include <string>

#include "state/record_support.h"

namespace app_state {

struct TextFormat;

using TextFormatPtr = std::shared_ptr<const TextFormat>;

// The seven print-style values; they travel unchanged to and from the
// module entities of the same meaning.
struct TextFormat {
  Int font = 1;
  Int boldLevel = 1;
  Int pixelWidth = 800;
  Int spaceWidth = 3;
  Int columnWidth = 2300;
  Int printSpeed = 200;
  Int tiltHead = 2;

  struct Changes {
    std::optional<Int> font{}, boldLevel{}, pixelWidth{}, spaceWidth{}, columnWidth{}, printSpeed{}, tiltHead{};
  };
  TextFormatPtr copyWith(const Changes& changes) const;

  Json toMap() const;
  std::string toJson() const;
  static TextFormatPtr fromMap(const Json& map);
  // "TextFormat(font: 1, boldLevel: 1, ...)"
  std::string toString() const;
};

// Keeps the pixel width inside the column width: the column is raised to at
// least 500 and the pixel width lowered to (column - 301) / 50 * 50. Gives
// `format` itself when neither value changes.
TextFormatPtr withColumnPixelGap(const TextFormatPtr& format);

}  // namespace app_state
