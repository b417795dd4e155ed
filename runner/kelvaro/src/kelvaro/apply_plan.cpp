/*
 * Checks a plan for virtual port pairs and a GPS mirror against what is installed, then writes the
 * result into the machine's folder. The pairs as they will be after the plan are worked out first,
 * and both the mirror's source and its set-up are checked against that list, so the two written
 * files agree. Refusals are gathered before the first write and leave the files untouched; from
 * the first write on, a failure no longer promises that nothing changed. Once the files are
 * written, a running mirror is made to take them up, by a signal or through the service manager.
 */
#include "kelvaro/apply_plan.h"

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cerrno>
#include <cstring>
#include <set>
#include <stdexcept>

#include "gps/mirror/bounded_json.h"
#include "kelvaro/mirror_file.h"
#include "kelvaro/safe_files.h"

namespace kelvaro {

namespace {

std::string upper(std::string text) {
  // The cast to unsigned char matters: std::toupper is undefined for the negative values a plain
  // char can hold.
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// Runs `program` with `arguments` (never through a shell); true on exit 0.
bool runProgram(const std::vector<std::string>& argv, std::ostream& log) {
  const pid_t child = ::fork();
  if (child < 0) return false;
  // The child never leaves this block: execv replaces it, or _exit(127) ends it without flushing
  // output buffers copied from the parent. execv does not search PATH, so argv[0] must be a full
  // path.
  if (child == 0) {
    std::vector<char*> args;
    for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  const bool ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  if (!ok) {
    std::string line;
    for (const auto& arg : argv) line += (line.empty() ? "" : " ") + arg;
    log << "This did not succeed: " << line << "\n";
  }
  return ok;
}

}  // namespace

std::filesystem::path pidFilePath(const std::filesystem::path& machineFolder) { return machineFolder / "kelvaro.pid"; }

// Keeps the installed pairs the plan neither names nor removes, adds the plan's own and sorts by
// number. New pairs take the lowest number no installed pair has, and a pair being removed still
// counts: with 0 and 1 installed, removing 0 and adding one without a number gives pairs 1 and 2.
std::vector<gps::Com0comPair> pairsAfter(const gps::PortPlan& plan, const std::vector<gps::Com0comPair>& installed) {
  std::vector<gps::Com0comPair> out;
  std::set<int> used;
  for (const auto& pair : installed) used.insert(pair.index);
  // An index left out of a spec equals no number, so such a spec replaces no installed pair.
  auto named = [&](int index) {
    return std::any_of(plan.pairs.begin(), plan.pairs.end(), [&](const auto& s) { return s.index == index; });
  };
  for (const auto& pair : installed) {
    if (named(pair.index)) continue;
    if (std::find(plan.remove.begin(), plan.remove.end(), pair.index) != plan.remove.end()) continue;
    out.push_back(pair);
  }
  int next = 0;
  for (const auto& spec : plan.pairs) {
    int index = 0;
    if (spec.index) {
      index = *spec.index;
    } else {
      while (used.count(next)) ++next;
      index = next;
      used.insert(index);
    }
    gps::Com0comPair pair{index, {}, {}};
    // A spec replaces its pair whole: a name left out becomes the end's own identifier, even where
    // the installed pair had a name.
    pair.a = spec.a && !gps::isEndIdentifier(*spec.a) ? *spec.a : pair.aId();
    pair.b = spec.b && !gps::isEndIdentifier(*spec.b) ? *spec.b : pair.bId();
    out.push_back(std::move(pair));
  }
  std::sort(out.begin(), out.end(), [](const auto& l, const auto& r) { return l.index < r.index; });
  return out;
}

// For each output, finds the pair whose named end the program reads and lets the mirror write into
// the other end. Case does not count: "com5" finds a pair with a = COM5 and a hidden b; the mirror
// then writes into b. Throws std::invalid_argument at the first output that does not fit, which
// applyPlan turns into a refusal.
gps::GpsMirrorConfig configFor(const gps::MirrorSpec& mirror, const std::vector<gps::Com0comPair>& pairs,
                               const std::filesystem::path& devices) {
  gps::GpsMirrorConfig config;
  config.sourcePort = gps::portPathFor(mirror.source, devices);
  config.baudRate = mirror.baud;
  for (const auto& output : mirror.outputs) {
    const std::string wanted = upper(output.readSide);
    const auto pair = std::find_if(pairs.begin(), pairs.end(), [&](const auto& p) {
      return upper(p.a) == wanted || upper(p.b) == wanted;
    });
    if (pair == pairs.end()) throw std::invalid_argument(output.readSide + " is not one end of any pair");
    const bool readsA = upper(pair->a) == wanted;
    const std::string other = readsA ? pair->b : pair->a;
    // An end with a name is meant for a program to open, so a pair with both ends named cannot
    // carry the mirror's output.
    if (!gps::isEndIdentifier(other))
      throw std::invalid_argument(output.readSide + "'s pair has no hidden end for the mirror to write into");
    // The path is built from the name as the pair stores it, not as the plan spells it, because
    // file names are case-sensitive.
    const std::string named = readsA ? pair->a : pair->b;
    config.outputs.push_back({other, gps::portPathFor(named, devices), output.label});
  }
  return config;
}

// Under pkexec the real user is root, and PKEXEC_UID holds the one who called it. Without a usable
// value the real user of this process counts.
uid_t invokingUser() {
  if (const char* text = std::getenv("PKEXEC_UID"); text && *text) {
    char* rest = nullptr;
    errno = 0;
    const unsigned long uid = std::strtoul(text, &rest, 10);
    // The whole text must be a number. 0xFFFFFFFF is left out because, as (uid_t)-1, it stands for
    // no user in system calls.
    if (errno == 0 && rest && *rest == '\0' && uid <= 0xFFFFFFFEul) return static_cast<uid_t>(uid);
  }
  return ::getuid();
}

// For the machine's own folder nobody is added to root; for another folder, the effective user of
// this process is trusted as well.
std::optional<uid_t> alsoTrustedOwner(const std::filesystem::path& machineFolder) {
  if (machineFolder == std::filesystem::path(kMachineFolder)) return std::nullopt;
  return ::geteuid();
}

bool hasControlCharacters(const std::string& text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7F) return true;
    // U+0080 to U+009F in UTF-8.
    if (c == 0xC2 && i + 1 < text.size()) {
      const auto next = static_cast<unsigned char>(text[i + 1]);
      if (next >= 0x80 && next <= 0x9F) return true;
    }
  }
  return false;
}

// An empty refusal means the source is accepted. Names are looked up in `after`, so an end that
// this same plan creates is a good source. Only a device outside the pairs yields a device number,
// which goes into the mirror file.
SourceCheck checkSource(const std::string& source, const std::vector<gps::Com0comPair>& after,
                        const std::filesystem::path& devices, std::optional<uid_t> alsoTrusted) {
  if (source.empty()) return {"the mirror has no source port", std::nullopt};
  // A pair end, by its name or its path in the device folder: the mirror
  // reads its own terminal.
  const std::string name = gps::portDisplayName(source, devices);
  if (gps::isValidPortName(name)) {
    if (gps::isEndIdentifier(name)) return {source + " is a hidden end, which no program can read", std::nullopt};
    const std::string wanted = upper(name);
    const bool isEnd = std::any_of(after.begin(), after.end(), [&](const auto& p) {
      return upper(p.a) == wanted || upper(p.b) == wanted;
    });
    if (!isEnd) return {source + " is not one end of any pair", std::nullopt};
    return {};
  }
  const std::filesystem::path path(source);
  // "/dev/./ttyUSB0" is refused because its normal form differs. The search for ".." is on the
  // text, so it also refuses a name such as "a..b".
  if (!path.is_absolute() || path.lexically_normal() != path || source.find("..") != std::string::npos)
    return {source + " is not a port name or a plain absolute path", std::nullopt};
  // Directly in /dev or one folder below: /dev/ttyUSB0 and /dev/pts/3 pass, while
  // /dev/serial/by-id/x lies too deep.
  const bool inDev = path.parent_path() == "/dev" || path.parent_path().parent_path() == "/dev" ||
                     path.parent_path() == devices;
  if (!inDev) return {source + " does not lie in /dev", std::nullopt};
  try {
    dev_t device = 0;
    // Opened as a path only: the port itself is not opened here.
    openDevice(path, O_PATH, std::nullopt, &device, alsoTrusted);
    return {{}, device};
  } catch (const Refused& e) {
    return {source + " cannot be the mirror's source: " + e.what(), std::nullopt};
  }
}

namespace {

// The texts of the plan that reach the log, each with what it is.
std::vector<std::string> controlRefusals(const gps::PortPlan& plan) {
  // The refusals tell which field is wrong but not its text, since that text is what must stay out
  // of the log.
  std::vector<std::string> out;
  for (const auto& spec : plan.pairs)
    for (const auto* name : {&spec.a, &spec.b})
      if (*name && hasControlCharacters(**name)) out.push_back("a pair end's name holds control characters");
  if (plan.mirror) {
    if (hasControlCharacters(plan.mirror->source)) out.push_back("the mirror's source holds control characters");
    for (const auto& output : plan.mirror->outputs) {
      if (hasControlCharacters(output.readSide)) out.push_back("an output's read side holds control characters");
      if (hasControlCharacters(output.label)) out.push_back("an output's label holds control characters");
    }
  }
  return out;
}

// Call this only before the first write, for it tells the user that nothing was changed.
int refuse(std::ostream& log, const std::vector<std::string>& refusals) {
  log << "The plan is refused:\n";
  for (const auto& why : refusals) log << "  - " << why << "\n";
  log << "Nothing was changed.\n";
  return kPlanRejected;
}

// The plan's text: a regular file of the caller's, opened without following
// a link or waiting on a pipe.
std::string readPlan(const std::filesystem::path& planFile, uid_t caller) {
  auto opened = openForReading(AT_FDCWD, planFile);
  if (!opened) throw Refused("it is not there");
  // The checks are made on the open descriptor and not on the path, so the file examined is the
  // file read, even if the path is changed meanwhile.
  struct stat info {};
  if (::fstat(opened->get(), &info) != 0) throw Refused("it cannot be examined");
  if (!S_ISREG(info.st_mode)) throw Refused("it is not a regular file");
  // Keeps a user from having somebody else's file read with this program's rights.
  if (info.st_uid != caller) throw Refused("it does not belong to the user who started the set-up");
  return readRegularFile(opened->get(), gps::kMirrorFileLimit);
}

}  // namespace

int applyPlan(const std::filesystem::path& planFile, std::ostream& log, const ApplyTarget& target) {
  log << "Reading the plan " << planFile.string() << ".\n";
  gps::PortPlan plan;
  try {
    const auto text = readPlan(planFile, target.caller);
    plan = gps::decodePortPlan(text);
  } catch (const Refused& e) {
    log << "The plan cannot be read: " << e.what() << ". Nothing was changed.\n";
    return kBadPlan;
  } catch (const std::exception& e) {
    log << "The plan cannot be used: " << e.what() << ". Nothing was changed.\n";
    return kBadPlan;
  }
  // Nothing of a plan with a control character is echoed.
  if (const auto refusals = controlRefusals(plan); !refusals.empty()) return refuse(log, refusals);

  // The machine's folder: used only when root (or, for tests, the running
  // user) alone can change it; made when it is missing, at the first write.
  Fd folder;
  try {
    // With `false` a missing folder is not created but gives an empty `folder`, which below means
    // that no pairs are installed.
    folder = openMachineFolder(target.machineFolder, target.trustedOwner, false);
  } catch (const Refused& e) {
    log << "Writing failed: " << e.what() << ".\nNothing was changed.\n";
    return kWriteFailed;
  }
  std::vector<gps::Com0comPair> installed;
  if (folder) {
    try {
      if (auto opened = openForReading(folder.get(), "virtual_pairs.json"))
        installed = gps::decodePairList(readRegularFile(opened->get(), gps::kMirrorFileLimit)).value_or(installed);
    } catch (const Refused&) {
      // An unreadable list counts as no pairs, as for every reader.
    }
  }

  // Refusals are collected instead of stopping at the first, so the user sees several problems in
  // one run.
  std::vector<std::string> refusals;
  for (const auto& problem : plan.problems(installed)) refusals.push_back(problem.toString());
  // Every name becomes a file in the device folder: only usable names pass,
  // even those a pair bore before.
  for (const auto& spec : plan.pairs)
    for (const auto* name : {&spec.a, &spec.b})
      if (*name && !gps::isValidPortName(**name)) refusals.push_back("\"" + **name + "\" is not a usable port name");
  std::optional<MirrorFile> mirrorFile;
  // Worked out even when refusals are already known, so that the source check can add its own.
  const std::vector<gps::Com0comPair> after = pairsAfter(plan, installed);
  if (plan.mirror) {
    const auto source = checkSource(plan.mirror->source, after, target.devices, target.trustedOwner);
    if (!source.refusal.empty()) refusals.push_back(source.refusal);
    // The limit counts bytes: 64 ASCII letters pass, 33 letters of two bytes each (66) do not.
    for (const auto& output : plan.mirror->outputs)
      if (output.label.size() > 64) refusals.push_back("an output's label is not a short line of text");
    // configFor relies on a plan that has passed the checks so far, and stops at its first error,
    // so it adds at most one refusal.
    if (refusals.empty()) {
      try {
        mirrorFile = MirrorFile{configFor(*plan.mirror, after, target.devices), source.device};
      } catch (const std::exception& e) {
        refusals.push_back(e.what());
      }
    }
  }
  // What is written must read back as it was written: the readers' bounds
  // (size, pair numbers) are the writer's.
  const std::string pairText = gps::encodePairList(after);
  // One comparison covers two cases: a text that cannot be decoded gives an empty optional, and a
  // list that comes back different is unequal too.
  if (refusals.empty() && gps::decodePairList(pairText) != std::optional(after))
    refusals.push_back("the pair list after this plan (" + std::to_string(after.size()) +
                       " pairs) is larger than its readers accept");
  const std::string configText = mirrorFile ? encodeMirrorFile(*mirrorFile) : std::string();
  if (refusals.empty() && mirrorFile && !decodeMirrorFile(configText))
    refusals.push_back("the mirror file after this plan is larger than its readers accept");
  // The last way out before anything is written.
  if (!refusals.empty()) return refuse(log, refusals);

  for (const auto& pair : after) log << "Pair " << pair.index << ": " << pair.a << " <-> " << pair.b << "\n";
  for (int index : plan.remove) log << "Pair " << index << " is removed.\n";
  // These paths are for the log; the writes below go through the folder's descriptor, so they land
  // in the folder that was checked.
  const auto pairListFile = target.machineFolder / "virtual_pairs.json";
  const auto configFile = target.machineFolder / "gps_mirror.json";
  try {
    // The folder is made only now, so a refused plan leaves no empty folder behind.
    if (!folder) folder = openMachineFolder(target.machineFolder, target.trustedOwner, true);
    // Held to the end of this block, so both files change under one lock; it is released before
    // the mirror is restarted and reads them.
    const FolderLock lock(folder.get());
    // The pair list goes first, so a failure between the two writes leaves no new mirror file that
    // names pairs the list does not have yet.
    replaceFileAt(folder.get(), "virtual_pairs.json", pairText);
    log << "Wrote the pair list " << pairListFile.string() << ".\n";
    if (mirrorFile) {
      replaceFileAt(folder.get(), "gps_mirror.json", configText);
      log << "The mirror reads " << mirrorFile->config.sourcePort << " at " << mirrorFile->config.baudRate
          << " baud.\n";
      log << "Wrote " << configFile.string() << ".\n";
    } else if (plan.mirrorOff) {
      // A file that is already gone is no error: turning off a mirror that is off succeeds.
      if (::unlinkat(folder.get(), "gps_mirror.json", 0) != 0 && errno != ENOENT)
        throw std::runtime_error("cannot remove " + configFile.string() + ": " + std::strerror(errno));
      log << "The mirror is turned off: removed " << configFile.string() << ".\n";
    } else {
      log << "The mirror is left as it was.\n";
    }
  } catch (const std::exception& e) {
    log << "Writing failed: " << e.what() << "\n";
    return kWriteFailed;
  }
  // With no restart function there is nothing to restart and the plan counts as done. A failed
  // restart has its own code because the files stay written.
  if (target.restartMirror && !target.restartMirror(log)) {
    log << "The files are written, but the mirror could not be restarted.\n";
    return kRestartFailed;
  }
  log << "All changes are made.\n";
  return kDone;
}

namespace {

// The real and effective user of process `pid`; none when it cannot be read.
std::optional<std::pair<uid_t, uid_t>> processUsers(long pid) {
  try {
    auto opened = openForReading(AT_FDCWD, "/proc/" + std::to_string(pid) + "/status");
    if (!opened) return std::nullopt;
    // /proc files give no size: read what there is, a few KiB at most.
    std::string text(16 * 1024, '\0');
    const auto n = ::read(opened->get(), text.data(), text.size());
    if (n <= 0) return std::nullopt;
    text.resize(static_cast<std::size_t>(n));
    // The newline in the search pins the match to the start of a line, and + 5 skips "\nUid:". The
    // line lists the real user first, then the effective one: "Uid: 1000 0" gives 1000 and 0.
    const auto at = text.find("\nUid:");
    if (at == std::string::npos) return std::nullopt;
    unsigned long real = 0, effective = 0;
    if (std::sscanf(text.c_str() + at + 5, "%lu %lu", &real, &effective) != 2) return std::nullopt;
    return std::pair{static_cast<uid_t>(real), static_cast<uid_t>(effective)};
  } catch (const Refused&) {
    return std::nullopt;
  }
}

// Why process `pid` is not the running mirror; empty when it is.
std::string notTheMirror(long pid, const MirrorIdentity& identity) {
  const auto trusted = [&](uid_t uid) { return uid == 0 || (identity.alsoTrusted && uid == *identity.alsoTrusted); };
  const auto users = processUsers(pid);
  if (!users) return "it is not running";
  // Both users must be trusted: a set-user-ID program started by somebody else has root as its
  // effective user only.
  if (!trusted(users->first) || !trusted(users->second)) return "it is not run by root";
  struct stat running {};
  struct stat helper {};
  // Device and inode together name a file whatever its path. A helper replaced on disk is a new
  // file, so a process still running the old one does not match.
  if (::stat(("/proc/" + std::to_string(pid) + "/exe").c_str(), &running) != 0 ||
      ::stat(identity.helper.c_str(), &helper) != 0 || running.st_dev != helper.st_dev ||
      running.st_ino != helper.st_ino)
    return "it does not run this program";
  return {};
}

// Sends a hang-up to `pid` through a descriptor of the process taken before
// it was examined, so that a number given to another process in between is
// never signalled.
bool hangUp(long pid, const MirrorIdentity& identity, std::string& why) {
  const int process = static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0));
  // ENOSYS means the kernel has no process descriptors; then `held` stays empty and the signal
  // goes out by number with kill().
  if (process < 0 && errno != ENOSYS) {
    why = "it is not running";
    return false;
  }
  const Fd held(process);
  // Examined after the descriptor is taken; the other way round, the number could pass to another
  // process between the check and the signal.
  why = notTheMirror(pid, identity);
  if (!why.empty()) return false;
  const int sent = held ? static_cast<int>(::syscall(SYS_pidfd_send_signal, held.get(), SIGHUP, nullptr, 0))
                        : ::kill(static_cast<pid_t>(pid), SIGHUP);
  if (sent != 0) why = std::string("it cannot be signalled: ") + std::strerror(errno);
  return sent == 0;
}

}  // namespace

