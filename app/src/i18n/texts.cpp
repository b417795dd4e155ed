/*
 * Runs a label callback at once, then passes it on for later language switches.
 */
#include "i18n/texts.h"

#include <QObject>

namespace i18n {

void relabelOnLanguageChange(QObject* owner, std::function<void()> relabel) {
  relabel();
  onLanguageChange(owner, std::move(relabel));
}

}  // namespace i18n
