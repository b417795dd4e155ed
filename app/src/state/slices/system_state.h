#pragma once

// The system slice: the application's identity.

#include <memory>
#include <string>

#include "state/record_support.h"

namespace app_state {

struct SystemState;

using SystemStatePtr = std::shared_ptr<const SystemState>;

// The application's identity from the package information; replaced whole.
struct SystemState {
  std::string appName{};
  std::string packageName{};
  std::string version = "0.0.0";
  std::string buildNumber = "0";

  Json toMap() const;
  std::string toJson() const;
  static SystemStatePtr fromMap(const Json& map);
  // "SystemState(appName: a, packageName: p, version: 1.0.0, buildNumber: 7)"
  std::string toString() const;
};

}  // namespace app_state