// Tries a mirror started by hand first, then the service manager. Returns false only when the
// service could not be enabled or restarted.
bool restartMirrorService(const std::filesystem::path& machineFolder, std::ostream& log,
                          const MirrorIdentity& identity) {
  // A mirror started by hand for this folder reloads on a hang-up signal.
  std::string text;
  try {
    if (auto opened = openForReading(AT_FDCWD, pidFilePath(machineFolder)))
      text = readRegularFile(opened->get(), 32);
  } catch (const Refused&) {
    // No usable pid file: no mirror started by hand.
  }
  if (!text.empty()) {
    char* rest = nullptr;
    const long pid = std::strtol(text.c_str(), &rest, 10);
    std::string why = "it does not hold a process number";
    // Only numbers above 1 are used: kill() takes 0 and negative numbers as process groups, and 1
    // is the init process. When no number was read, `why` keeps its first text; otherwise hangUp()
    // gives the reason.
    if (pid > 1 && rest != text.c_str() && hangUp(pid, identity, why)) {
      log << "The running mirror (process " << pid << ") reloads its set-up.\n";
      return true;
    }
    log << "The pid file is stale: process " << (pid > 1 ? std::to_string(pid) : std::string("?"))
        << " is not the mirror (" << why << ").\n";
  }
  // The service manager runs the machine's mirror (the machine's folder only).
  if (machineFolder == std::filesystem::path(kMachineFolder) &&
      std::filesystem::is_directory("/run/systemd/system")) {
    // Enabling comes first so that the mirror also starts with the machine; if that fails, no
    // restart is tried. The folder tested above exists only while systemd is the running service
    // manager.
    const bool enabled = runProgram({"/usr/bin/systemctl", "enable", "kelvaro.service"}, log);
    const bool restarted = enabled && runProgram({"/usr/bin/systemctl", "restart", "kelvaro.service"}, log);
    if (restarted) log << "The mirror service is enabled and restarted.\n";
    return restarted;
  }
  log << "No service manager runs here and no mirror is running: start it with \"kelvaro --mirror\".\n";
  // Having nothing to restart is no failure: the files are in place for a mirror started later.
  return true;
}

}  // namespace kelvaro
