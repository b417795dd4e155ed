#pragma once

// The reducers: pure functions from the current state and an action to the
// next state. Each slice reducer returns its very slice when the action does
// not concern it, and the root reducer returns the current state itself
// when no slice changed.

#include <optional>
#include <string>

#include "state/actions.h"
#include "state/app_state.h"

namespace app_state {

AppStatePtr appReducer(const AppStatePtr& state, const Action& action);

PrinterStatePtr printerReducer(const PrinterStatePtr& printer, const Action& action);
MarkingStatePtr markingReducer(const MarkingStatePtr& marking, const Action& action);
PrintHeadStatePtr printHeadReducer(const PrintHeadStatePtr& printhead, const Action& action);
StyleStatePtr styleReducer(const StyleStatePtr& style, const Action& action);
PersistenceStatePtr persistenceReducer(const PersistenceStatePtr& persistence, const Action& action);
LogStatePtr logReducer(const LogStatePtr& log, const Action& action);
ComportConnectionStatePtr connectionReducer(const ComportConnectionStatePtr& connection, const Action& action);

// The ID after `id` when it reads as a whole decimal number (optional sign,
// blanks around it ignored; any length): "0099" gives "100", "-1" gives "0".
// None for any other text ("12A", "").
std::optional<std::string> nextMarkingId(const std::string& id);

}  // namespace app_state
