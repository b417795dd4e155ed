#pragma once

// The printer side's application state: one tree of immutable records,
// shared by pointer. A changed tree copies the records on the path to the
// changed field and shares every other record, so "the same record" is a
// pointer comparison. Only the reducers build changed trees.
//
// Each slice's records live in a header of their own under state/slices/;
// this header gathers them and defines the root.

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "shared_kernel/date_time.h"
#include "state/record_support.h"
#include "state/slices/connection_state.h"
#include "state/slices/log_state.h"
#include "state/slices/persistence_state.h"
#include "state/slices/printer_state.h"
#include "state/slices/system_state.h"

namespace app_state {

struct AppState;
using AppStatePtr = std::shared_ptr<const AppState>;


struct AppState {
  PrinterStatePtr printer{};
  PersistenceStatePtr persistenceState{};
  bool minimized = false;
  SystemStatePtr systemState{};
  LogStatePtr logState{};
  ComportConnectionStatePtr connectionState{};

  // The initial tree; the log's "Init" entry is stamped `now` (local time).
  static AppStatePtr initial(shared_kernel::DateTime now);

  struct Changes {
    PrinterStatePtr printer{};  // null keeps the record held
    PersistenceStatePtr persistenceState{};
    std::optional<bool> minimized{};
    SystemStatePtr systemState{};
    LogStatePtr logState{};
    ComportConnectionStatePtr connectionState{};
  };
  AppStatePtr copyWith(const Changes& changes) const;

  // The saved form: printer, persistenceState, minimized, systemState.
  Json toMap() const;
  // The saved form as compact JSON text.
  std::string toJson() const;
  // Builds a tree from a saved form. Throws SavedStateError naming the
  // first key that is missing or of the wrong type. What is not saved takes
  // its initial value; the log's "Init" entry is stamped `now`.
  static AppStatePtr fromMap(const Json& map, shared_kernel::DateTime now);

  // "AppState(printer: PrinterState, persistenceState: PersistenceState,
  // minimized: false, systemState: SystemState(...))"
  std::string toString() const;

  // Equal when the printer, persistence, system and connection records are
  // the same records and `minimized` is equal; the log takes no part.
  friend bool operator==(const AppState& a, const AppState& b);
  std::size_t hash() const;
};

// Equality of two trees held by pointer (the same pointer, or equal roots).
bool sameState(const AppStatePtr& a, const AppStatePtr& b);

}  // namespace app_state

template <>
struct std::hash<app_state::AppState> {
  std::size_t operator()(const app_state::AppState& state) const noexcept { return state.hash(); }
};
