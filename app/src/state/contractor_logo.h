#pragma once

#include <span>
#include <string>
#include <string_view>

namespace app_state {

// A built-in logo the module can print in front of the contract text. The
// module's font prints `glyph` (one control character) as the logo; the
// pages show the picture at `assetPath` (a resource under ":/").
struct ContractorLogo {
  std::string name{};       // display name, stored as MarkingState::logoName
  std::string glyph{};      // one character, empty for the empty logo
  std::string assetPath{};  // "assets/logos/<file>", empty for the empty logo

  bool isEmpty() const { return glyph.empty(); }
  friend bool operator==(const ContractorLogo&, const ContractorLogo&) = default;

  // The built-in logos, in the order the pages list them.
  static std::span<const ContractorLogo> all();
  // The first built-in logo whose name equals `name` exactly; the empty logo
  // when none does.
  static const ContractorLogo& byName(std::string_view name);
  // The logo of no logo: all three fields empty.
  static const ContractorLogo& empty();
};

}  // namespace app_state
