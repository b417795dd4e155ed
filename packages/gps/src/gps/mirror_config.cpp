/*
 * Converts the GPS mirror's set-up between its struct form, JSON and a file on disk. Reading goes
 * from read to parse to fromJson, and parse turns every failure below it into an empty result;
 * writing goes from write through toText and toJson to a temporary file and a rename. load and
 * save run the blocking versions on a worker and await them. The role and port queries at the end
 * work from the struct's fields alone and touch no file.
 */
#include "gps/mirror_config.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/async.h"
#include "foundation/error.h"
#include "foundation/worker.h"

namespace gps {
namespace {

using foundation::CodedError;

// Deepest nesting of a usable file: the top object, "outputs" and its
// objects.
constexpr int maxDepth = 3;

[[noreturn]] void invalid(const std::string& what) {
  throw CodedError(GpsMirrorConfig::invalidCode, "GpsMirrorConfig: " + what);
}

// True when the brackets of `text` (outside strings) nest no deeper than
// `limit`; checked before decoding so that no deep value is ever built.
bool shallow(const std::string& text, int limit) {
  // Text such as {"outputs":[{}]} reaches depth 3 and passes; one more bracket inside returns
  // false. Unbalanced brackets are not judged here, since decoding rejects them.
  int depth = 0;
  bool inString = false;
  bool escaped = false;
  for (const char c : text) {
    if (inString) {
      // The character after a backslash is skipped, so an escaped quote does not end the string
      // and brackets behind it stay uncounted.
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        inString = false;
      }
      continue;
    }
    if (c == '"') {
      inString = true;
    } else if (c == '{' || c == '[') {
      if (++depth > limit) return false;
    } else if (c == '}' || c == ']') {
      --depth;
    }
  }
  return true;
}

// An explicit null counts the same as an absent key. The pointer refers into `object` and must not
// outlive it.
const nlohmann::json* member(const nlohmann::json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end() || it->is_null()) return nullptr;
  return &*it;
}

// `where` is the prefix of the message, such as "output 2: ", and is empty for the top level. An
// empty string passes as present.
std::string requiredString(const nlohmann::json& object, const char* key, const std::string& where) {
  const auto* value = member(object, key);
  if (!value) invalid(where + "\"" + key + "\" is missing");
  if (!value->is_string()) invalid(where + "\"" + key + "\" is not a string");
  return value->get<std::string>();
}

std::string errnoText(int error) { return std::error_code(error, std::generic_category()).message(); }

[[noreturn]] void saveFailed(const std::string& what, int error) {
  throw CodedError(GpsMirrorConfig::saveFailedCode, what.empty() ? errnoText(error) : what + ": " + errnoText(error));
}

