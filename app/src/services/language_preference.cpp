/*
 * Keeps the chosen language as a tag in the preferences, applies it to the locale settings and
 * then runs the registered refill callbacks. Both restore and set change the locale first and
 * refill last, so the callbacks meet the new language. The callbacks sit in one list for the whole
 * process, with no lock, so calls that use it must not overlap between threads.
 */
#include "services/language_preference.h"

#include <utility>
#include <vector>

#include "foundation/logger.h"

namespace services {
namespace {

// The list is built at the first call, so a registration works even from the static initializer of
// another source file.
std::vector<std::pair<std::string, std::function<void()>>>& holders() {
  static std::vector<std::pair<std::string, std::function<void()>>> list;
  return list;
}

}  // namespace

std::optional<std::string> LanguagePreference::read(foundation::Preferences& prefs) {
  auto tag = prefs.getString(kKey);
  // An empty tag counts as no choice: restore then follows the device and current gives none.
  if (!tag || tag->empty()) return std::nullopt;
  return tag;
}

void LanguagePreference::restore(foundation::Preferences& prefs, i18n::LocaleSettings& locale) {
  if (auto tag = read(prefs)) {
    locale.setLocaleRaw(QString::fromStdString(*tag));
  } else {
    locale.useDeviceLocale();
  }
  refillTextHolders();
}

void LanguagePreference::set(std::optional<i18n::AppLocale> choice, foundation::Preferences& prefs,
                             i18n::LocaleSettings& locale) {
  // The choice holds for this run even when it cannot be saved.
  try {
    if (!choice) {
      prefs.remove(kKey);
    } else {
      prefs.setString(kKey, i18n::languageCode(*choice).toStdString());
    }
  } catch (const foundation::PreferencesError& e) {
    foundation::logger().w("language: the choice could not be saved", e.what());
  }
  if (!choice) {
    locale.useDeviceLocale();
  } else {
    locale.setLocale(*choice);
  }
  refillTextHolders();
}

std::optional<i18n::AppLocale> LanguagePreference::current(foundation::Preferences& prefs) {
  auto tag = read(prefs);
  if (!tag) return std::nullopt;
  return i18n::AppLocaleUtils::instance().parse(QString::fromStdString(*tag));
}

void LanguagePreference::registerTextHolder(const std::string& name, std::function<void()> refill) {
  for (auto& [existing, fn] : holders()) {
    if (existing == name) {
      // Replacing in place keeps the holder's position in the refill order.
      fn = std::move(refill);
      return;
    }
  }
  holders().emplace_back(name, std::move(refill));
}

void LanguagePreference::clearTextHolders() { holders().clear(); }

void LanguagePreference::refillTextHolders() {
  for (const auto& [name, refill] : holders()) {
    // Each refill has its own try, so one that throws a std::exception does not keep the later
    // ones from running.
    try {
      refill();
    } catch (const std::exception& e) {
      foundation::logger().w("language: cannot refill the texts of " + name, e.what());
    }
  }
}

}  // namespace services
