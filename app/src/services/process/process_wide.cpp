/*
 * Makes the program-wide objects, handing the store to the preference cache.
 */
#include "services/process/process_wide.h"

namespace services {

ProcessWide::ProcessWide(foundation::Preferences& store) : _preferences(store) {}

}  // namespace services
