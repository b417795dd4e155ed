#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <QString>
#include <QStringList>

#include "i18n/texts.h"

namespace ui {

// What the operator reads for `count` records of which the first few are
// known by `names`: those names, and "and N more" for the rest.
inline QString recordNames(const std::vector<std::string>& names, std::int64_t count) {
  QStringList list;
  for (const std::string& name : names) list << QString::fromStdString(name);
  const QString shown = list.join(QStringLiteral(", "));
  const std::int64_t more = count - static_cast<std::int64_t>(names.size());
  return more > 0 ? i18n::tn("database.namesAndMore", more, {shown}) : shown;
}

}  // namespace ui
