#pragma once

// The program's installers in storage as the software update dialog lists
// them.

#include <string>

namespace services {

// One installer of the program's storage folder.
struct ReleaseFile {
  // The file name, e.g. "brannoc-1.0.0-26112501.msi".
  std::string name;

  friend bool operator==(const ReleaseFile&, const ReleaseFile&) = default;
};

}  // namespace services
