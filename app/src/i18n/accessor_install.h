#pragma once

// What the language's accessors return: AppLocaleUtils::instance() and
// LocaleSettings::instance(). Each call makes its object (may be none) the
// accessor's and returns the one it replaces; with none installed the
// accessor stops the program with a message. Only the composition root calls
// these, through services::ProcessWide.

#include "i18n/app_locale.h"
#include "i18n/locale_settings.h"

namespace i18n {

const AppLocaleUtils* installAppLocaleUtils(const AppLocaleUtils* utils);
LocaleSettings* installLocaleSettings(LocaleSettings* settings);

}  // namespace i18n
