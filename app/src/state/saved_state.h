#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "foundation/preferences.h"
#include "state/app_state.h"

namespace app_state {

// The preference key under which the application state is saved.
inline constexpr const char* kSavedStateKey = "appStateQuorvane";

// Reads the saved application state from the preference store.
class SavedState {
 public:
  // Saved texts longer than this, or nested deeper, are not read.
  static constexpr std::size_t kMaxBytes = 4 * 1024 * 1024;
  static constexpr std::size_t kMaxDepth = 32;

  // The decoded JSON object held under "appStateQuorvane", or none when
  // nothing is saved. A text that is not a JSON object (or is too large or
  // too deep) gives none, with the reason written to the console; decoding
  // errors never escape. A failure of the preference store itself does.
  static std::optional<Json> load(foundation::Preferences& preferences);
};

}  // namespace app_state
