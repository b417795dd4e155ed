#pragma once

// The marking slice: what is printed and the outcome of the last print.

#include <memory>
#include <optional>
#include <string>

#include "shared_kernel/date_time.h"
#include "state/record_support.h"

namespace app_state {

struct MarkingState;

using MarkingStatePtr = std::shared_ptr<const MarkingState>;

struct MarkingState {
  std::string id{};          // the marking ID, printed on the second row (saved)
  std::string contractor{};  // the contract text, printed on the first row (saved)
  bool isQuorvane = false; // unique-log marking mode (not saved)
  std::string row1{};        // rows of the last completed print (not saved)
  std::string row2{};
  std::optional<std::string> error{};                 // code of the last print's failure, none on success
  std::optional<shared_kernel::DateTime> completedAt{};  // when the last print completed or failed
  std::string logoName{};    // display name of the chosen contractor logo, "" for none (saved)
  bool activeLogo = false; // print the logo's glyph before the contract text (saved)

  struct Changes {
    std::optional<std::string> id{}, contractor{};
    std::optional<bool> isQuorvane{};
    std::optional<std::string> row1{}, row2{}, error{};
    std::optional<shared_kernel::DateTime> completedAt{};
    std::optional<std::string> logoName{};
    std::optional<bool> activeLogo{};
  };
  // Fields given as none keep their value.
  MarkingStatePtr copyWith(const Changes& changes) const;
  // The copy of a print completion: all four outcome fields from the
  // completion, `error` included when it is none.
  MarkingStatePtr withPrintCompleted(std::string row1, std::string row2, std::optional<std::string> error,
                                     shared_kernel::DateTime completedAt) const;

  Json toMap() const;
  std::string toJson() const;
  static MarkingStatePtr fromMap(const Json& map);
  // "MarkingState(id: 7, contractor: A, logoName: , activeLogo: false)"
  std::string toString() const;
};

}  // namespace app_state
