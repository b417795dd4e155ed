#include "i18n/texts.h"

#include <QObject>

namespace i18n {

QString t(QAnyStringView id, const Args& args) { return LocaleSettings::instance().text(id, args); }

QString tn(QAnyStringView id, qint64 count, const Args& args) {
  return LocaleSettings::instance().text(id, args, count);
}

void relabelOnLanguageChange(QObject* owner, std::function<void()> relabel) {
  relabel();
  QObject::connect(&LocaleSettings::instance(), &LocaleSettings::localeChanged, owner,
                   [relabel = std::move(relabel)](AppLocale) { relabel(); });
}

}  // namespace i18n
