#pragma once

#include <vector>

#include <QColor>
#include <QString>

#include "shared_theme/color_roles.h"

namespace shared_theme {

// The least contrast a text or a state mark (check mark, selected row,
// switch) has against its background: read at arm's length in a moving cab.
inline constexpr double kMinimumContrast = 4.5;

// The relative luminance of an opaque colour (WCAG 2).
double relativeLuminance(const QColor& color);

// The contrast ratio (WCAG 2) of `foreground` on `background`, from 1 to
// 21; a foreground with alpha is blended over the background first.
double contrastRatio(const QColor& foreground, const QColor& background);

// A text or mark colour and the background the theme puts it on.
struct ColorPair {
  QString use;
  QColor foreground;
  QColor background;
};

// The notices along the bottom of the window.
enum class NoticeKind { info, success, error };
struct NoticeColors {
  QColor background;
  QColor foreground;
};
NoticeColors noticeColors(const ColorRoles& colors, NoticeKind kind);

// Every text and state-mark colour of the theme against its background: the
// style sheet's texts, marks, selected states and banners, the notices and
// the chips.
std::vector<ColorPair> textColorPairs(const ColorRoles& colors);

}  // namespace shared_theme
