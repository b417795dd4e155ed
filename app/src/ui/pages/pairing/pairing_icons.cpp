/*
 * Turns the pairing panel's picture and tone names into icons and theme colours. An icon begins as
 * a fragment of SVG shapes, is wrapped in an svg element that carries the stroke colour, and is
 * drawn into pixmaps held by one QIcon. The colour is thus fixed in the pixels: after a theme
 * change an icon has to be made again to follow it.
 */
#include "ui/pages/pairing/pairing_icons.h"

#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

#include "shared_theme/app_theme.h"

namespace ui {
namespace {

// Outlines on a 24 x 24 grid, stroked in the colour "C".
const char* outline(PairingIcon icon) {
  switch (icon) {
    case PairingIcon::link:
      return R"(<rect x="2" y="8" width="11" height="8" rx="4"/><rect x="11" y="8" width="11" height="8" rx="4"/>)";
    case PairingIcon::linkOff:
      return R"(<rect x="2" y="8" width="11" height="8" rx="4"/><rect x="11" y="8" width="11" height="8" rx="4"/>)"
             R"(<line x1="3" y1="3" x2="21" y2="21"/>)";
    case PairingIcon::eye:
      return R"(<path d="M2 12 Q12 3 22 12 Q12 21 2 12 Z"/><circle cx="12" cy="12" r="3"/>)";
    case PairingIcon::eyeOff:
      return R"(<path d="M2 12 Q12 3 22 12 Q12 21 2 12 Z"/><circle cx="12" cy="12" r="3"/>)"
             R"(<line x1="3" y1="3" x2="21" y2="21"/>)";
    case PairingIcon::cloudOff:
      return R"(<path d="M7 19 H18 A4 4 0 0 0 18 11 A6 6 0 0 0 6.5 10 A4.5 4.5 0 0 0 7 19 Z"/>)"
             R"(<line x1="3" y1="3" x2="21" y2="21"/>)";
    case PairingIcon::cloudDone:
      return R"(<path d="M7 19 H18 A4 4 0 0 0 18 11 A6 6 0 0 0 6.5 10 A4.5 4.5 0 0 0 7 19 Z"/>)"
             R"(<polyline points="9,14 11.5,16.5 15.5,12"/>)";
    case PairingIcon::sync:
      return R"(<path d="M5 12 A7 7 0 0 1 17.5 7.5"/><polyline points="18,3 18,8 13,8"/>)"
             R"(<path d="M19 12 A7 7 0 0 1 6.5 16.5"/><polyline points="6,21 6,16 11,16"/>)";
    case PairingIcon::refresh:
      return R"(<path d="M19 12 A7 7 0 1 1 16.9 7"/><polyline points="18,2.5 18,7.5 13,7.5"/>)";
    case PairingIcon::progress:
      return R"(<path d="M12 4 A8 8 0 1 1 4 12"/>)";
  }
  // Reached just for a value outside the enumerators; the picture then stays transparent.
  return "";
}

}  // namespace

QIcon pairingIcon(PairingIcon icon, const QColor& color, int size) {
  // The shapes inherit stroke and fill from this root element, so the fragments name no colour.
  // QColor::name() gives #rrggbb, which drops any alpha.
  const QByteArray svg = QByteArray(R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24" fill="none" )"
                                    R"(stroke-width="2" stroke-linecap="round" stroke-linejoin="round" stroke=")") +
                         color.name().toLatin1() + "\">" + outline(icon) + "</svg>";
  QSvgRenderer renderer(svg);
  QIcon result;
  // One pixmap for normal and one for double density screens: size 24 gives 24 and 48 pixels a
  // side.
  for (int scale : {1, 2}) {
    QPixmap pixmap(size * scale, size * scale);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    renderer.render(&painter);
    painter.end();
    // Set after drawing, so the painter worked in plain pixels; 48 pixels at ratio 2 then count as
    // 24 logical ones.
    pixmap.setDevicePixelRatio(scale);
    result.addPixmap(pixmap);
  }
  return result;
}

QColor pairingColor(PairingTone tone) {
  const shared_theme::ColorRoles& colors = shared_theme::AppTheme::current().colors();
  switch (tone) {
    case PairingTone::outline:
      return colors.outline;
    case PairingTone::primary:
      return colors.primary;
    case PairingTone::onPrimary:
      return colors.onPrimary;
    case PairingTone::success:
      return colors.success;
    case PairingTone::error:
      return colors.error;
  }
  return colors.onSurface;
}

}  // namespace ui
