#pragma once

#include <QWidget>
#include <QString>

namespace ui {

// Names a button that shows only an icon: the tooltip a mouse user sees and
// the name a screen reader or a test reads (an icon-only button has no text
// to be named by). Call it again whenever the language or the meaning
// changes.
inline void nameIconButton(QWidget& button, const QString& name) {
  button.setToolTip(name);
  button.setAccessibleName(name);
}

}  // namespace ui
