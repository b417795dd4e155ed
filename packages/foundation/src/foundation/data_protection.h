#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/error.h"

namespace foundation {

// Sealed data that cannot be opened: another user's or machine's key, a
// changed purpose, or damaged bytes.
// The codes: kUnreadable for sealed data this user cannot open (or damaged
// data), kKeyFile for a key file that cannot be read or made, kFailed for a
// seal that could not be made.
class DataProtectionException : public CodedError {
 public:
  static constexpr const char* kUnreadable = "data_protection.unreadable";
  static constexpr const char* kKeyFile = "data_protection.key_file";
  static constexpr const char* kFailed = "data_protection.failed";
  DataProtectionException(const char* code, const std::string& message) : CodedError(code, message) {}
};

// Per-user data protection: seals bytes so that only the same user on the
// same machine can open them again. `purpose` binds a sealed value to its
// use; opening it for another purpose fails.
class DataProtection {
 public:
  virtual ~DataProtection() = default;

  virtual std::vector<std::uint8_t> protect(std::span<const std::uint8_t> plain, std::string_view purpose = {}) = 0;
  // Throws DataProtectionException when the data cannot be opened.
  virtual std::vector<std::uint8_t> unprotect(std::span<const std::uint8_t> sealed, std::string_view purpose = {}) = 0;

  // Text forms: the sealed bytes as base64 text.
  std::string protectText(std::string_view plain, std::string_view purpose = {});
  std::string unprotectText(std::string_view sealedBase64, std::string_view purpose = {});

  // The process-wide service of the current user (key file in the user's
  // data folder).
  static DataProtection& forCurrentUser();
};

// The Linux form: AES-256-GCM with a random 256-bit key kept in a key file
// that only its owner may read (mode 0600, created on first use). A key
// file that others can read, or that another user owns, is refused.
// Sealed form: version byte 1, 12-byte nonce, ciphertext, 16-byte tag.
class KeyFileDataProtection final : public DataProtection {
 public:
  explicit KeyFileDataProtection(std::filesystem::path keyFile);

  std::vector<std::uint8_t> protect(std::span<const std::uint8_t> plain, std::string_view purpose = {}) override;
  std::vector<std::uint8_t> unprotect(std::span<const std::uint8_t> sealed, std::string_view purpose = {}) override;

  const std::filesystem::path& keyFile() const { return _keyFile; }
  // The default key file: "Brannoc/data-protection.key" in the user's data folder.
  static std::filesystem::path defaultKeyFile();

 private:
  const std::vector<std::uint8_t>& key();

  std::filesystem::path _keyFile;
  std::mutex _mutex;
  std::optional<std::vector<std::uint8_t>> _key;
};

}  // namespace foundation
