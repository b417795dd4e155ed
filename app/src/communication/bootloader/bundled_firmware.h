#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "communication/bootloader/intel_hex.h"

namespace communication {

// The folder of the files carried with the program: "assets" next to the
// executable unless made with another one (tests carry their own).
class CarriedFiles {
 public:
  // `root` none: "assets" in the application object's folder (the working
  // folder without an application object).
  explicit CarriedFiles(std::optional<std::filesystem::path> root = std::nullopt);

  const std::filesystem::path& root() const { return _root; }

 private:
  std::filesystem::path _root;
};

// Makes `files` (may be none) the one carriedFilesRoot() reads and returns
// the one it replaces. The composition root calls this (services::
// ProcessWide); a test that carries its own files installs them for its run.
const CarriedFiles* installCarriedFiles(const CarriedFiles* files);

// The installed folder of the carried files; with none installed it stops
// the program with a message.
std::filesystem::path carriedFilesRoot();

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
