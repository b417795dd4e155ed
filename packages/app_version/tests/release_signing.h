/*
 * Gives tests a throwaway P-256 key pair and signatures in the form the verifier reads. The
 * signing path runs from sign, which builds the release message, to signRaw, which has OpenSSL
 * sign it and repacks the DER result as 64 raw bytes, and then to base64. The public key goes out
 * separately, for use in a list of accepted keys.
 */
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

#include <QByteArray>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/ecdsa.h>
#include <openssl/evp.h>

#include "app_version/release_signature.h"

namespace app_version_test {

inline constexpr const char* kTestHeader = "TEST-RELEASE-MSG-1";

// A P-256 key pair made for the test, signing release messages as the
// release side does.
class ReleaseSigner {
 public:
  ReleaseSigner() : _key(EVP_EC_gen("P-256"), EVP_PKEY_free) {
    if (!_key) throw std::runtime_error("no test key");
  }

  // The public key as base64 of the uncompressed point.
  std::string publicKeyBase64() const {
    // An uncompressed P-256 point takes 65 bytes: the 0x04 mark, then 32 bytes each for x and y.
    unsigned char point[65];
    size_t length = 0;
    EVP_PKEY_get_octet_string_param(_key.get(), OSSL_PKEY_PARAM_PUB_KEY, point, sizeof point, &length);
    return QByteArray(reinterpret_cast<const char*>(point), static_cast<qsizetype>(length)).toBase64().toStdString();
  }

  // r‖s over `message`, raw 64 bytes.
  QByteArray signRaw(const QByteArray& message) const {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    // The whole message is hashed with SHA-256 here, even though its text already holds the digest
    // of the installer.
    EVP_DigestSignInit(context.get(), nullptr, EVP_sha256(), nullptr, _key.get());
    size_t length = 0;
    // With no output buffer this call only reports the largest size the signature can have.
    EVP_DigestSign(context.get(), nullptr, &length, reinterpret_cast<const unsigned char*>(message.constData()),
                   static_cast<size_t>(message.size()));
    std::string der(length, '\0');
    // Sets `length` to the size really written, which can be below the reported maximum; the parse
    // below must use it and not der.size().
    EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(der.data()), &length,
                   reinterpret_cast<const unsigned char*>(message.constData()), static_cast<size_t>(message.size()));
    // d2i_ECDSA_SIG advances the pointer it is given, so it gets a separate cursor.
    const unsigned char* cursor = reinterpret_cast<const unsigned char*>(der.data());
    ECDSA_SIG* signature = d2i_ECDSA_SIG(nullptr, &cursor, static_cast<long>(length));
    QByteArray raw(64, '\0');
    // Padding to a fixed 32 bytes keeps s at offset 32: an r that needs only 31 bytes gets one
    // leading zero.
    BN_bn2binpad(ECDSA_SIG_get0_r(signature), reinterpret_cast<unsigned char*>(raw.data()), 32);
    BN_bn2binpad(ECDSA_SIG_get0_s(signature), reinterpret_cast<unsigned char*>(raw.data()) + 32, 32);
    // r and s belong to the signature object, so it is freed only after both are copied out.
    ECDSA_SIG_free(signature);
    return raw;
  }

  // The base64 signature of the release message of `bytes` and `version`.
  std::string sign(const QByteArray& bytes, std::int64_t version, const char* header = kTestHeader) const {
    return signRaw(app_version::releaseMessage(bytes, version, header)).toBase64().toStdString();
  }

 private:
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> _key;
};

}  // namespace app_version_test
