/*
 * Makes the font family named by kPrinterFontFamily available to the program, loading it from the
 * embedded resources unless the font database already lists it.
 */
#include "ui/workspace/printer_font.h"

#include <QFontDatabase>
#include <QStringList>

#include "ui/workspace/id_marking_view.h"

namespace ui::workspace {

bool registerPrinterFont() {
  if (QFontDatabase::families().contains(QString::fromLatin1(kPrinterFontFamily))) return true;
  const int id = QFontDatabase::addApplicationFont(QStringLiteral(":/assets/fonts/quarnel/quarnel.ttf"));
  return id >= 0 && QFontDatabase::applicationFontFamilies(id).contains(QString::fromLatin1(kPrinterFontFamily));
}

}  // namespace ui::workspace
