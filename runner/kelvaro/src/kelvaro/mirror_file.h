#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

#include "gps/mirror_config.h"

namespace kelvaro {

// The mirror file as the set-up writes it: the configuration every reader
// knows, and the number of the device the set-up approved as the source
// ("sourceDevice": "major:minor", after the other keys; only when the source
// is a device outside the pairs). Readers that do not know the key ignore it.
struct MirrorFile {
  gps::GpsMirrorConfig config;
  std::optional<dev_t> sourceDevice;
};

inline constexpr const char* kSourceDeviceKey = "sourceDevice";

// The file's text: the configuration's written form with the device key added.
std::string encodeMirrorFile(const MirrorFile& file);
// The file of `text`; none when the configuration cannot be used. A device
// key that is not a device number counts as absent.
std::optional<MirrorFile> decodeMirrorFile(const std::string& text);

}  // namespace kelvaro
