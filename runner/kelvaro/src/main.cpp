// The GPS mirror's set-up and running program.
//
//   kelvaro --apply --plan <file>   apply a set-up plan (run elevated)
//   kelvaro --mirror                make the port pairs and copy the GPS
//
// The machine-wide files lie in $ProgramData/quarnel (else /etc/quarnel) and
// the named ends' links in $BRANNOC_DEVICE_DIR (else /dev).

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "gps/mirror/virtual_pairs.h"
#include "gps/mirror_config.h"
#include "kelvaro/apply_plan.h"
#include "kelvaro/mirror_relay.h"

namespace {

int signalPipe[2] = {-1, -1};

void onSignal(int number) {
  const char code = static_cast<char>(number);
  [[maybe_unused]] const auto written = ::write(signalPipe[1], &code, 1);
}

int usage() {
  std::cerr << "Usage: kelvaro --apply --plan <plan file>\n       kelvaro --mirror\n";
  return kelvaro::kBadArguments;
}

int runMirror() {
  const auto machineFolder = gps::mirrorMachineFolder();
  const auto devices = gps::deviceFolder();
  if (::pipe2(signalPipe, O_CLOEXEC) != 0) return kelvaro::kWriteFailed;
  struct sigaction action {};
  action.sa_handler = onSignal;
  sigemptyset(&action.sa_mask);
  for (int number : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(number, &action, nullptr);
  ::signal(SIGPIPE, SIG_IGN);

  auto log = [](const std::string& line) { std::cout << "kelvaro: " << line << std::endl; };
  std::error_code error;
  std::filesystem::create_directories(machineFolder, error);
  const auto pidFile = kelvaro::pidFilePath(machineFolder);
  std::ofstream(pidFile) << ::getpid() << "\n";

  kelvaro::MirrorRelay relay(devices, log);
  while (true) {
    relay.build(gps::readInstalledPairs(machineFolder / "virtual_pairs.json").pairs,
                gps::GpsMirrorConfig::read((machineFolder / "gps_mirror.json").string()));
    log("Ready.");
    relay.run(signalPipe[0]);
    char code = 0;
    if (::read(signalPipe[0], &code, 1) == 1 && code == SIGHUP) {
      log("Reloading the set-up.");
      continue;
    }
    break;
  }
  relay.tearDown();
  std::filesystem::remove(pidFile, error);
  log("Stopped.");
  return kelvaro::kDone;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 1 && args[0] == "--mirror") return runMirror();
  if (args.size() == 3 && args[0] == "--apply" && args[1] == "--plan") {
    kelvaro::ApplyTarget target;
    target.restartMirror = [folder = target.machineFolder](std::ostream& log) {
      return kelvaro::restartMirrorService(folder, log);
    };
    const int code = kelvaro::applyPlan(args[2], std::cout, target);
    std::cout.flush();
    return code;
  }
  return usage();
}
