#pragma once

// The shell's own strips, top to bottom, which features place theirs after
// (program::Program::addShellStrip):
// - after kAppBarStart: in the app bar's first place, before its buttons;
// - after kAppBar: below the app bar, above the module update banner;
// - after kModuleUpdateBanner: below the module update banner.
// A strip placed after a name that nothing holds goes last.

namespace ui::shell {

inline constexpr char kAppBarStart[] = "appBarStart";
inline constexpr char kAppBar[] = "appBar";
inline constexpr char kModuleUpdateBanner[] = "moduleUpdateBanner";

}  // namespace ui::shell
