#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "foundation/preferences.h"
#include "i18n/app_locale.h"
#include "i18n/locale_settings.h"
#include "services/preferences/preference_cache.h"

namespace services {

// The text holders of parts that do not read the texts themselves, each
// with the refresher that fills it again from the current language, by
// name; they run in the order of first registration.
class LanguageTextHolders {
 public:
  // The program's list, the one its composition root installed; stops the
  // program with a message when none is.
  static LanguageTextHolders& instance();

  // A text holder to refill after each language change, by name ("gps",
  // "appVersion"); registering a name again replaces its refresher.
  void add(const std::string& name, std::function<void()> refill);
  void clear() { _holders.clear(); }
  // Runs every refresher; a failing one is logged and the rest still run.
  void refillAll() const;

 private:
  std::vector<std::pair<std::string, std::function<void()>>> _holders;
};

// The user's language choice (English, Swedish, or follow the device) under
// the preference "languageTag". After every restore and set the text holders
// of parts that do not read the texts themselves (the GPS component, the
// update banner) are filled again from the current language, through the
// refreshers those parts registered in `holders`.
class LanguagePreference {
 public:
  static constexpr const char* kKey = "languageTag";

  // Switches the texts to the stored choice (the device's locale when none).
  static void restore(foundation::Preferences& prefs, i18n::LocaleSettings& locale, const LanguageTextHolders& holders);
  // Stores the choice (none: removes it and follows the device), switches
  // the texts and refills the text holders.
  static void set(std::optional<i18n::AppLocale> choice, foundation::Preferences& prefs,
                  i18n::LocaleSettings& locale, const LanguageTextHolders& holders);
  // The stored choice; none when the device's locale is followed.
  static std::optional<i18n::AppLocale> current(foundation::Preferences& prefs);

 private:
  static std::optional<std::string> read(foundation::Preferences& prefs);
};

}  // namespace services
