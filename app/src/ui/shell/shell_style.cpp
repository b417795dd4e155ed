/*
 * Supplies the shell's look: a snapshot of theme colours and icons rendered from inline SVG. An
 * icon starts as a shape with a colour placeholder, has the colour filled in, is rendered at
 * double resolution and wrapped in a QIcon. shellIcon draws anew at each call, while
 * KeptShellIcons draws once per kind and colour and hands out the kept copy. A new kind needs an
 * enumerator and a case in shape.
 */
#include "ui/shell/shell_style.h"

#include "shared_theme/app_theme.h"

#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

namespace ui::shell {

namespace {

// Shapes on a 24 x 24 grid; "C" stands for the colour.
const char* shape(IconKind kind) {
  // There is no default branch, so a compiler that checks switches over enums can report a kind
  // without a shape. Each fill must be written exactly as "C", quotes included, or shellIcon will
  // not colour it.
  switch (kind) {
    case IconKind::list:
      return R"(<rect x="3" y="5" width="18" height="2" fill="C"/><rect x="3" y="11" width="18" height="2" fill="C"/><rect x="3" y="17" width="18" height="2" fill="C"/>)";
    case IconKind::restart:
      return R"(<path d="M12 4a8 8 0 1 0 8 8h-2.5a5.5 5.5 0 1 1-5.5-5.5V9l4-4-4-4z" fill="C"/>)";
    case IconKind::home:
      return R"(<path d="M12 3 2 12h3v8h5v-6h4v6h5v-8h3z" fill="C"/>)";
    case IconKind::flame:
      return R"(<path d="M12 2c1 4 6 6 6 12a6 6 0 0 1-12 0c0-3 2-5 3-6 0 2 1 3 2 3 0-4-1-6 1-9z" fill="C"/>)";
    case IconKind::arrowUp:
      return R"(<path d="M12 4 5 11l1.4 1.4 4.6-4.6V20h2V7.8l4.6 4.6L19 11z" fill="C"/>)";
    case IconKind::power:
      return R"(<path d="M11 2h2v10h-2z" fill="C"/><path d="M16.5 5.5 15 7a6.5 6.5 0 1 1-6 0L7.5 5.5a8.5 8.5 0 1 0 9 0z" fill="C"/>)";
    case IconKind::collapse:
      return R"(<path d="M4 14h6v6H8v-2.6L4.4 21 3 19.6 6.6 16H4zM20 10h-6V4h2v2.6L19.6 3 21 4.4 17.4 8H20z" fill="C"/>)";
    case IconKind::link:
      return R"(<path d="M7 8h4v2H7a2 2 0 0 0 0 4h4v2H7a4 4 0 0 1 0-8zm6 0h4a4 4 0 0 1 0 8h-4v-2h4a2 2 0 0 0 0-4h-4zM8 11h8v2H8z" fill="C"/>)";
    case IconKind::timer:
      // The drawing direction makes the hole. The outer circle and the hand run counter-clockwise,
      // the inner circle clockwise, so under SVG's default nonzero rule the winding is -1 in the
      // ring, 0 inside it and -1 again on the hand: ring and hand are filled, the space between
      // stays clear.
      return R"(<path d="M9 1h6v2H9z" fill="C"/><path d="M12 5a8 8 0 1 0 0 16 8 8 0 0 0 0-16zm0 2a6 6 0 1 1 0 12 6 6 0 0 1 0-12zm-1 2v5h2V9z" fill="C"/>)";
    case IconKind::drag:
      return R"(<circle cx="9" cy="6" r="1.8" fill="C"/><circle cx="15" cy="6" r="1.8" fill="C"/><circle cx="9" cy="12" r="1.8" fill="C"/><circle cx="15" cy="12" r="1.8" fill="C"/><circle cx="9" cy="18" r="1.8" fill="C"/><circle cx="15" cy="18" r="1.8" fill="C"/>)";
    case IconKind::openInFull:
      return R"(<path d="M21 3v7h-2V6.4l-4.3 4.3-1.4-1.4L17.6 5H14V3zM3 21v-7h2v3.6l4.3-4.3 1.4 1.4L6.4 19H10v2z" fill="C"/>)";
    case IconKind::arrowBack:
      return R"(<path d="M20 11H7.8l5.6-5.6L12 4l-8 8 8 8 1.4-1.4L7.8 13H20z" fill="C"/>)";
    case IconKind::update:
      return R"(<path d="M12 4a8 8 0 0 0-7.9 7H2l3 4 3-4H6.1A6 6 0 1 1 12 18v2a8 8 0 0 0 0-16zm-1 4v5l4 2 .8-1.6-2.8-1.4V8z" fill="C"/>)";
    case IconKind::download:
      return R"(<path d="M11 3h2v9.2l3.6-3.6L18 10l-6 6-6-6 1.4-1.4 3.6 3.6zM5 18h14v2H5z" fill="C"/>)";
    case IconKind::check:
      return R"(<path d="M9 16.2 4.8 12l-1.4 1.4L9 19 21 7l-1.4-1.4z" fill="C"/>)";
    case IconKind::error:
      return R"(<path d="M12 2a10 10 0 1 0 0 20 10 10 0 0 0 0-20zm-1 5h2v7h-2zm0 9h2v2h-2z" fill="C"/>)";
    case IconKind::downloadDone:
      return R"(<path d="M5 18h14v2H5zM9.5 14.5 5 10l1.4-1.4 3.1 3.1 8.1-8.1L19 5z" fill="C"/>)";
    case IconKind::systemUpdate:
      return R"(<path d="M7 1h10a2 2 0 0 1 2 2v18a2 2 0 0 1-2 2H7a2 2 0 0 1-2-2V3a2 2 0 0 1 2-2zm0 4v14h10V5zm4 2h2v5h2.5L12 15.5 8.5 12H11z" fill="C"/>)";
    case IconKind::map:
      return R"(<path d="M3 5l6-2 6 2 6-2v16l-6 2-6-2-6 2zm6 0v14l6 2V7z" fill="C"/>)";
    case IconKind::file:
      return R"(<path d="M6 2h8l6 6v14H6zm7 1.5V9h5.5zM8 12h8v2H8zm0 4h8v2H8z" fill="C"/>)";
    case IconKind::support:
      return R"(<path d="M12 2a10 10 0 1 0 0 20 10 10 0 0 0 0-20zm0 3a4 4 0 0 1 4 4c0 2.5-3 3-3 5h-2c0-3 3-3.5 3-5a2 2 0 0 0-4 0H8a4 4 0 0 1 4-4zm-1 11h2v2h-2z" fill="C"/>)";
    case IconKind::settings:
      return R"(<path d="M10 2h4l.6 3 2.4 1.4 2.9-1 2 3.5-2.3 2v2.2l2.3 2-2 3.5-2.9-1L14.6 19 14 22h-4l-.6-3L7 17.6l-2.9 1-2-3.5 2.3-2v-2.2l-2.3-2 2-3.5 2.9 1L9.4 5zm2 7a3 3 0 1 0 0 6 3 3 0 0 0 0-6z" fill="C"/>)";
    case IconKind::close:
      return R"(<path d="M6.4 5 12 10.6 17.6 5 19 6.4 13.4 12l5.6 5.6-1.4 1.4-5.6-5.6L6.4 19 5 17.6l5.6-5.6L5 6.4z" fill="C"/>)";
  }
  // Reached only for a value outside the enumeration; the icon then comes out fully transparent.
  return "";
}

}  // namespace

// Copies the colours by value, so a result does not follow a later theme change: call again to get
// the new ones. Some roles change name on the way: muted is onSurfaceVariant, selectedTile is
// surfaceContainerHighest and sweep is warning.
ShellColors ShellColors::current() {
  const auto& roles = shared_theme::AppTheme::current().colors().withFallbacks();
  ShellColors colors;
  colors.primary = roles.primary;
  colors.onPrimary = roles.onPrimary;
  colors.muted = roles.onSurfaceVariant;
  colors.error = roles.error;
  colors.onError = roles.onError;
  colors.success = roles.success;
  colors.onSuccess = roles.onSuccess;
  colors.primaryContainer = roles.primaryContainer;
  colors.onPrimaryContainer = roles.onPrimaryContainer;
  colors.errorContainer = roles.errorContainer;
  colors.onErrorContainer = roles.onErrorContainer;
  colors.selectedTile = roles.surfaceContainerHighest;
  colors.sweep = roles.warning;
  colors.surface = roles.surface;
  colors.onSurface = roles.onSurface;
  return colors;
}

QIcon shellIcon(IconKind kind, const QColor& color, int size) {
  QString body = QString::fromLatin1(shape(kind));
  // The quotes are part of the search text, so only fill values match and never a letter inside
  // path data. QColor::name() gives #rrggbb, for example "#ff0000" for red, so the colour's alpha
  // is not carried into the drawing.
  body.replace(QStringLiteral("\"C\""), QStringLiteral("\"%1\"").arg(color.name()));
  const QByteArray svg = QStringLiteral(R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24">%1</svg>)")
                             .arg(body)
                             .toUtf8();
  QSvgRenderer renderer(svg);
  // Twice the asked size in each direction: 24 gives 48 x 48 pixels, two per grid unit, which the
  // device pixel ratio of 2 below turns back into 24 logical units. The icon so stays sharp on
  // high-density screens.
  QPixmap pixmap(size * 2, size * 2);
  // A new QPixmap holds undefined pixels, so it has to be cleared before the shape is painted over
  // it.
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  renderer.render(&painter);
  // Painting must end before the pixmap is changed again, as a pixmap may not be altered while a
  // painter is active on it.
  painter.end();
  pixmap.setDevicePixelRatio(2.0);
  QIcon icon;
  icon.addPixmap(pixmap, QIcon::Normal);
  return icon;
}

// Keeps only the kind, so the function can be stored and called with a different colour each time;
// every call renders a new icon at the default size of 24.
std::function<QIcon(const QColor& color)> shellIconOf(IconKind kind) {
  return [kind](const QColor& color) { return shellIcon(kind, color); };
}

const QIcon& KeptShellIcons::icon(IconKind kind, const QColor& color) {
  // Looking up a missing key inserts a null icon, which the next line takes as the sign to draw.
  // The returned reference stays valid while this object lives, because std::map does not move its
  // entries and none is erased.
  QIcon& kept = _icons[{kind, color.rgba()}];
  if (kept.isNull()) kept = shellIcon(kind, color);
  return kept;
}

}  // namespace ui::shell
