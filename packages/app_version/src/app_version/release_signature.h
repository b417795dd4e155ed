#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <QByteArray>

namespace app_version {

// SHA-256 of `bytes` as 64 lower-case hexadecimal digits.
std::string sha256Hex(const QByteArray& bytes);

// The signed message of a release: the header line, the application id, the
// version in decimal and the installer's SHA-256, each ending with a line
// feed, in UTF-8.
QByteArray releaseMessage(const QByteArray& fileBytes, std::int64_t version,
                          std::string_view header = {});

// True only when one of `trustedKeys` (base64 uncompressed P-256 points,
// tried in order; malformed keys are skipped) verifies `signature` (base64 of
// the 64 bytes r then s; blanks around it ignored) as an ECDSA P-256/SHA-256
// signature of the release message for these bytes and this version. Never
// throws. The defaults are the program's built-in header and keys.
bool verifyReleaseSignature(const QByteArray& fileBytes, std::string_view signature, std::int64_t version);
bool verifyReleaseSignature(const QByteArray& fileBytes, std::string_view signature, std::int64_t version,
                            const std::vector<std::string>& trustedKeys, std::string_view header);

}  // namespace app_version
