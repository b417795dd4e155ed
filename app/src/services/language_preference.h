#pragma once

#include <functional>
#include <optional>
#include <string>

#include "foundation/preferences.h"
#include "i18n/app_locale.h"
#include "i18n/locale_settings.h"
#include "services/preference_cache.h"

namespace services {

// The user's language choice (English, Swedish, or follow the device) under
// the preference "languageTag". After every restore and set the text holders
// of parts that do not read the texts themselves (the GPS component, the
// update banner) are filled again from the current language, through the
// refreshers those parts register.
class LanguagePreference {
 public:
  static constexpr const char* kKey = "languageTag";

  // Switches the texts to the stored choice (the device's locale when none).
  static void restore(foundation::Preferences& prefs = PreferenceCache::instance(),
                      i18n::LocaleSettings& locale = i18n::LocaleSettings::instance());
  // Stores the choice (none: removes it and follows the device), switches
  // the texts and refills the text holders.
  static void set(std::optional<i18n::AppLocale> choice,
                  foundation::Preferences& prefs = PreferenceCache::instance(),
                  i18n::LocaleSettings& locale = i18n::LocaleSettings::instance());
  // The stored choice; none when the device's locale is followed.
  static std::optional<i18n::AppLocale> current(foundation::Preferences& prefs = PreferenceCache::instance());

  // A text holder to refill after each language change, by name ("gps",
  // "appVersion"); registering a name again replaces its refresher. They run
  // in the order of first registration.
  static void registerTextHolder(const std::string& name, std::function<void()> refill);
  static void clearTextHolders();

 private:
  static std::optional<std::string> read(foundation::Preferences& prefs);
  static void refillTextHolders();
};

}  // namespace services
