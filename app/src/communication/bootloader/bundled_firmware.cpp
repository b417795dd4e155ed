/*
 * Finds the firmware image carried for a product and hands it out parsed only after its hash
 * matches the manifest. The program must install a CarriedFiles first, since its root is where the
 * manifest and images are looked up. load() picks the product's manifest entry, then read() loads
 * the named file and passes it through verified(). A missing or malformed manifest gives an empty
 * result, while a bad image throws FormatException.
 */
#include "communication/bootloader/bundled_firmware.h"

#include <openssl/evp.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <sstream>

#include <QCoreApplication>
#include <QtGlobal>
#include <nlohmann/json.hpp>

namespace communication {
namespace {

// Installed before the threads that read it start, gone after they end; the
// atomic only keeps a reader from seeing a torn pointer.
std::atomic<const CarriedFiles*> installedFiles = nullptr;

// Binary mode keeps line endings as they are on disk, so the hash covers the file's exact bytes.
std::optional<std::string> readText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

CarriedFiles::CarriedFiles(std::optional<std::filesystem::path> root) {
  if (root) {
    _root = std::move(*root);
    return;
  }
  // Without an application object the root is relative to the working directory: ./assets.
  const QString dir = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString(".");
  _root = std::filesystem::path(dir.toStdString()) / "assets";
}

// Returns the pointer installed before, so a caller can put it back. Ownership is not taken.
const CarriedFiles* installCarriedFiles(const CarriedFiles* files) { return installedFiles.exchange(files); }

std::filesystem::path carriedFilesRoot() {
  const CarriedFiles* files = installedFiles.load();
  // qFatal ends the program, so the pointer is not null below.
  if (!files) qFatal("CarriedFiles: none installed by the program");
  return files->root();
}

std::string BundledFirmware::toString() const {
  return "BundledFirmware(version: " + std::to_string(version) + ", file: " + file + ", sha256: " + sha256 + ")";
}

std::optional<BundledFirmware> BundledFirmware::load(const std::string& product) {
  const auto text = readText(carriedFilesRoot() / "firmware" / "manifest.json");
  if (!text) return std::nullopt;
  // With exceptions off, bad JSON yields a discarded value, which fails the object test.
  const auto json = nlohmann::json::parse(*text, nullptr, /*allow_exceptions=*/false);
  if (!json.is_object()) return std::nullopt;
  const auto entry = json.find(product);
  if (entry == json.end() || !entry->is_object()) return std::nullopt;
  const auto version = entry->find("version");
  const auto file = entry->find("file");
  const auto sha = entry->find("sha256");
  // A version of 1.5 or "7" is refused; it must be a JSON integer.
  if (version == entry->end() || !version->is_number_integer()) return std::nullopt;
  if (file == entry->end() || !file->is_string() || sha == entry->end() || !sha->is_string()) return std::nullopt;
  return BundledFirmware{version->get<std::int64_t>(), file->get<std::string>(), sha->get<std::string>()};
}

IntelHex BundledFirmware::read() const {
  // The file name comes from the manifest: it must name a file in the
  // firmware folder itself.
  const std::filesystem::path name(file);
  // "a/b.hex" fails on its parent path. "." and ".." have none, so they are tested by name.
  if (name.empty() || name.has_parent_path() || name.is_absolute() || name == "." || name == "..") {
    throw FormatException(file + " is not a file name in the firmware folder");
  }
  const auto text = readText(carriedFilesRoot() / "firmware" / name);
  if (!text) throw FormatException(file + " could not be read");
  return verified(*text);
}

IntelHex BundledFirmware::verified(const std::string& text) const {
  const std::string digest = sha256OfText(text);
  // Compared as text, so the manifest's hash must be in lowercase hex.
  if (digest != sha256) {
    throw FormatException(file + " does not match its manifest (sha256 " + digest + ", not " + sha256 + ")");
  }
  return IntelHex::parse(text);
}

std::string BundledFirmware::sha256OfText(const std::string& text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(text.data(), text.size(), digest, &length, EVP_sha256(), nullptr);
  std::string hex;
  // Two hex digits and the terminator: a byte of 10 is written as "0a".
  char byte[3];
  for (unsigned int i = 0; i < length; ++i) {
    std::snprintf(byte, sizeof byte, "%02x", digest[i]);
    hex += byte;
  }
  return hex;
}

}  // namespace communication
