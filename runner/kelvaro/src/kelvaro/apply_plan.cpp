#include "kelvaro/apply_plan.h"

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <set>
#include <stdexcept>

#include "gps/mirror/bounded_json.h"

namespace kelvaro {

namespace {

std::string upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// Writes `text` to a temporary file beside `file` and renames it over `file`.
void replaceFile(const std::filesystem::path& file, const std::string& text) {
  std::filesystem::create_directories(file.parent_path());
  std::string name = file.filename().string();
  name.insert(name.begin(), '.');
  name.append(".new");
  const auto temporary = file.parent_path() / name;
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << text;
    out.flush();
    if (!out) throw std::runtime_error("cannot write " + temporary.string());
  }
  std::filesystem::permissions(temporary, std::filesystem::perms(0644));
  std::filesystem::rename(temporary, file);
}

// Runs `program` with `arguments` (never through a shell); true on exit 0.
bool runProgram(const std::vector<std::string>& argv, std::ostream& log) {
  const pid_t child = ::fork();
  if (child < 0) return false;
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

std::vector<gps::Com0comPair> pairsAfter(const gps::PortPlan& plan, const std::vector<gps::Com0comPair>& installed) {
  std::vector<gps::Com0comPair> out;
  std::set<int> used;
  for (const auto& pair : installed) used.insert(pair.index);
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
    pair.a = spec.a && !gps::isEndIdentifier(*spec.a) ? *spec.a : pair.aId();
    pair.b = spec.b && !gps::isEndIdentifier(*spec.b) ? *spec.b : pair.bId();
    out.push_back(std::move(pair));
  }
  std::sort(out.begin(), out.end(), [](const auto& l, const auto& r) { return l.index < r.index; });
  return out;
}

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
    if (!gps::isEndIdentifier(other))
      throw std::invalid_argument(output.readSide + "'s pair has no hidden end for the mirror to write into");
    const std::string named = readsA ? pair->a : pair->b;
    config.outputs.push_back({other, gps::portPathFor(named, devices), output.label});
  }
  return config;
}

std::string sourceRefusal(const std::string& source, const std::filesystem::path& devices) {
  if (source.empty()) return "the mirror has no source port";
  if (gps::isValidPortName(source)) {
    return gps::isEndIdentifier(source) ? source + " is a hidden end, which no program can read" : std::string();
  }
  const std::filesystem::path path(source);
  if (!path.is_absolute() || path.lexically_normal() != path || source.find("..") != std::string::npos)
    return source + " is not a port name or a plain absolute path";
  const bool inDev = path.parent_path() == "/dev" || path.parent_path().parent_path() == "/dev" ||
                     path.parent_path() == devices;
  if (!inDev) return source + " does not lie in /dev";
  struct stat info {};
  if (::stat(source.c_str(), &info) == 0 && !S_ISCHR(info.st_mode)) return source + " is not a serial port";
  return {};
}

int applyPlan(const std::filesystem::path& planFile, std::ostream& log, const ApplyTarget& target) {
  log << "Reading the plan " << planFile.string() << ".\n";
  const auto text = gps::readBoundedFile(planFile);
  if (!text) {
    log << "The plan cannot be read, or it is larger than 64 KiB. Nothing was changed.\n";
    return kBadPlan;
  }
  gps::PortPlan plan;
  try {
    plan = gps::decodePortPlan(*text);
  } catch (const std::exception& e) {
    log << "The plan cannot be used: " << e.what() << ". Nothing was changed.\n";
    return kBadPlan;
  }

  const auto pairListFile = target.machineFolder / "virtual_pairs.json";
  const auto installed = gps::readInstalledPairs(pairListFile).pairs;
  std::vector<std::string> refusals;
  for (const auto& problem : plan.problems(installed)) refusals.push_back(problem.toString());
  // Every name becomes a file in the device folder: only usable names pass,
  // even those a pair bore before.
  for (const auto& spec : plan.pairs)
    for (const auto* name : {&spec.a, &spec.b})
      if (*name && !gps::isValidPortName(**name)) refusals.push_back("\"" + **name + "\" is not a usable port name");
  std::optional<gps::GpsMirrorConfig> config;
  std::vector<gps::Com0comPair> after = pairsAfter(plan, installed);
  if (plan.mirror) {
    if (auto why = sourceRefusal(plan.mirror->source, target.devices); !why.empty()) refusals.push_back(why);
    for (const auto& output : plan.mirror->outputs)
      if (output.label.size() > 64 || std::any_of(output.label.begin(), output.label.end(),
                                                  [](char c) { return static_cast<unsigned char>(c) < 0x20; }))
        refusals.push_back("an output's label is not a short line of text");
    if (refusals.empty()) {
      try {
        config = configFor(*plan.mirror, after, target.devices);
      } catch (const std::exception& e) {
        refusals.push_back(e.what());
      }
    }
  }
  if (!refusals.empty()) {
    log << "The plan is refused:\n";
    for (const auto& why : refusals) log << "  - " << why << "\n";
    log << "Nothing was changed.\n";
    return kPlanRejected;
  }

  for (const auto& pair : after) log << "Pair " << pair.index << ": " << pair.a << " <-> " << pair.b << "\n";
  for (int index : plan.remove) log << "Pair " << index << " is removed.\n";
  const auto configFile = target.machineFolder / "gps_mirror.json";
  try {
    replaceFile(pairListFile, gps::encodePairList(after));
    log << "Wrote the pair list " << pairListFile.string() << ".\n";
    if (config) {
      config->write(configFile.string());
      std::filesystem::permissions(configFile, std::filesystem::perms(0644));
      log << "The mirror reads " << config->sourcePort << " at " << config->baudRate << " baud.\n";
      log << "Wrote " << configFile.string() << ".\n";
    } else if (plan.mirrorOff) {
      std::filesystem::remove(configFile);
      log << "The mirror is turned off: removed " << configFile.string() << ".\n";
    } else {
      log << "The mirror is left as it was.\n";
    }
  } catch (const std::exception& e) {
    log << "Writing failed: " << e.what() << "\n";
    return kWriteFailed;
  }
  if (target.restartMirror && !target.restartMirror(log)) {
    log << "The files are written, but the mirror could not be restarted.\n";
    return kRestartFailed;
  }
  log << "All changes are made.\n";
  return kDone;
}

bool restartMirrorService(const std::filesystem::path& machineFolder, std::ostream& log) {
  // A mirror started by hand for this folder reloads on a hang-up signal.
  if (const auto text = gps::readBoundedFile(pidFilePath(machineFolder), 32)) {
    const long pid = std::strtol(text->c_str(), nullptr, 10);
    std::error_code error;
    const auto exe = std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", error);
    if (pid > 1 && !error && exe.filename() == "kelvaro" && ::kill(static_cast<pid_t>(pid), SIGHUP) == 0) {
      log << "The running mirror (process " << pid << ") reloads its set-up.\n";
      return true;
    }
  }
  // The service manager runs the machine's mirror (the machine's folder only).
  if (machineFolder == std::filesystem::path("/etc/quarnel") &&
      std::filesystem::is_directory("/run/systemd/system")) {
    const bool enabled = runProgram({"/usr/bin/systemctl", "enable", "kelvaro.service"}, log);
    const bool restarted = enabled && runProgram({"/usr/bin/systemctl", "restart", "kelvaro.service"}, log);
    if (restarted) log << "The mirror service is enabled and restarted.\n";
    return restarted;
  }
  log << "No service manager runs here and no mirror is running: start it with \"kelvaro --mirror\".\n";
  return true;
}

}  // namespace kelvaro
