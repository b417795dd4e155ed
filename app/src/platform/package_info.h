#pragma once

#include <optional>
#include <string>

namespace platform {

// What the program knows about its own build.
struct PackageInfo {
  std::string appName;
  std::string packageName;
  std::string version;      // "1.0.0"
  std::string buildNumber;  // "26112501"; "" when the version carries none

  bool operator==(const PackageInfo&) const = default;
};

// Splits a product version "1.0.0+26112501" at "+" into version and build.
PackageInfo packageInfoFrom(const std::string& appName, const std::string& packageName,
                            const std::string& productVersion);

// The package information of the running program, from the application's
// name, organisation domain and version.
class PackageInfoService {
 public:
  virtual ~PackageInfoService() = default;
  virtual PackageInfo read() const;
};

}  // namespace platform
