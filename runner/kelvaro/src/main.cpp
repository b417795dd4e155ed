// The GPS mirror's set-up and running program.
//
//   kelvaro --apply --plan <file>   apply a set-up plan (run elevated)
//   kelvaro --mirror                make the port pairs and copy the GPS
//
// The machine-wide files lie in $ProgramData/quarnel (else /etc/quarnel) and
// the named ends' links in $BRANNOC_DEVICE_DIR (else /dev); the two variables
// are for tests, and pkexec clears them. As root, the program trusts nothing
// a plan or a user's folder gives it (kelvaro/safe_files.h).

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "gps/mirror/bounded_json.h"
#include "gps/mirror/virtual_pairs.h"
#include "kelvaro/apply_plan.h"
#include "kelvaro/mirror_file.h"
#include "kelvaro/mirror_relay.h"
#include "kelvaro/safe_files.h"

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

// The text of `name` in the folder open at `folder`; empty when it is
// missing or cannot be used.
std::string readInFolder(int folder, const char* name) {
  try {
    if (auto opened = kelvaro::openForReading(folder, name))
      return kelvaro::readRegularFile(opened->get(), gps::kMirrorFileLimit);
  } catch (const kelvaro::Refused&) {
  }
  return {};
}

// Writes `device` into the mirror file as the number of its source, when the
// file is still the text `loaded` it was read as (the set-up may have
// written a new one since). It is written as the set-up writes it, so every
// reader reads it as before and the set-up's own reader finds the number.
void recordSourceDevice(int folder, const std::string& loaded, dev_t device,
                        const std::function<void(const std::string&)>& log) {
  try {
    const kelvaro::FolderLock lock(folder);
    auto file = kelvaro::decodeMirrorFile(loaded);
    if (!file || file->sourceDevice || readInFolder(folder, "gps_mirror.json") != loaded) {
      log("The mirror file changed since it was read; the device number is kept until the next reload only.");
      return;
    }
    file->sourceDevice = device;
    kelvaro::replaceFileAt(folder, "gps_mirror.json", kelvaro::encodeMirrorFile(*file));
    log("Recorded the source's device " + kelvaro::deviceNumberText(device) + " in the mirror file.");
  } catch (const std::exception& e) {
    log(std::string("Cannot record the source's device in the mirror file: ") + e.what() + ".");
  }
}

int runMirror() {
  const auto machineFolder = gps::mirrorMachineFolder();
  const auto devices = gps::deviceFolder();
  auto log = [](const std::string& line) { std::cout << "kelvaro: " << line << std::endl; };
  kelvaro::Fd folder;
  try {
    folder = kelvaro::openMachineFolder(machineFolder, kelvaro::alsoTrustedOwner(machineFolder), true);
  } catch (const kelvaro::Refused& e) {
    log(std::string("The folder of the mirror's files cannot be used: ") + e.what() + ".");
    return kelvaro::kWriteFailed;
  }
  if (::pipe2(signalPipe, O_CLOEXEC) != 0) return kelvaro::kWriteFailed;
  struct sigaction action {};
  action.sa_handler = onSignal;
  sigemptyset(&action.sa_mask);
  for (int number : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(number, &action, nullptr);
  ::signal(SIGPIPE, SIG_IGN);

  const auto pidFile = kelvaro::pidFilePath(machineFolder);
  try {
    kelvaro::replaceFileAt(folder.get(), pidFile.filename().string(), std::to_string(::getpid()) + "\n");
  } catch (const std::exception& e) {
    log(std::string("Cannot write the pid file: ") + e.what() + ".");
  }

  kelvaro::MirrorRelay relay(devices, log, foundation::Clock::system(), kelvaro::alsoTrustedOwner(machineFolder));
  while (true) {
    const auto pairs = gps::decodePairList(readInFolder(folder.get(), "virtual_pairs.json"));
    const std::string mirrorText = readInFolder(folder.get(), "gps_mirror.json");
    const auto mirrorFile = kelvaro::decodeMirrorFile(mirrorText);
    auto record = [&, mirrorText](dev_t device) { recordSourceDevice(folder.get(), mirrorText, device, log); };
    relay.build(pairs.value_or(std::vector<gps::Com0comPair>{}),
                mirrorFile ? std::optional(mirrorFile->config) : std::nullopt,
                mirrorFile ? mirrorFile->sourceDevice : std::nullopt, record);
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
  ::unlinkat(folder.get(), pidFile.filename().c_str(), 0);
  log("Stopped.");
  return kelvaro::kDone;
}

}  // namespace

int main(int argc, char** argv) {
  // Whatever the caller's mask, what is made here is readable by all and
  // writable by root alone.
  ::umask(022);
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 1 && args[0] == "--mirror") return runMirror();
  if (args.size() == 3 && args[0] == "--apply" && args[1] == "--plan") {
    kelvaro::ApplyTarget target;
    target.trustedOwner = kelvaro::alsoTrustedOwner(target.machineFolder);
    target.restartMirror = [folder = target.machineFolder, trusted = target.trustedOwner](std::ostream& log) {
      return kelvaro::restartMirrorService(folder, log, kelvaro::MirrorIdentity{trusted});
    };
    const int code = kelvaro::applyPlan(args[2], std::cout, target);
    std::cout.flush();
    return code;
  }
  return usage();
}
