/*
 * Adds startup steps that restore the saved language and the lightweight mode.
 */
#include "services/preferences/preferences_install.h"

#include "foundation/preferences.h"
#include "services/preferences/language_preference.h"
#include "services/preferences/lightweight_mode.h"

namespace services {

using program::now;
using program::Program;

void installPreferences(Program& program) {
  // The steps keep this pointer and fetch the preferences only when they run, so the program
  // object must still exist then.
  Program* p = &program;
  program.startup().add(
      now("language", [p] {
        LanguagePreference::restore(p->get<foundation::Preferences>(), i18n::LocaleSettings::instance(),
                                    LanguageTextHolders::instance());
      }));
  program.startup().add(
      now("lightweight mode", [p] { LightweightMode::restore(p->get<foundation::Preferences>()); }));
}

}  // namespace services
