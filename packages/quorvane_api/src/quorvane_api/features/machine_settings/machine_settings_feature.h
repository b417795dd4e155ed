#pragma once

namespace quorvane_api {

// The client's place for machine-wide settings; it holds and does nothing yet.
class MachineSettingsFeature {};

}  // namespace quorvane_api