// Writes all of `data` to `fd`; false with errno set on failure.
bool writeAll(int fd, const std::string& data) {
  std::size_t done = 0;
  while (done < data.size()) {
    // write may take fewer bytes than offered, so each round continues at `done`; an interrupted
    // call is repeated with the offset unchanged.
    const auto n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

// The ordered JSON type keeps the keys in insertion order. An empty label is written too, and
// reads back the same as an absent one.
nlohmann::ordered_json GpsMirrorOutput::toJson() const {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["hubSide"] = hubSide;
  out["readSide"] = readSide;
  out["label"] = label;
  return out;
}

std::string GpsMirrorConfig::defaultPath() {
#ifdef _WIN32
  const char* folder = std::getenv("ProgramData");
  return std::string(folder ? folder : "C:\\ProgramData") + "\\Quarnel\\gps_mirror.json";
#else
  const char* folder = std::getenv("ProgramData");
  return std::string(folder ? folder : "/etc") + "/quarnel/gps_mirror.json";
#endif
}

// Only "sourcePort" is required at the top level: without "baudRate" the default rate stays,
// without "outputs" the list stays empty, and unknown keys are ignored.
GpsMirrorConfig GpsMirrorConfig::fromJson(const nlohmann::json& value) {
  if (!value.is_object()) invalid("the top level is not an object");
  GpsMirrorConfig config;
  config.sourcePort = requiredString(value, "sourcePort", "");
  if (const auto* rate = member(value, "baudRate")) {
    if (!rate->is_number()) invalid("\"baudRate\" is not a number");
    // The fraction is dropped before the range check, so 4800.9 gives 4800 while 0.5 becomes 0 and
    // is refused.
    const double whole = std::trunc(rate->get<double>());
    // Written as a negated range so that NaN, for which every comparison is false, is refused as
    // well. The check must precede the casts to int below.
    if (!(whole >= 1.0 && whole <= static_cast<double>(std::numeric_limits<int>::max())))
      invalid("\"baudRate\" is out of range");
    config.baudRate = rate->is_number_integer() ? static_cast<int>(rate->get<std::int64_t>()) : static_cast<int>(whole);
  }
  if (const auto* outputs = member(value, "outputs")) {
    if (!outputs->is_array()) invalid("\"outputs\" is not an array");
    for (std::size_t i = 0; i < outputs->size(); ++i) {
      const auto& item = (*outputs)[i];
      // Messages count outputs from 1, so index 0 is reported as "output 1: ".
      const std::string where = "output " + std::to_string(i + 1) + ": ";
      if (!item.is_object()) invalid(where + "not an object");
      GpsMirrorOutput output;
      output.hubSide = requiredString(item, "hubSide", where);
      output.readSide = requiredString(item, "readSide", where);
      if (const auto* label = member(item, "label")) {
        if (!label->is_string()) invalid(where + "\"label\" is not a string");
        output.label = label->get<std::string>();
      }
      config.outputs.push_back(std::move(output));
    }
  }
  return config;
}

nlohmann::ordered_json GpsMirrorConfig::toJson() const {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["sourcePort"] = sourcePort;
  out["baudRate"] = baudRate;
  auto list = nlohmann::ordered_json::array();
  for (const auto& output : outputs) list.push_back(output.toJson());
  out["outputs"] = std::move(list);
  return out;
}

std::string GpsMirrorConfig::toText() const { return toJson().dump(2) + "\n"; }

std::optional<GpsMirrorConfig> GpsMirrorConfig::parse(const std::string& text) {
  // The size is tested first, which bounds the bracket scan as well as the decoding.
  if (text.size() > maxFileBytes || !shallow(text, maxDepth)) return std::nullopt;
  try {
    // Decoding rejects text that is not UTF-8.
    return fromJson(nlohmann::json::parse(text));
  } catch (const std::exception&) {
    // Bad JSON and the errors of fromJson end alike here, without their message; a caller that
    // needs the reason has to use fromJson.
    return std::nullopt;
  }
}

std::optional<GpsMirrorConfig> GpsMirrorConfig::read(const std::string& path) {
  // O_NONBLOCK keeps the open from waiting when the path is a named pipe without a writer; the
  // file type is checked just below.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  std::string text;
  struct stat info {};
  // Asking the descriptor rather than the path makes sure the checked file is the one that is
  // read.
  bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
            static_cast<std::uintmax_t>(info.st_size) <= maxFileBytes;
  // Reads at most one byte more than allowed, whatever the size said.
  char buffer[8192];
  while (ok) {
    const auto n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = false;
    // Zero bytes mean the end of the file and leave `ok` set; an error has cleared it just before,
    // so a partly read text is never parsed.
    if (n <= 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
    // Tested after each chunk because the file may grow after fstat; `text` can pass the limit by
    // at most one buffer before the loop stops.
    if (text.size() > maxFileBytes) ok = false;
  }
  ::close(fd);
  if (!ok) return std::nullopt;
  return parse(text);
}

QCoro::Task<std::optional<GpsMirrorConfig>> GpsMirrorConfig::load(std::string path) {
  auto work = [path = std::move(path)] { return read(path); };
  auto task = foundation::onWorker(std::move(work));
  co_return co_await std::move(task);
}

void GpsMirrorConfig::write(const std::string& path) const {
  const std::filesystem::path target(path);
  std::error_code error;
  if (target.has_parent_path()) {
    // A folder that already exists is not an error here.
    std::filesystem::create_directories(target.parent_path(), error);
    if (error) throw CodedError(saveFailedCode, error.message());
  }
  // Built before the temporary file exists, so an exception while making the text leaves none
  // behind.
  const std::string text = toText();
  // The new content goes to a fresh file beside the old one and replaces it
  // in one rename.
  std::string temp = path + ".XXXXXX";
  // mkstemp replaces the six X's in place, so `temp` names the real file from here on. It shares
  // the target's folder because rename cannot cross file systems.
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) saveFailed("", errno);
  // `code` is a copy of errno taken before the clean-up, as close and unlink may overwrite errno.
  auto fail = [&](int code) {
    ::close(fd);
    ::unlink(temp.c_str());
    saveFailed("", code);
  };
  // mkstemp creates the file for its owner alone; this lets other accounts read it.
  if (::fchmod(fd, 0644) != 0) fail(errno);
  if (!writeAll(fd, text)) fail(errno);
  // The content must reach the disk before the rename, or a power loss could leave the new name on
  // an incomplete file.
  if (::fsync(fd) != 0) fail(errno);
  // Not handled through `fail`, which would close the descriptor a second time.
  if (::close(fd) != 0) {
    const int code = errno;
    ::unlink(temp.c_str());
    saveFailed("", code);
  }
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    const int code = errno;
    ::unlink(temp.c_str());
    saveFailed("", code);
  }
}

QCoro::Task<> GpsMirrorConfig::save(std::string path) const {
  // The worker gets its own copy of the configuration and the path, so later changes to this
  // object do not reach the file being written.
  auto work = [config = *this, path = std::move(path)] {
    config.write(path);
    return true;
  };
  auto task = foundation::onWorker(std::move(work));
  co_await std::move(task);
}

// An exact label wins over position: a first output labelled "Quorvane" is thisProgram. An index
// past the end is allowed and follows the position rule, and two outputs may share a role.
GpsMirrorRole GpsMirrorConfig::roleOf(std::size_t index) const {
  if (index < outputs.size()) {
    const auto& label = outputs[index].label;
    if (label == mirrorMapProgramLabel) return GpsMirrorRole::mapProgram;
    if (label == mirrorThisProgramLabel) return GpsMirrorRole::thisProgram;
  }
  return index == 0 ? GpsMirrorRole::mapProgram : GpsMirrorRole::thisProgram;
}

GpsMirrorPorts GpsMirrorConfig::ports() const {
  GpsMirrorPorts ports;
  ports.sourcePort = sourcePort;
  for (const auto& output : outputs) ports.hubPorts.push_back(output.hubSide);
  return ports;
}

// The source comes first, then hub and read side of each output in file order, so two outputs give
// five entries. Empty and repeated names are kept.
std::vector<std::string> GpsMirrorConfig::allPorts() const {
  std::vector<std::string> ports{sourcePort};
  for (const auto& output : outputs) {
    ports.push_back(output.hubSide);
    ports.push_back(output.readSide);
  }
  return ports;
}

}  // namespace gps
