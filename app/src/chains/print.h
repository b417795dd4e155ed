#pragma once

#include <optional>
#include <string>

#include "state/app_state.h"
#include "state/contractor_logo.h"

namespace app_chains {

using app_state::ContractorLogo;

// The codes a failed print is told by that are the print's own; every other
// failure is told by its foundation::CodedError code.
namespace print_failures {
// A tag print without an active harvest-object session.
inline constexpr const char* noHarvestObject = "print.no_harvest_object";
// A failure that carries no code.
inline constexpr const char* unknown = "unknown";
}  // namespace print_failures

// The marking's logo (by its logo name).
const ContractorLogo& logoOf(const app_state::MarkingState& marking);

// What the module prints for the marking: the logo's glyph when the logo is
// active, the contractor (the given one, else the marking's), a line feed,
// and the ID.
std::string printText(const app_state::MarkingState& marking, const std::optional<std::string>& contractor = {});

}  // namespace app_chains
