/*
 * Builds the text that a release signature covers and checks the signature with OpenSSL.
 * Verification decodes the signature to 64 raw bytes, converts them to the DER form OpenSSL
 * expects, rebuilds the message from the file's hash, the version and the header, and tries the
 * keys in order until one matches. The helpers report bad input as an empty or null result, which
 * the verifier turns into false or a skipped key.
 */
#include "app_version/release_signature.h"

#include <memory>

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/ecdsa.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/sha.h>

#include "app_version/app_version.h"
#include "app_version/build_settings.h"
#include "shared_kernel/text.h"

namespace app_version {
namespace {

// One deleter for the OpenSSL types used here; the pointer type selects the matching free
// function.
struct Free {
  void operator()(BIGNUM* p) const { BN_free(p); }
  void operator()(ECDSA_SIG* p) const { ECDSA_SIG_free(p); }
  void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
  void operator()(EVP_PKEY_CTX* p) const { EVP_PKEY_CTX_free(p); }
  void operator()(EVP_MD_CTX* p) const { EVP_MD_CTX_free(p); }
  void operator()(OSSL_PARAM_BLD* p) const { OSSL_PARAM_BLD_free(p); }
  void operator()(OSSL_PARAM* p) const { OSSL_PARAM_free(p); }
};
template <typename T>
using Owned = std::unique_ptr<T, Free>;

// Strict standard base64 (with padding); an empty array for anything else.
QByteArray decodeBase64(std::string_view text) {
  const auto decoded = QByteArray::fromBase64Encoding(QByteArray(text.data(), static_cast<qsizetype>(text.size())),
                                                      QByteArray::AbortOnBase64DecodingErrors);
  // Empty is enough to signal an error, since the callers demand exactly 64 or 65 bytes.
  if (!decoded) return {};
  return *decoded;
}

// A P-256 public key from the 65 bytes of an uncompressed point; null when
// the bytes are not a point of the curve.
Owned<EVP_PKEY> publicKey(const QByteArray& point) {
  // An uncompressed point is the tag 0x04 followed by two 32-byte coordinates: 1 + 32 + 32 = 65.
  // The size test comes first so that point[0] exists.
  if (point.size() != 65 || static_cast<unsigned char>(point[0]) != 0x04) return nullptr;
  Owned<OSSL_PARAM_BLD> build(OSSL_PARAM_BLD_new());
  if (!build) return nullptr;
  // The builder keeps pointers to these values, so point must stay alive until
  // OSSL_PARAM_BLD_to_param has copied them.
  if (!OSSL_PARAM_BLD_push_utf8_string(build.get(), OSSL_PKEY_PARAM_GROUP_NAME, "prime256v1", 0) ||
      !OSSL_PARAM_BLD_push_octet_string(build.get(), OSSL_PKEY_PARAM_PUB_KEY, point.constData(),
                                        static_cast<size_t>(point.size()))) {
    return nullptr;
  }
  Owned<OSSL_PARAM> params(OSSL_PARAM_BLD_to_param(build.get()));
  Owned<EVP_PKEY_CTX> context(EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr));
  if (!params || !context || EVP_PKEY_fromdata_init(context.get()) <= 0) return nullptr;
  EVP_PKEY* key = nullptr;
  if (EVP_PKEY_fromdata(context.get(), &key, EVP_PKEY_PUBLIC_KEY, params.get()) <= 0) return nullptr;
  Owned<EVP_PKEY> owned(key);
  // fromdata does not check that the point lies on the curve.
  Owned<EVP_PKEY_CTX> check(EVP_PKEY_CTX_new_from_pkey(nullptr, owned.get(), nullptr));
  // Only 1 means valid; errors can come back as negative numbers.
  if (!check || EVP_PKEY_public_check(check.get()) != 1) return nullptr;
  return owned;
}

// The DER form of (r, s), or empty when either is zero (OpenSSL refuses
// values not below the order itself).
std::vector<unsigned char> derSignature(const QByteArray& raw) {
  // Reads two big-endian 32-byte halves without checking the size, so the caller must pass exactly
  // 64 bytes.
  Owned<BIGNUM> r(BN_bin2bn(reinterpret_cast<const unsigned char*>(raw.constData()), 32, nullptr));
  Owned<BIGNUM> s(BN_bin2bn(reinterpret_cast<const unsigned char*>(raw.constData()) + 32, 32, nullptr));
  if (!r || !s || BN_is_zero(r.get()) || BN_is_zero(s.get())) return {};
  Owned<ECDSA_SIG> signature(ECDSA_SIG_new());
  if (!signature || ECDSA_SIG_set0(signature.get(), r.get(), s.get()) != 1) return {};
  // A successful ECDSA_SIG_set0 has taken over both numbers. Releasing them before that would leak
  // them on failure; keeping them would free them twice.
  r.release();
  s.release();
  // With a null pointer i2d_ECDSA_SIG allocates the buffer itself, which is why OPENSSL_free
  // follows. The length varies with r and s, up to 2 + 2 * (2 + 33) = 72 bytes.
  unsigned char* der = nullptr;
  const int length = i2d_ECDSA_SIG(signature.get(), &der);
  if (length <= 0) return {};
  std::vector<unsigned char> out(der, der + length);
  OPENSSL_free(der);
  return out;
}

bool verifiesWith(EVP_PKEY* key, const QByteArray& message, const std::vector<unsigned char>& der) {
  Owned<EVP_MD_CTX> context(EVP_MD_CTX_new());
  if (!context || EVP_DigestVerifyInit(context.get(), nullptr, EVP_sha256(), nullptr, key) != 1) return false;
  // The result is 1 for a match, 0 for a mismatch and possibly negative for an error, so it must
  // be compared with 1 and not used as a truth value.
  return EVP_DigestVerify(context.get(), der.data(), der.size(),
                          reinterpret_cast<const unsigned char*>(message.constData()),
                          static_cast<size_t>(message.size())) == 1;
}

}  // namespace

