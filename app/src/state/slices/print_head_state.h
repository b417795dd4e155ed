#pragma once

// The print-head slice: cleaning and nozzle adjusting.

#include <memory>
#include <optional>
#include <string>

#include "state/record_support.h"

namespace app_state {

struct PrintHeadState;

using PrintHeadStatePtr = std::shared_ptr<const PrintHeadState>;

struct PrintHeadState {
  bool moveHead = false;      // move the arm while cleaning
  Int nozzles = 0;            // nozzle chosen for cleaning, 0..16
  bool cleanOneTime = false;  // a repeated cleaning run is active
  Int adjustNozzleOne = 0;    // the pair of nozzles to adjust, 0..16
  Int adjustNozzleTwo = 0;
  bool adjust = false;        // nozzle adjusting is running

  struct Changes {
    std::optional<bool> moveHead{};
    std::optional<Int> nozzles{};
    std::optional<bool> cleanOneTime{};
    std::optional<Int> adjustNozzleOne{}, adjustNozzleTwo{};
    std::optional<bool> adjust{};
  };
  PrintHeadStatePtr copyWith(const Changes& changes) const;

  Json toMap() const;
  std::string toJson() const;
  static PrintHeadStatePtr fromMap(const Json& map);
  // "PrintHeadState(moveHead: false, nozzles: 0, ...)"
  std::string toString() const;
};

}  // namespace app_state
