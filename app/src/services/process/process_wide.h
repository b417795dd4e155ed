#pragma once

#include "app_version/error_reporter.h"
#include "communication/bootloader/bundled_firmware.h"
#include "foundation/preferences.h"
#include "i18n/accessor_install.h"
#include "services/process/accessor_install.h"
#include "services/process/installed.h"

namespace services {

// The objects the whole program reaches through an accessor (`instance()`,
// `notifier()`, `carriedFilesRoot()`): the error reporter, the folder of the
// carried files, the language rules, the preference cache, the language and
// its texts, the language's text holders and the lightweight-mode notifier.
// Made in that order and installed as each accessor's object as they are
// made; on destruction each accessor gets back what it returned before
// (none in the program) and the objects go in the reverse order. The error
// reporter goes last, so it still hears of errors while the others go.
//
// The composition root makes one first, before any window or service, and
// destroys it last, before the application object goes. The language needs
// the application object (it installs the texts into it).
class ProcessWide {
 public:
  // The preference cache reads and writes `store`.
  explicit ProcessWide(foundation::Preferences& store = foundation::Preferences::system());
  ProcessWide(const ProcessWide&) = delete;
  ProcessWide& operator=(const ProcessWide&) = delete;

  app_version::ErrorReporter& errorReporter() { return *_errorReporter.object; }
  PreferenceCache& preferences() { return *_preferences.object; }
  i18n::LocaleSettings& locale() { return *_locale.object; }

 private:
  // Made in this order, destroyed in the reverse.
  Installed<app_version::ErrorReporter, &app_version::installErrorReporter> _errorReporter;
  Installed<communication::CarriedFiles, &communication::installCarriedFiles> _carriedFiles;
  Installed<i18n::AppLocaleUtils, &i18n::installAppLocaleUtils> _localeUtils;
  Installed<PreferenceCache, &installPreferenceCache> _preferences;
  Installed<i18n::LocaleSettings, &i18n::installLocaleSettings> _locale;
  Installed<LanguageTextHolders, &installLanguageTextHolders> _textHolders;
  Installed<LightweightMode, &installLightweightMode> _lightweightMode;
};

}  // namespace services
