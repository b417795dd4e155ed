/*
 * Keeps one constant table of the built-in logos, made on first use, which listing and lookup both
 * read; the references and spans handed out therefore stay valid while the program runs.
 */
#include "state/contractor_logo.h"

#include <array>

namespace app_state {

namespace {

const std::array<ContractorLogo, 4>& table() {
  static const std::array<ContractorLogo, 4> logos{{
      {"Spruce", std::string(1, '\x04'), "assets/logos/spruce.svg"},
      {"Pine", std::string(1, '\x05'), "assets/logos/pine.svg"},
      {"Birch", std::string(1, '\x06'), "assets/logos/birch.svg"},
      {"Star", std::string(1, '\x07'), "assets/logos/star.svg"},
  }};
  return logos;
}

}  // namespace

std::span<const ContractorLogo> ContractorLogo::all() { return table(); }

const ContractorLogo& ContractorLogo::empty() {
  static const ContractorLogo none{};
  return none;
}

// Case counts: "star" does not match "Star" and gives the empty logo.
const ContractorLogo& ContractorLogo::byName(std::string_view name) {
  for (const auto& logo : table()) {
    if (logo.name == name) return logo;
  }
  return empty();
}

}  // namespace app_state
