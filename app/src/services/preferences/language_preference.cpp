/*
 * Stores the language choice as a tag, applies it to the locale settings and has the text holders
 * filled again. The holders are an object handed to restore and set, and the program installs one
 * through installLanguageTextHolders before instance is used. Both restore and set switch the
 * locale before they call refillAll, so the refill callbacks meet the new language.
 */
#include "services/preferences/language_preference.h"

#include <utility>
#include <vector>

#include "foundation/logger.h"
#include "services/process/accessor_install.h"

namespace services {
namespace {

// A plain pointer that owns nothing: whoever installs the holders keeps them alive until another
// pointer, or null, is installed.
LanguageTextHolders* installedHolders = nullptr;

}  // namespace

LanguageTextHolders* installLanguageTextHolders(LanguageTextHolders* holders) {
  // Gives back the previous pointer, so that a caller can install its own for a while and then put
  // the earlier one back.
  return std::exchange(installedHolders, holders);
}

LanguageTextHolders& LanguageTextHolders::instance() {
  // qFatal ends the program, so the dereference below is reached only with holders installed.
  if (!installedHolders) qFatal("LanguageTextHolders: none installed by the program");
  return *installedHolders;
}

void LanguageTextHolders::add(const std::string& name, std::function<void()> refill) {
  for (auto& [existing, fn] : _holders) {
    if (existing == name) {
      // A known name keeps its place in the order and gets only the new callback; the old one is
      // dropped.
      fn = std::move(refill);
      return;
    }
  }
  _holders.emplace_back(name, std::move(refill));
}

void LanguageTextHolders::refillAll() const {
  // A refill must not add holders to this object, since that could move the vector's elements
  // while the loop walks them.
  for (const auto& [name, refill] : _holders) {
    try {
      refill();
    } catch (const std::exception& e) {
      foundation::logger().w("language: cannot refill the texts of " + name, e.what());
    }
  }
}

std::optional<std::string> LanguagePreference::read(foundation::Preferences& prefs) {
  auto tag = prefs.getString(kKey);
  if (!tag || tag->empty()) return std::nullopt;
  return tag;
}

void LanguagePreference::restore(foundation::Preferences& prefs, i18n::LocaleSettings& locale,
                                 const LanguageTextHolders& holders) {
  if (auto tag = read(prefs)) {
    locale.setLocaleRaw(QString::fromStdString(*tag));
  } else {
    locale.useDeviceLocale();
  }
  holders.refillAll();
}

void LanguagePreference::set(std::optional<i18n::AppLocale> choice, foundation::Preferences& prefs,
                             i18n::LocaleSettings& locale, const LanguageTextHolders& holders) {
  // The choice holds for this run even when it cannot be saved.
  try {
    if (!choice) {
      prefs.remove(kKey);
    } else {
      prefs.setString(kKey, i18n::languageCode(*choice).toStdString());
    }
  } catch (const foundation::PreferencesError& e) {
    // A PreferencesError ends here, so the locale switch and the refill below still run; after a
    // restart, restore goes by whatever the preferences then hold.
    foundation::logger().w("language: the choice could not be saved", e.what());
  }
  if (!choice) {
    locale.useDeviceLocale();
  } else {
    locale.setLocale(*choice);
  }
  holders.refillAll();
}

std::optional<i18n::AppLocale> LanguagePreference::current(foundation::Preferences& prefs) {
  auto tag = read(prefs);
  if (!tag) return std::nullopt;
  // Reads the stored tag and not the active locale, so after a failed save the result can differ
  // from the language in use.
  return i18n::AppLocaleUtils().parse(QString::fromStdString(*tag));
}

}  // namespace services
