#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "communication/bootloader/intel_hex.h"

namespace communication {

// The folder of the files carried with the program: "assets" next to the
// executable, unless set otherwise (tests set their own).
std::filesystem::path carriedFilesRoot();
void setCarriedFilesRoot(std::optional<std::filesystem::path> root);

// A firmware image carried with the program for one kind of machine, as
// the manifest "firmware/manifest.json" lists it.
struct BundledFirmware {
  std::int64_t version = 0;
  std::string file;
  std::string sha256;  // of the image file's text, 64 lower-case hex digits

  friend bool operator==(const BundledFirmware&, const BundledFirmware&) = default;
  std::string toString() const;

  // The manifest's entry for `product` ("skotare", "skordare"), or none when
  // the manifest is missing, malformed or has no complete entry.
  static std::optional<BundledFirmware> load(const std::string& product);
  // The image, verified against the manifest's digest. Throws FormatException.
  IntelHex read() const;
  IntelHex verified(const std::string& text) const;
  static std::string sha256OfText(const std::string& text);
};

}  // namespace communication
