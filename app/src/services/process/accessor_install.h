#pragma once

// What the services' accessors return: PreferenceCache::instance(),
// LanguageTextHolders::instance() and LightweightMode::notifier(). Each call
// makes its object (may be none) the accessor's and returns the one it
// replaces; with none installed the accessor stops the program with a
// message. Only the composition root calls these, through ProcessWide.

#include "services/preferences/language_preference.h"
#include "services/preferences/lightweight_mode.h"
#include "services/preferences/preference_cache.h"

namespace services {

PreferenceCache* installPreferenceCache(PreferenceCache* cache);
LanguageTextHolders* installLanguageTextHolders(LanguageTextHolders* holders);
LightweightMode* installLightweightMode(LightweightMode* mode);

}  // namespace services
