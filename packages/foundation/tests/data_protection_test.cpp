/*
 * Checks sealing with a key kept in a file: what is sealed opens again only with the same key and
 * purpose, and anything else ends in DataProtectionException. Each test works in its own temporary
 * folder, and different key files in it play different users. Two objects over one key file play
 * two runs of the program.
 */
#include "foundation/data_protection.h"

#include <sys/stat.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "testing/temp_dir.h"

using foundation::DataProtectionException;
using foundation::KeyFileDataProtection;

namespace {

std::vector<std::uint8_t> bytesOf(std::string_view text) { return {text.begin(), text.end()}; }

}  // namespace

TEST(DataProtection, SealsAndOpensForTheSameUserAndPurpose) {
  testing_support::TempDir dir;
  // The key file lies in a subfolder that the test does not create, so the service has to make it.
  KeyFileDataProtection protection(dir.file("keys/data-protection.key"));
  const std::string secret = R"({"access_token":"abc","refresh_token":"def"})";

  const std::string sealed = protection.protectText(secret, "auth_session");
  EXPECT_EQ(sealed.find("access_token"), std::string::npos);
  // Sealing the same text twice must give different output, so sealed texts cannot be compared to
  // find equal secrets.
  EXPECT_NE(protection.protectText(secret, "auth_session"), sealed) << "every seal takes a fresh nonce";
  EXPECT_EQ(protection.unprotectText(sealed, "auth_session"), secret);

  // A second service over the same key file (the next run) opens it too.
  KeyFileDataProtection nextRun(dir.file("keys/data-protection.key"));
  EXPECT_EQ(nextRun.unprotectText(sealed, "auth_session"), secret);
  // Empty input is valid: it seals to something that opens to an empty vector again. Both calls
  // use the default purpose.
  EXPECT_EQ(nextRun.unprotect(protection.protect({})), std::vector<std::uint8_t>{});
}

TEST(DataProtection, KeyFileIsCreatedReadableByItsOwnerOnly) {
  testing_support::TempDir dir;
  KeyFileDataProtection protection(dir.file("data-protection.key"));
  // The file is looked at only after a first seal, when the key must exist.
  protection.protect(bytesOf("x"));

  struct stat info {};
  ASSERT_EQ(::stat(dir.file("data-protection.key").c_str(), &info), 0);
  // The mask drops the file type bits from st_mode and leaves the permissions: 0600 is read and
  // write for the owner alone.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(info.st_size, 32);
}

TEST(DataProtection, RefusesWhatItCannotOpen) {
  testing_support::TempDir dir;
  KeyFileDataProtection mine(dir.file("mine.key"));
  KeyFileDataProtection other(dir.file("other.key"));
  auto sealed = mine.protect(bytesOf("session"), "auth_session");

  EXPECT_THROW(other.unprotect(sealed, "auth_session"), DataProtectionException) << "another user's key";
  EXPECT_THROW(mine.unprotect(sealed, "orthophoto"), DataProtectionException) << "another purpose";
  auto damaged = sealed;
  // Flipping one bit is enough to make opening fail. The index needs a seal of more than 20 bytes.
  damaged[20] ^= 0x01;
  EXPECT_THROW(mine.unprotect(damaged, "auth_session"), DataProtectionException);
  // Five bytes are too few to be a seal, and must be refused with the same exception type rather
  // than read past their end.
  EXPECT_THROW(mine.unprotect(std::vector<std::uint8_t>(5, 1)), DataProtectionException);
  EXPECT_THROW(mine.unprotectText("{\"not\":\"sealed\"}"), DataProtectionException);
}

TEST(DataProtection, RefusesAKeyFileOthersCanRead) {
  testing_support::TempDir dir;
  // The content has the 32 bytes of a proper key file, so the refusal comes from the permissions
  // and not from the length.
  const auto keyFile = dir.write("open.key", std::string(32, 'k'));
  ::chmod(keyFile.c_str(), 0644);
  KeyFileDataProtection protection(keyFile);
  try {
    // The constructor accepted the file; the refusal is expected when the key is needed.
    protection.protect(bytesOf("x"));
    FAIL() << "a key file readable by others was used";
  } catch (const DataProtectionException& e) {
    EXPECT_NE(std::string(e.what()).find("readable by other users"), std::string::npos) << e.what();
  }
}