std::string sha256Hex(const QByteArray& bytes) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(bytes.constData()), static_cast<size_t>(bytes.size()), digest);
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(2 * SHA256_DIGEST_LENGTH);
  for (unsigned char byte : digest) {
    // High half first: 0xAF gives 10 and 15, hence "af".
    out += kDigits[byte >> 4];
    out += kDigits[byte & 0x0F];
  }
  return out;
}

QByteArray releaseMessage(const QByteArray& fileBytes, std::int64_t version, std::string_view header) {
  // An empty header selects the built-in one, also when it comes through the verifier's longer
  // overload.
  if (header.empty()) header = build_settings::releaseHeader();
  std::string message;
  message.append(header).append("\n");
  message.append(kApplicationId).append("\n");
  // Having the version in the message ties a signature to one version: the same file offered under
  // another number no longer verifies.
  message.append(std::to_string(version)).append("\n");
  message.append(sha256Hex(fileBytes)).append("\n");
  return QByteArray::fromStdString(message);
}

bool verifyReleaseSignature(const QByteArray& fileBytes, std::string_view signature, std::int64_t version) {
  return verifyReleaseSignature(fileBytes, signature, version, build_settings::trustedReleaseKeys(),
                                build_settings::releaseHeader());
}

bool verifyReleaseSignature(const QByteArray& fileBytes, std::string_view signature, std::int64_t version,
                            const std::vector<std::string>& trustedKeys, std::string_view header) {
  try {
    const QByteArray raw = decodeBase64(shared_kernel::trimmed(signature));
    // 64 bytes are 88 base64 characters including the padding.
    if (raw.size() != 64) return false;
    // Converted once, since neither the signature nor the message depends on the key being tried.
    const auto der = derSignature(raw);
    if (der.empty()) return false;
    const QByteArray message = releaseMessage(fileBytes, version, header);
    for (const auto& text : trustedKeys) {
      const auto key = publicKey(decodeBase64(shared_kernel::trimmed(text)));
      if (key && verifiesWith(key.get(), message, der)) return true;
    }
  } catch (...) {
  }
  // Reached when no key matched, the key list is empty or an exception was caught above.
  return false;
}

}  // namespace app_version
