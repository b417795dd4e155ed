#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <qcoro/qcorotask.h>

#include "gps/mirror/port_plan.h"

namespace services {

enum class MirrorSetupOutcome {
  missing,   // the set-up program is not there
  declined,  // it never ran: the administrator prompt was dismissed or refused
  failed,    // it ran and reported failure
  done,      // it ran and made every change
};

struct MirrorSetupResult {
  MirrorSetupOutcome outcome = MirrorSetupOutcome::missing;
  std::string log;  // what it wrote, trimmed; empty for missing and declined
  friend bool operator==(const MirrorSetupResult&, const MirrorSetupResult&) = default;
};

// Starts a program with administrator rights and waits for it to end, with
// both of its output streams written to `logFile`. The program and its
// arguments are handed over as a vector, never as a shell text.
class Elevation {
 public:
  // The exit codes of an elevation that never started the program: prompt
  // dismissed, or not authorised (also: no elevation tool on the machine).
  static constexpr int kDismissed = 126;
  static constexpr int kNotAuthorised = 127;

  virtual ~Elevation() = default;
  // The exit code; throws when the program cannot be waited for.
  virtual QCoro::Task<int> run(std::string program, std::vector<std::string> arguments, std::string logFile) = 0;
};

// `tool` program arguments...: the machine's elevation tool ("pkexec"); an
// empty tool starts the program as it is (tests, or a set-up already run
// with the rights it needs). A tool that cannot be started counts as not
// authorised.
std::unique_ptr<Elevation> makeElevation(std::string tool = "pkexec");

// The set-up program: the installed one that the installed polkit action
// names (pkexec then shows the action's prompt, and the mirror's service
// runs that same program), when it is there; else the one beside the running
// executable (a build tree without an installation).
std::string mirrorSetupProgram();
// The same from the action file `actionFile` and the program's own folder
// `ownFolder`. An action file that is missing, unreadable, over 64 KiB, not
// the action's XML, or naming anything but an executable file called kelvaro
// by its absolute path leaves the program beside the executable.
std::string mirrorSetupProgram(const std::filesystem::path& actionFile, const std::filesystem::path& ownFolder);

// Writes `plan` as plan.json into a new private folder (mode 0700) in the
// system's temporary folder, runs `program` --apply --plan <plan path>
// through `elevation` with its output in setup.log in the same folder, and
// removes the folder whatever happens. The log is read as UTF-8 with bad
// bytes replaced and is trimmed. Throws only when the folder or the plan
// cannot be written or the program cannot be waited for.
QCoro::Task<MirrorSetupResult> runMirrorSetup(gps::PortPlan plan, std::string program, Elevation& elevation);

}  // namespace services
