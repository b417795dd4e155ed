#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "gps/mirror/port_plan.h"
#include "gps/mirror/virtual_pairs.h"
#include "gps/mirror_config.h"

namespace kelvaro {

// Exit codes of the set-up program. 126 and 127 are never used: they are the
// elevation's own (prompt dismissed, not authorised).
enum ExitCode : int {
  kDone = 0,
  kBadArguments = 2,
  kBadPlan = 3,
  kPlanRejected = 4,
  kWriteFailed = 5,
  kRestartFailed = 6,
};

// Where the set-up writes and how the mirror is restarted.
struct ApplyTarget {
  std::filesystem::path machineFolder = gps::mirrorMachineFolder();
  std::filesystem::path devices = gps::deviceFolder();
  // Restarts the mirror after the files are written; gives false (with its
  // lines in the log) when it could not.
  std::function<bool(std::ostream& log)> restartMirror;
};

// The pair list after `plan`: kept pairs with their new names, new pairs at
// the lowest free numbers, removed ones gone; by number.
std::vector<gps::Com0comPair> pairsAfter(const gps::PortPlan& plan, const std::vector<gps::Com0comPair>& installed);
// The mirror file for `mirror` over the pairs after the set-up: each output's
// hub side is the hidden end of the pair it reads from; names that lie in the
// device folder are written as the paths programs open. Throws
// std::invalid_argument when an output's pair has no hidden end.
gps::GpsMirrorConfig configFor(const gps::MirrorSpec& mirror, const std::vector<gps::Com0comPair>& pairs,
                               const std::filesystem::path& devices);
// Why the mirror may not read `source` (an empty text when it may): a pair
// end's name, or an absolute path without "..", in /dev or the device folder,
// that is a character device when it exists.
std::string sourceRefusal(const std::string& source, const std::filesystem::path& devices);

// Reads the plan at `planFile`, checks it again against the installed pairs,
// and only then writes the pair list and the mirror file and restarts the
// mirror. Every line written to `log` is meant for the operator.
int applyPlan(const std::filesystem::path& planFile, std::ostream& log, const ApplyTarget& target);

// The machine's restart: the service manager when one runs, else a signal to
// a mirror started by hand (its pid file), else a line saying neither runs.
bool restartMirrorService(const std::filesystem::path& machineFolder, std::ostream& log);

// The pid file of a running mirror.
std::filesystem::path pidFilePath(const std::filesystem::path& machineFolder);

}  // namespace kelvaro
