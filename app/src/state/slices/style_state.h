#pragma once

// The style slice: the text format and the number of rows.

#include <memory>

#include "state/record_support.h"
#include "state/slices/text_format.h"

namespace app_state {

struct StyleState;

using StyleStatePtr = std::shared_ptr<const StyleState>;

struct StyleState {
  TextFormatPtr textFormat{};
  // 1 in every state this program builds; saved and read back.
  Int numberOfRows = 1;

  // A copy with a new text format, keeping numberOfRows.
  StyleStatePtr copyWith(TextFormatPtr textFormat) const;

  Json toMap() const;
  std::string toJson() const;
  static StyleStatePtr fromMap(const Json& map);
};

}  // namespace app_state
