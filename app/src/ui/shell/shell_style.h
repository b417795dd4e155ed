#pragma once

#include <functional>
#include <map>
#include <utility>

#include <QColor>
#include <QIcon>

namespace ui::shell {

// The colour roles the shell paints with, from the application theme: the
// active (primary) colour, the muted grey of inactive icons, the error and
// success colours, the container colours of warning and normal strips, and
// the dark grey of a selected menu tile.
struct ShellColors {
  QColor primary;
  QColor onPrimary;
  QColor muted;
  QColor error;
  QColor onError;
  QColor success;
  QColor onSuccess;
  QColor primaryContainer;
  QColor onPrimaryContainer;
  QColor errorContainer;
  QColor onErrorContainer;
  QColor selectedTile;
  QColor sweep;  // the yellow band that flashes the mini view
  QColor surface;
  QColor onSurface;

  static ShellColors current();
};

// The shell's icons, drawn from small vector shapes in one colour.
enum class IconKind {
  list, restart, home, flame, arrowUp, power, collapse, link, timer, drag, openInFull, arrowBack,
  update, download, check, error, downloadDone, systemUpdate, map, file, support, settings,
  close,
};

QIcon shellIcon(IconKind kind, const QColor& color, int size = 24);
// The icon of `kind` drawn in the colour asked for (a drawer entry's icon).
std::function<QIcon(const QColor& color)> shellIconOf(IconKind kind);

// The shell icons a widget has shown, each drawn once (a widget shows a
// few): an icon made anew at each change of its look would leave a new
// entry in the toolkit's pixmap cache each time, and some looks change at
// every print.
class KeptShellIcons {
 public:
  const QIcon& icon(IconKind kind, const QColor& color);

 private:
  std::map<std::pair<IconKind, QRgb>, QIcon> _icons;
};

}  // namespace ui::shell
