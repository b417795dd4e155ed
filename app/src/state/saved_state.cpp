/*
 * Reads the saved state's text and parses it under a size and a depth limit, turning malformed
 * text into none plus a console line. The size is checked before any parsing, the depth while it
 * runs.
 */
#include "state/saved_state.h"

#include <iostream>

namespace app_state {

std::optional<Json> SavedState::load(foundation::Preferences& preferences) {
  const std::optional<std::string> text = preferences.getString(kSavedStateKey);
  if (!text) return std::nullopt;
  if (text->size() > kMaxBytes) {
    std::cerr << "SavedState: the saved state is larger than " << kMaxBytes << " bytes; not read\n";
    return std::nullopt;
  }
  bool tooDeep = false;
  // The outermost object starts at depth 0, so 32 nested levels pass and the start of a 33rd sets
  // the flag.
  const Json::parser_callback_t depthGuard = [&tooDeep](int depth, Json::parse_event_t event, Json&) {
    if (event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start) {
      if (static_cast<std::size_t>(depth) >= kMaxDepth) tooDeep = true;
    }
    return !tooDeep;
  };
  Json decoded;
  try {
    decoded = Json::parse(*text, depthGuard);
  } catch (const Json::exception& e) {
    std::cerr << "SavedState: the saved state is not valid JSON: " << e.what() << "\n";
    return std::nullopt;
  }
  // Returning false from the callback discards values without throwing, so only the flag tells
  // this case apart.
  if (tooDeep) {
    std::cerr << "SavedState: the saved state is nested deeper than " << kMaxDepth << " levels; not read\n";
    return std::nullopt;
  }
  if (!decoded.is_object()) {
    std::cerr << "SavedState: the saved state is not a JSON object\n";
    return std::nullopt;
  }
  return decoded;
}

}  // namespace app_state
