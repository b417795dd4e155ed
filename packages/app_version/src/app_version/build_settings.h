#pragma once

#include <string>
#include <vector>

// Values fixed when the program is built (CMake cache variables of
// app_version).
namespace app_version::build_settings {

// The first line of every signed release message (18 ASCII characters).
const char* releaseHeader();
// The release-signing public keys, base64 uncompressed P-256 points, in the
// order they are tried.
std::vector<std::string> trustedReleaseKeys();
// An integer text that replaces the program's own build number, or "".
const char* buildNumberOverride();

}  // namespace app_version::build_settings
