/*
 * Checks that a release signature is accepted only for the exact bytes, version, application id,
 * header and key it was made with. The tests sign with a ReleaseSigner and pass the base64 text to
 * verifyReleaseSignature, as a rule through the fixture's verify helper. A typical refusal starts
 * from inputs that pass and alters one of them, so a failing line points to the check concerned.
 */
#include "app_version/release_signature.h"

#include <gtest/gtest.h>

#include "release_signing.h"

namespace {

using app_version::verifyReleaseSignature;
using app_version_test::kTestHeader;
using app_version_test::ReleaseSigner;

class ReleaseSignatureTest : public ::testing::Test {
 protected:
  bool verify(const QByteArray& bytes, const std::string& signature, std::int64_t version,
              std::vector<std::string> keys = {}) {
    // An empty list stands for the signer's own key, so this helper cannot express a call with no
    // keys at all.
    if (keys.empty()) keys = {signer.publicKeyBase64()};
    return verifyReleaseSignature(bytes, signature, version, keys, kTestHeader);
  }

  // Googletest builds a new fixture for each test, so each test signs with its own fresh key pair.
  ReleaseSigner signer;
  QByteArray installer = QByteArray("MZ installer bytes ") + QByteArray(5000, 'x');
};

TEST_F(ReleaseSignatureTest, TheMessageBindsHeaderApplicationVersionAndDigest) {
  // The last line is the SHA-256 of the three bytes "abc" in lower-case hex, and the message ends
  // with a newline.
  EXPECT_EQ(app_version::releaseMessage("abc", 26112502, kTestHeader).toStdString(),
            "TEST-RELEASE-MSG-1\nbrannoc\n26112502\n"
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad\n");
}

TEST_F(ReleaseSignatureTest, AcceptsOnlyTheSignedBytesVersionAndApplication) {
  const std::string signature = signer.sign(installer, 26112502);
  EXPECT_TRUE(verify(installer, signature, 26112502));
  EXPECT_TRUE(verify(installer, "  " + signature + "\n", 26112502));
  EXPECT_FALSE(verify(installer, signature, 26112503));

  QByteArray changed = installer;
  // The prefix is 19 bytes long, so index 100 falls in the run of 'x': the size stays the same and
  // only the content differs.
  changed[100] = 'y';
  EXPECT_FALSE(verify(changed, signature, 26112502));

  // Signed for another application id.
  QByteArray other = app_version::releaseMessage(installer, 26112502, kTestHeader);
  // Both ids have seven letters, so the message keeps its length and differs only in the id.
  other.replace("brannoc", "another");
  EXPECT_FALSE(verify(installer, signer.signRaw(other).toBase64().toStdString(), 26112502));
  // Signed under another header.
  EXPECT_FALSE(verify(installer, signer.sign(installer, 26112502, "OTHER-RELEASE-MSG1"), 26112502));
  // Another key.
  ReleaseSigner stranger;
  EXPECT_FALSE(verify(installer, stranger.sign(installer, 26112502), 26112502));
}

TEST_F(ReleaseSignatureTest, RefusesMalformedSignaturesWithoutThrowing) {
  const QByteArray raw = QByteArray::fromBase64(QByteArray::fromStdString(signer.sign(installer, 7)));
  // The edits below write at fixed offsets, r in bytes 0 to 31 and s in bytes 32 to 63, so the
  // test stops here if the size is different.
  ASSERT_EQ(raw.size(), 64);
  EXPECT_FALSE(verify(installer, raw.left(63).toBase64().toStdString(), 7));
  EXPECT_FALSE(verify(installer, (raw + '\0').toBase64().toStdString(), 7));
  EXPECT_FALSE(verify(installer, "not base64 at all!", 7));
  EXPECT_FALSE(verify(installer, "", 7));

  // r = 0; s = the curve order n (not below it).
  QByteArray zeroR = raw;
  zeroR.replace(0, 32, QByteArray(32, '\0'));
  EXPECT_FALSE(verify(installer, zeroR.toBase64().toStdString(), 7));
  QByteArray bigS = raw;
  bigS.replace(32, 32, QByteArray::fromHex("ffffffff00000000ffffffffffffffffbce6faada7179e84f3b9cac2fc632551"));
  EXPECT_FALSE(verify(installer, bigS.toBase64().toStdString(), 7));
}

TEST_F(ReleaseSignatureTest, TriesTrustedKeysInOrderSkippingMalformedOnes) {
  const std::string signature = signer.sign(installer, 7);
  // This has the length and the 0x04 first byte of an uncompressed point, so a check of form alone
  // would let it through; the test counts on its coordinates not lying on the curve.
  const std::string notAPoint = QByteArray(65, '\x04').toBase64().toStdString();
  // The good key comes last, so passing shows that neither bad entry ends the search.
  EXPECT_TRUE(verify(installer, signature, 7, {"%%%", notAPoint, signer.publicKeyBase64()}));
  EXPECT_FALSE(verify(installer, signature, 7, {"%%%", notAPoint}));
}

TEST_F(ReleaseSignatureTest, WithoutABuiltInKeyNothingIsTrusted) {
  // The built-in keys are a build setting; this build has none, so a
  // signature made with any key fails.
  EXPECT_FALSE(verifyReleaseSignature(installer, signer.sign(installer, 7), 7));
}

}  // namespace
