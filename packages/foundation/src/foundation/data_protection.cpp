/*
 * Seals and opens bytes with AES-256-GCM under one random key kept in a file. The text forms wrap
 * protect and unprotect in base64, and both of those fetch the key through key(), which makes the
 * file when it is missing, reads it once and then serves it from memory. The purpose is
 * authenticated with the data but not stored in it, so the caller must give the same one to open
 * it. Failures leave as DataProtectionException, with a code telling key file trouble from
 * unreadable data and failed sealing.
 */
#include "foundation/data_protection.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include <QByteArray>
#include <QStandardPaths>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include "foundation/file_descriptor.h"

namespace foundation {
namespace {

constexpr std::size_t kKeySize = 32;
// Twelve bytes is the default nonce length of GCM in OpenSSL, which is why neither protect nor
// unprotect sets a length on the context. Another size here would need that extra call.
constexpr std::size_t kNonceSize = 12;
constexpr std::size_t kTagSize = 16;
constexpr std::uint8_t kVersion = 1;

struct CipherContextDeleter {
  void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextDeleter>;


[[noreturn]] void keyFileError(const std::filesystem::path& file, const std::string& what) {
  throw DataProtectionException(DataProtectionException::kKeyFile, "data protection key file " + file.string() + ": " + what);
}

std::string systemError() { return std::strerror(errno); }

std::vector<std::uint8_t> readKeyFile(const std::filesystem::path& file) {
  // O_NOFOLLOW makes the open fail when the last part of the path is a symbolic link. The checks
  // below ask the open descriptor, not the path, so they describe the very file that is read.
  FileDescriptor fd(::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (fd.get() < 0) keyFileError(file, systemError());
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) keyFileError(file, systemError());
  if (!S_ISREG(info.st_mode)) keyFileError(file, "not a regular file");
  if (info.st_uid != ::geteuid()) keyFileError(file, "owned by another user");
  // The mask covers every group and other bit: 0600 & 077 is 0 and passes, while 0640 & 077 is 040
  // and is refused.
  if ((info.st_mode & 077) != 0) keyFileError(file, "readable by other users; it must have mode 0600");
  std::vector<std::uint8_t> key(kKeySize);
  std::size_t done = 0;
  // A read may return fewer bytes than asked, so the loop goes on from where it stopped. An
  // interrupted read is retried; end of file or another error before 32 bytes ends in an
  // exception.
  while (done < key.size()) {
    const ssize_t n = ::read(fd.get(), key.data() + done, key.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) keyFileError(file, "shorter than a key");
    done += static_cast<std::size_t>(n);
  }
  std::uint8_t extra = 0;
  // Exactly 32 bytes are accepted: only a read that returns 0, the end of the file, passes here.
  if (::read(fd.get(), &extra, 1) != 0) keyFileError(file, "longer than a key");
  return key;
}

// Makes a new key file; returns false when another process made one first.
bool createKeyFile(const std::filesystem::path& file) {
  std::error_code error;
  std::filesystem::create_directories(file.parent_path(), error);
  if (error) keyFileError(file, "cannot create its folder: " + error.message());
  std::vector<std::uint8_t> key(kKeySize);
  if (RAND_bytes(key.data(), static_cast<int>(key.size())) != 1) keyFileError(file, "no random source");
  // Written under a unique name and linked into place, so that the file is
  // complete whenever it exists and a racing process keeps its own key.
  std::string temporary = file.string() + ".XXXXXX";
  // mkstemp replaces the X characters in place, so afterwards the string holds the real name that
  // link and unlink need.
  const int raw = ::mkstemp(temporary.data());
  if (raw < 0) keyFileError(file, "cannot create: " + systemError());
  FileDescriptor fd(raw);
  ::fchmod(fd.get(), 0600);
  std::size_t done = 0;
  bool written = true;
  while (done < key.size()) {
    const ssize_t n = ::write(fd.get(), key.data() + done, key.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      written = false;
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  // The key is flushed to disk before it gets its final name, so the name does not appear ahead of
  // the contents. After a failed write neither fsync nor link runs.
  written = written && ::fsync(fd.get()) == 0;
  // link fails with EEXIST when the name is taken, where a rename would overwrite the key another
  // process may already have sealed data with.
  const bool linked = written && ::link(temporary.c_str(), file.c_str()) == 0;
  // Saved at once, because the unlink below can change errno. It has meaning only when link was
  // really called, so the write failure is tested first.
  const int linkError = errno;
  ::unlink(temporary.c_str());
  if (!written) keyFileError(file, "cannot write the key");
  // EEXIST is no error here: another process won the race, and the false returned leaves its file
  // in place for key() to read.
  if (!linked && linkError != EEXIST) keyFileError(file, std::strerror(linkError));
  return linked;
}

}  // namespace

std::string DataProtection::protectText(std::string_view plain, std::string_view purpose) {
  auto sealed = protect({reinterpret_cast<const std::uint8_t*>(plain.data()), plain.size()}, purpose);
  QByteArray bytes(reinterpret_cast<const char*>(sealed.data()), static_cast<qsizetype>(sealed.size()));
  return bytes.toBase64().toStdString();
}

std::string DataProtection::unprotectText(std::string_view sealedBase64, std::string_view purpose) {
  // Strict decoding: a character outside the base64 alphabet gives an error instead of being
  // skipped, so damaged text is reported before any decryption is tried.
  auto decoded = QByteArray::fromBase64Encoding(
      QByteArray(sealedBase64.data(), static_cast<qsizetype>(sealedBase64.size())), QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded) throw DataProtectionException(DataProtectionException::kUnreadable, "sealed text is not base64");
  const QByteArray& bytes = *decoded;
  auto plain = unprotect({reinterpret_cast<const std::uint8_t*>(bytes.data()), static_cast<std::size_t>(bytes.size())},
                         purpose);
  return std::string(plain.begin(), plain.end());
}

DataProtection& DataProtection::forCurrentUser() {
  // Built on the first call and shared from then on, so the key file is read at most once through
  // this object after a success.
  static KeyFileDataProtection protection(KeyFileDataProtection::defaultKeyFile());
  return protection;
}

KeyFileDataProtection::KeyFileDataProtection(std::filesystem::path keyFile) : _keyFile(std::move(keyFile)) {}

std::filesystem::path KeyFileDataProtection::defaultKeyFile() {
  const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  return std::filesystem::path(folder.toStdString()) / "Brannoc" / "data-protection.key";
}

const std::vector<std::uint8_t>& KeyFileDataProtection::key() {
  // Held across both creation and reading, so threads of this process cannot load the key twice.
  // The returned reference stays valid after the lock is released because _key is never assigned
  // again once it is set.
  std::lock_guard lock(_mutex);
  if (!_key) {
    std::error_code error;
    // symlink_status looks at the link itself, so a dangling link counts as present and is refused
    // by readKeyFile. The result of createKeyFile is not needed: whether this process or another
    // made the file, it is read back next. If either step throws, _key stays empty and the next
    // call tries again.
    if (!std::filesystem::exists(std::filesystem::symlink_status(_keyFile, error))) createKeyFile(_keyFile);
    _key = readKeyFile(_keyFile);
  }
  return *_key;
}

std::vector<std::uint8_t> KeyFileDataProtection::protect(std::span<const std::uint8_t> plain, std::string_view purpose) {
  const std::vector<std::uint8_t>& secret = key();
  // One allocation holds the whole sealed form, and the steps below write straight into it. Five
  // plain bytes give 1 + 12 + 5 + 16 = 34.
  std::vector<std::uint8_t> sealed(1 + kNonceSize + plain.size() + kTagSize);
  sealed[0] = kVersion;
  std::uint8_t* nonce = sealed.data() + 1;
  // A fresh nonce for each call is vital: GCM loses its protection when a nonce repeats under the
  // same key. It also makes two seals of the same text differ.
  if (RAND_bytes(nonce, kNonceSize) != 1) throw DataProtectionException(DataProtectionException::kFailed, "no random source");
  CipherContext context(EVP_CIPHER_CTX_new());
  int length = 0;
  bool ok = context && EVP_EncryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, secret.data(), nonce) == 1;
  // A null output buffer marks the purpose as additional authenticated data: it enters the tag but
  // yields no ciphertext. It must go in before the data itself. Each step runs only if those
  // before it succeeded.
  ok = ok && (purpose.empty() ||
              EVP_EncryptUpdate(context.get(), nullptr, &length, reinterpret_cast<const unsigned char*>(purpose.data()),
                                static_cast<int>(purpose.size())) == 1);
  std::uint8_t* out = nonce + kNonceSize;
  ok = ok && EVP_EncryptUpdate(context.get(), out, &length, plain.data(), static_cast<int>(plain.size())) == 1;
  int finalLength = 0;
  ok = ok && EVP_EncryptFinal_ex(context.get(), out + length, &finalLength) == 1;
  // The tag exists only after the final step. GCM ciphertext is as long as the plain data, so the
  // tag starts at out + plain.size().
  ok = ok && EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, kTagSize, out + plain.size()) == 1;
  if (!ok) throw DataProtectionException(DataProtectionException::kFailed, "cannot seal the data");
  return sealed;
}

std::vector<std::uint8_t> KeyFileDataProtection::unprotect(std::span<const std::uint8_t> sealed,
                                                            std::string_view purpose) {
  // The shortest valid form is 1 + 12 + 16 = 29 bytes, which is sealed empty data. The size is
  // tested first, so that sealed[0] exists and the subtraction for cipherSize cannot wrap.
  if (sealed.size() < 1 + kNonceSize + kTagSize || sealed[0] != kVersion) {
    throw DataProtectionException(DataProtectionException::kUnreadable, "the sealed data is damaged or of an unknown form");
  }
  const std::vector<std::uint8_t>& secret = key();
  const std::uint8_t* nonce = sealed.data() + 1;
  const std::uint8_t* cipher = nonce + kNonceSize;
  const std::size_t cipherSize = sealed.size() - 1 - kNonceSize - kTagSize;
  // Copied because the control call below takes a pointer to non-const data, while the sealed
  // bytes are const.
  std::vector<std::uint8_t> tag(cipher + cipherSize, cipher + cipherSize + kTagSize);
  std::vector<std::uint8_t> plain(cipherSize);
  CipherContext context(EVP_CIPHER_CTX_new());
  int length = 0;
  bool ok = context && EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, secret.data(), nonce) == 1;
  // Must mirror protect: the same purpose bytes, fed before the ciphertext, or the tag will not
  // match.
  ok = ok && (purpose.empty() ||
              EVP_DecryptUpdate(context.get(), nullptr, &length, reinterpret_cast<const unsigned char*>(purpose.data()),
                                static_cast<int>(purpose.size())) == 1);
  ok = ok && EVP_DecryptUpdate(context.get(), plain.data(), &length, cipher, static_cast<int>(cipherSize)) == 1;
  ok = ok && EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, kTagSize, tag.data()) == 1;
  int finalLength = 0;
  // The final step compares the tag, which must be set before it. Until it succeeds the bytes in
  // plain are unverified, so they are returned only when ok is still true.
  ok = ok && EVP_DecryptFinal_ex(context.get(), plain.data() + length, &finalLength) == 1;
  // A wrong key, a different purpose and altered bytes all end here, since a tag mismatch does not
  // tell them apart.
  if (!ok) throw DataProtectionException(DataProtectionException::kUnreadable, "the sealed data cannot be opened by this user on this machine");
  return plain;
}

}  // namespace foundation
