#pragma once

#include <memory>
#include <utility>

#include "foundation/preferences.h"
#include "i18n/accessor_install.h"
#include "services/accessor_install.h"

namespace services {

// The objects the whole program reaches through an accessor (`instance()`,
// `notifier()`): the language rules, the preference cache, the language and
// its texts, the language's text holders and the lightweight-mode notifier.
// Made in that order and installed as each accessor's object as they are
// made; on destruction each accessor gets back what it returned before
// (none in the program) and the objects go in the reverse order.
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

  PreferenceCache& preferences() { return *_preferences.object; }
  i18n::LocaleSettings& locale() { return *_locale.object; }

 private:
  // One object, installed as its accessor's while it lives; the accessor
  // gets back its previous object before this one goes.
  template <typename T, auto install>
  struct Installed {
    template <typename... Args>
    explicit Installed(Args&&... args)
        : object(std::make_unique<T>(std::forward<Args>(args)...)), previous(install(object.get())) {}
    ~Installed() { install(previous); }
    Installed(const Installed&) = delete;
    Installed& operator=(const Installed&) = delete;

    std::unique_ptr<T> object;
    decltype(install(nullptr)) previous;
  };

  // Made in this order, destroyed in the reverse.
  Installed<i18n::AppLocaleUtils, &i18n::installAppLocaleUtils> _localeUtils;
  Installed<PreferenceCache, &installPreferenceCache> _preferences;
  Installed<i18n::LocaleSettings, &i18n::installLocaleSettings> _locale;
  Installed<LanguageTextHolders, &installLanguageTextHolders> _textHolders;
  Installed<LightweightMode, &installLightweightMode> _lightweightMode;
};

}  // namespace services
