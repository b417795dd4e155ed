/*
 * Turns a mirror file into text and back, carrying the source device's number as one extra key
 * inside the configuration's own JSON object.
 */
#include "kelvaro/mirror_file.h"

#include "gps/mirror/bounded_json.h"
#include "kelvaro/safe_files.h"

namespace kelvaro {

std::string encodeMirrorFile(const MirrorFile& file) {
  auto json = file.config.toJson();
  if (file.sourceDevice) json[kSourceDeviceKey] = deviceNumberText(*file.sourceDevice);
  return json.dump(2) + "\n";
}

std::optional<MirrorFile> decodeMirrorFile(const std::string& text) {
  auto config = gps::GpsMirrorConfig::parse(text);
  if (!config) return std::nullopt;
  MirrorFile file{std::move(*config), std::nullopt};
  // The text is parsed a second time for the device key, which the configuration has no field for.
  if (const auto json = gps::parseBoundedJson(text, gps::GpsMirrorConfig::maxFileBytes)) {
    const auto device = json->find(kSourceDeviceKey);
    if (device != json->end() && device->is_string()) file.sourceDevice = parseDeviceNumber(device->get<std::string>());
  }
  return file;
}

}  // namespace kelvaro
