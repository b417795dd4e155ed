#pragma once

#include <QColor>
#include <QIcon>

class QWidget;

namespace ui::shell {

// The colour roles the shell paints with, taken from the widget's palette
// (the application theme sets the palette): the active/primary colour, the
// muted colour of inactive icons, the error colour, the success colour, and
// the container backgrounds of warning and normal strips.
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
  QColor surface;
  QColor onSurface;

  static ShellColors of(const QWidget* widget);
};

// The shell's icons, drawn from small vector shapes in one colour.
enum class IconKind {
  list, restart, home, flame, arrowUp, power, collapse, link, timer, drag, openInFull, arrowBack,
  update, download, check, error, downloadDone, systemUpdate, map, file, support, settings,
  close,
};

QIcon shellIcon(IconKind kind, const QColor& color, int size = 24);

}  // namespace ui::shell
