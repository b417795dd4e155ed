#pragma once

#include <optional>
#include <string>
#include <vector>

#include "state/app_state.h"

namespace app_chains {

// One built-in logo that can stand in front of the contract text: the
// character the module's font prints as this logo, and its picture for the
// pages.
struct ContractorLogo {
  std::string name;
  std::string glyph;
  std::string assetPath;

  friend bool operator==(const ContractorLogo&, const ContractorLogo&) = default;

  // The four built-in logos (glyphs 4, 5, 6 and 7).
  static const std::vector<ContractorLogo>& builtIn();
  // The first built-in logo of that name, else the empty logo.
  static const ContractorLogo& byName(const std::string& name);
  // All three fields empty.
  static const ContractorLogo& empty();
};

// The marking's logo (by its logo name).
const ContractorLogo& logoOf(const app_state::MarkingState& marking);

// What the module prints for the marking: the logo's glyph when the logo is
// active, the contractor (the given one, else the marking's), a line feed,
// and the ID.
std::string printText(const app_state::MarkingState& marking, const std::optional<std::string>& contractor = {});

}  // namespace app_chains
