#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include <qcoro/qcorotask.h>
#include <nlohmann/json.hpp>

#include "gps/mirror_ports.h"

namespace gps {

// The two programs a mirror output can feed.
enum class GpsMirrorRole { mapProgram, thisProgram };

// One copy the GPS mirror makes: the end of a virtual port pair it writes
// into (`hubSide`) and the end a program opens (`readSide`).
struct GpsMirrorOutput {
  std::string hubSide;
  std::string readSide;
  std::string label;

  // {"hubSide", "readSide", "label"} in that order.
  nlohmann::ordered_json toJson() const;
};

// The machine-wide file that records how the GPS mirror is set up: the
// receiver's port it reads, that port's rate and its outputs in file order.
//
// The file is small and flat; one that is larger than maxFileBytes, nested
// deeper than an array of objects, not UTF-8, not JSON or not of the form
// below counts as absent and is left as it is. Saving writes a temporary
// file in the same folder and renames it over the old one, so a writer that
// dies half-way leaves the old file or the new one, never a broken one.
struct GpsMirrorConfig {
  static constexpr std::size_t maxFileBytes = 64 * 1024;
  static constexpr int defaultBaudRate = 4800;
  // Error codes of fromJson and save.
  static constexpr const char* invalidCode = "gps.mirror.invalid";
  static constexpr const char* saveFailedCode = "gps.mirror.saveFailed";

  std::string sourcePort;
  int baudRate = defaultBaudRate;
  std::vector<GpsMirrorOutput> outputs;

  // The file's path, computed anew at every call: the folder named by the
  // environment variable ProgramData when it is set, else "/etc", followed
  // by "/quarnel/gps_mirror.json".
  static std::string defaultPath();

  // The configuration of a decoded JSON value; throws CodedError
  // (invalidCode) on a missing or mistyped key or a value out of range.
  static GpsMirrorConfig fromJson(const nlohmann::json& value);
  // The written form: "sourcePort", "baudRate", "outputs" in that order.
  nlohmann::ordered_json toJson() const;
  // toJson() as the file's text: two spaces a level, a final new line.
  std::string toText() const;
  // The configuration of the file's text; none when it cannot be used.
  static std::optional<GpsMirrorConfig> parse(const std::string& text);

  // Reads the file at `path` on the calling thread; none when there is none
  // or it cannot be used. Never throws.
  static std::optional<GpsMirrorConfig> read(const std::string& path);
  // read() on a worker thread.
  static QCoro::Task<std::optional<GpsMirrorConfig>> load(std::string path);
  static QCoro::Task<std::optional<GpsMirrorConfig>> load() { return load(defaultPath()); }

  // Writes the file at `path` on the calling thread, creating its folder;
  // throws CodedError (saveFailedCode) whose message is the file system's
  // error.
  void write(const std::string& path) const;
  // write() on a worker thread.
  QCoro::Task<> save(std::string path) const;
  QCoro::Task<> save() const { return save(defaultPath()); }

  // The role of output `index`: a label of exactly "Map program" or
  // "Quorvane" names it; any other label leaves it to its position (the
  // first output is the map program's copy, every later one this
  // program's).
  GpsMirrorRole roleOf(std::size_t index) const;
  // The source and every hub side, for the GPS detection and port listing.
  GpsMirrorPorts ports() const;
  // The source and the read and hub side of every output, for the
  // printer's port choice.
  std::vector<std::string> allPorts() const;
};

// Labels the set-up writes for the two roles.
inline constexpr const char* mirrorMapProgramLabel = "Map program";
inline constexpr const char* mirrorThisProgramLabel = "Quorvane";

}  // namespace gps
