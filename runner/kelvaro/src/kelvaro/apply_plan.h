#pragma once

#include <sys/types.h>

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

// The machine's own folder of the mirror's files.
inline constexpr const char* kMachineFolder = "/etc/quarnel";

// The user who started the set-up: the elevation's caller ($PKEXEC_UID, set
// by pkexec), else the real user.
uid_t invokingUser();
// Who besides root may own the folder `machineFolder`: the running user when
// the folder is not the machine's own (tests point it elsewhere through the
// environment, never through a plan); none for the machine's own folder.
std::optional<uid_t> alsoTrustedOwner(const std::filesystem::path& machineFolder);

// Where the set-up writes and how the mirror is restarted.
struct ApplyTarget {
  std::filesystem::path machineFolder = gps::mirrorMachineFolder();
  std::filesystem::path devices = gps::deviceFolder();
  // Restarts the mirror after the files are written; gives false (with its
  // lines in the log) when it could not.
  std::function<bool(std::ostream& log)> restartMirror;
  // Besides root, who may own the machine's folder and the folders on the
  // way to a source device (alsoTrustedOwner).
  std::optional<uid_t> trustedOwner;
  // The user who must own the plan file.
  uid_t caller = invokingUser();
};

// What the set-up accepts as the mirror's source: a named end of a pair after
// the set-up, or an existing character device in /dev (or the device folder)
// whose folders belong to root (or `alsoTrusted`) and let nobody else change
// them (openDevice); `device` is that device's number, which the mirror
// checks at every opening.
struct SourceCheck {
  std::string refusal;  // empty when the source is accepted
  std::optional<dev_t> device;
};
SourceCheck checkSource(const std::string& source, const std::vector<gps::Com0comPair>& after,
                        const std::filesystem::path& devices, std::optional<uid_t> alsoTrusted = std::nullopt);

// Whether `text` holds a control character (C0, DEL, or C1 in UTF-8), which
// would break or forge a line of the operator's log.
bool hasControlCharacters(const std::string& text);

// The pair list after `plan`: kept pairs with their new names, new pairs at
// the lowest free numbers, removed ones gone; by number.
std::vector<gps::Com0comPair> pairsAfter(const gps::PortPlan& plan, const std::vector<gps::Com0comPair>& installed);
// The mirror file for `mirror` over the pairs after the set-up: each output's
// hub side is the hidden end of the pair it reads from; names that lie in the
// device folder are written as the paths programs open. Throws
// std::invalid_argument when an output's pair has no hidden end.
gps::GpsMirrorConfig configFor(const gps::MirrorSpec& mirror, const std::vector<gps::Com0comPair>& pairs,
                               const std::filesystem::path& devices);
// Reads the plan at `planFile` (a regular file of the caller's, never through
// a link, at most 64 KiB), checks it again against the installed pairs and
// refuses any result the readers of the files would refuse, and only then
// writes the pair list and the mirror file into the machine's folder and
// restarts the mirror. Every line written to `log` is meant for the operator.
int applyPlan(const std::filesystem::path& planFile, std::ostream& log, const ApplyTarget& target);

// Which process the pid file may name: one run by root (or `alsoTrusted`)
// whose executable is the file `helper` (the helper itself, as it runs).
struct MirrorIdentity {
  std::optional<uid_t> alsoTrusted;
  std::filesystem::path helper = "/proc/self/exe";
};

// The machine's restart: a hang-up signal to the running mirror its pid file
// names (only a process of `identity`; any other makes the pid file stale),
// else the service manager when one runs, else a line saying neither runs.
bool restartMirrorService(const std::filesystem::path& machineFolder, std::ostream& log,
                          const MirrorIdentity& identity = {});

// The pid file of a running mirror.
std::filesystem::path pidFilePath(const std::filesystem::path& machineFolder);

}  // namespace kelvaro
