#pragma once

// The printer slice: the module's values and its style, marking and print-head
// records.

#include <memory>
#include <optional>
#include <string>

#include "state/record_support.h"
#include "state/slices/marking_state.h"
#include "state/slices/print_head_state.h"
#include "state/slices/style_state.h"

namespace app_state {

struct PrinterState;

using PrinterStatePtr = std::shared_ptr<const PrinterState>;

struct PrinterState {
  StyleStatePtr style{};
  MarkingStatePtr marking{};
  PrintHeadStatePtr printhead{};
  Int sensor1 = 0;
  Int sensor2 = 0;
  Int softwareVersion = 0;
  bool connected = false;         // the module answers
  bool powerPlaneActive = false;  // printing, cleaning and adjusting need it
  bool radiatorActive = false;
  bool moveHeadInOut = false;     // the arm was last sent out rather than in
  Int headHome = 0;               // not 0: the head is at home
  Int inkPressure = 0;            // raw ink-pressure sensor value

  struct Changes {
    StyleStatePtr style{};  // null keeps the record held
    MarkingStatePtr marking{};
    PrintHeadStatePtr printhead{};
    std::optional<Int> sensor1{}, sensor2{}, softwareVersion{};
    std::optional<bool> connected{}, powerPlaneActive{}, radiatorActive{}, moveHeadInOut{};
    std::optional<Int> headHome{}, inkPressure{};
  };
  PrinterStatePtr copyWith(const Changes& changes) const;

  Json toMap() const;
  std::string toJson() const;
  static PrinterStatePtr fromMap(const Json& map);
  std::string toString() const { return defaultTextForm("PrinterState"); }
};

}  // namespace app_state
