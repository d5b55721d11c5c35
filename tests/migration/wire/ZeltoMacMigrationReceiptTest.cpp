/*
 * Checks which migration receipts are accepted. A receipt is a signed token of three base64url
 * pieces joined by dots: header, claims and signature. A fake service signs the tokens, the first
 * test puts each one into the service's answer for a prepared job, and verify() must either return
 * or throw the invalid-response error. The other two tests cover the shape of the built-in key and
 * the strict decoder, which accepts a single spelling for a value.
 */
#include <functional>

#include <gtest/gtest.h>

#include "connected/session/ConnectedTestSupport.h"
#include "connected/session/ZeltoConnectedError.h"
#include "migration/wire/MigrationTestJob.h"
#include "migration/wire/ZeltoMacMigrationReceipt.h"
#include "platform/ZeltoBase64.h"
#include "support/FakeServiceMigration.h"

using namespace MigrationTest;
using Phase = ZeltoMacMigrationPhase;

namespace {

// The defaults give the header of a genuine receipt, so a case overrides just the field it is
// about.
JsonValue header(const char* alg = "EdDSA", const char* kid = FakeServiceMigration::kKid)
{
    return JsonValue(JsonValue::Object{{"alg", alg}, {"kid", kid}, {"typ", "JWT"}});
}

// The header's text with trailing spaces up to 3k + 1 bytes, whose
// base64url ends in a character that carries 4 spare bits.
QByteArray spacedHeader()
{
    QByteArray text = writeJsonBytes(header());
    // At most two spaces are added. JSON allows white space after the object, so the header keeps
    // its meaning while its encoded text changes.
    while (text.size() % 3 != 1)
        text += ' ';
    return text;
}

// Encodes without signing, so that a case can swap the claims and keep the old signature.
QByteArray piece(const JsonValue& json)
{
    return ZeltoBase64::urlEncoded(writeJsonBytes(json));
}

}  // namespace

TEST(ZeltoMacMigrationReceiptTest, OnlyAGenuineMatchingReceiptPasses)
{
    const FakeServiceMigration signer;
    // Its token goes out under the same header(), key id included, so the signature is what must
    // give it away.
    const FakeServiceMigration stranger;
    const ZeltoMacMigrationReceipt::Key key{signer.kid(), signer.publicKey()};
    const ZeltoMacMigrationJob job = preparedJob();
    const QByteArray good = signer.token(header(), receiptClaims(job));
    // Index 0 is the header, 1 the claims and 2 the signature.
    const QList<QByteArray> goodPieces = good.split('.');

    struct Case {
        const char* name;
        Phase state;
        // Called in the loop below, so a token is built under the trace of its own case. The
        // lambdas hold the test's locals by reference; those are declared before the table and
        // outlive it.
        std::function<QByteArray()> token;
        bool passes;
    };
    // The claim is changed before signing, so the signature fits and the refusal has to come from
    // the claim's value.
    const auto withClaim = [&](const char* name, JsonValue value) {
        JsonValue changed = receiptClaims(job);
        changed.set(name, std::move(value));
        return signer.token(header(), changed);
    };
    // The overlong token is the good one, a dot and filler: with a good token of 600 bytes, 600 +
    // 1 + 15,784 = 16,385. An iat of 1 passes while 0 does not, so age alone is no reason to
    // refuse a receipt.
    const Case cases[] = {
        {"as the service signs it", Phase::completed, [&]() -> QByteArray { return good; }, true},
        {"cancelled for a cancelled job", Phase::cancelled,
         [&]() -> QByteArray { return signer.token(header(), receiptClaims(job, "cancelled")); }, true},
        {"issued long ago", Phase::completed, [&]() -> QByteArray { return withClaim("iat", JsonValue(int64_t(1))); }, true},
        {"16,385 bytes", Phase::completed,
         [&]() -> QByteArray { return good + '.' + QByteArray(16'384 - good.size(), 'A'); }, false},
        {"four pieces", Phase::completed, [&]() -> QByteArray { return good + ".e30"; }, false},
        {"two pieces", Phase::completed, [&]() -> QByteArray { return goodPieces[0] + '.' + goodPieces[1]; }, false},
        {"empty third piece", Phase::completed, [&]() -> QByteArray { return goodPieces[0] + '.' + goodPieces[1] + '.'; }, false},
        {"padding in a piece", Phase::completed,
         [&]() -> QByteArray {
             // A header whose text needs padding, written with it.
             QByteArray padded = writeJsonBytes(header()).toBase64(QByteArray::Base64UrlEncoding);
             // Qt writes the padding unless told to omit it, but a text of 3k bytes needs none.
             // One sign is added then, so the case holds padding whatever the header's length.
             padded += padded.endsWith('=') ? "" : "=";
             // Signed over the padded spelling, so the signature matches the text and the spelling
             // is what must be refused.
             return signer.signedPieces(padded, goodPieces[1]);
         },
         false},
        {"non-zero trailing bits", Phase::completed,
         [&]() -> QByteArray {
             // One of the spare bits set.
             QByteArray encoded = ZeltoBase64::urlEncoded(spacedHeader());
             // Listed in order of value, so a character's index is the six bits it stands for.
             const QByteArray alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
             // The canonical last character has its four low bits clear, so its index is a
             // multiple of 16 and | 1 moves to the next one: A (0) becomes B (1), Q (16) becomes R
             // (17). A lenient decoder would drop the bit and read the same header.
             encoded.back() = alphabet[alphabet.indexOf(encoded.back()) | 1];
             return signer.signedPieces(encoded, goodPieces[1]);
         },
         false},
        {"header with spaces, canonical", Phase::completed,
         [&]() -> QByteArray { return signer.signedPieces(ZeltoBase64::urlEncoded(spacedHeader()), goodPieces[1]); },
         true},
        {"none with a good signature", Phase::completed, [&]() -> QByteArray { return signer.token(header("none"), receiptClaims(job)); }, false},
        {"HS256 with a good signature", Phase::completed, [&]() -> QByteArray { return signer.token(header("HS256"), receiptClaims(job)); },
         false},
        {"another key id", Phase::completed, [&]() -> QByteArray { return signer.token(header("EdDSA", "fake-rcpt-002"), receiptClaims(job)); },
         false},
        {"signed by another key", Phase::completed, [&]() -> QByteArray { return stranger.token(header(), receiptClaims(job)); }, false},
        {"claims changed after signing", Phase::completed,
         [&]() -> QByteArray { return goodPieces[0] + '.' + piece(receiptClaims(job, "cancelled")) + '.' + goodPieces[2]; }, false},
        {"committed for a cancelled job", Phase::cancelled, [&]() -> QByteArray { return good; }, false},
        {"cancelled for a completed job", Phase::completed,
         [&]() -> QByteArray { return signer.token(header(), receiptClaims(job, "cancelled")); }, false},
        {"iat 0", Phase::completed, [&]() -> QByteArray { return withClaim("iat", JsonValue(int64_t(0))); }, false},
        {"another issuer", Phase::completed, [&]() -> QByteArray { return withClaim("iss", "quembino"); }, false},
        {"another audience", Phase::completed, [&]() -> QByteArray { return withClaim("aud", "quembino-zelto"); }, false},
        {"another installation", Phase::completed, [&]() -> QByteArray { return withClaim("sub", "inst-2"); }, false},
        {"another job", Phase::completed, [&]() -> QByteArray { return withClaim("jobId", "00000000-0000-4000-8000-000000000001"); },
         false},
        {"another hash", Phase::completed, [&]() -> QByteArray { return withClaim("snapshotHash", "x"); }, false},
        {"another source revision", Phase::completed, [&]() -> QByteArray { return withClaim("sourceRevision", JsonValue(int64_t(8))); },
         false},
        {"another company", Phase::completed, [&]() -> QByteArray { return withClaim("tenantDocumentId", "empresa/n"); }, false},
        {"another branch", Phase::completed, [&]() -> QByteArray { return withClaim("branchDocumentId", "branch-2"); }, false},
        {"another register", Phase::completed, [&]() -> QByteArray { return withClaim("registerDocumentId", "reg-2"); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZeltoMacMigrationRemote remote = remoteFor(job, c.state);
        remote.completionReceipt = QString::fromLatin1(c.token());
        // Every refusal must be the same error, so the caller is not told which check failed.
        if (c.passes)
            EXPECT_NO_THROW(ZeltoMacMigrationReceipt::verify(job, remote, key));
        else
            EXPECT_EQ(ConnectedTest::thrown<ZeltoConnectedError>(
                          [&] { ZeltoMacMigrationReceipt::verify(job, remote, key); }),
                      ZeltoConnectedError::invalidResponse());
    }
}

TEST(ZeltoMacMigrationReceiptTest, TheBuiltInKeyIsOfTheRightShape)
{
    const ZeltoMacMigrationReceipt::Key key = ZeltoMacMigrationReceipt::pinned();
    EXPECT_EQ(key.kid.size(), 13);
    // 32 bytes are 256 bits, which take 43 characters of six bits (258) without padding. The two
    // bits left over must be zero for the strict decoder below to accept the text.
    EXPECT_EQ(key.publicKey.size(), 43);
    const std::optional<QByteArray> bytes = ZeltoBase64::strictUrlDecoded(key.publicKey.toLatin1());
    // Has to stop the test here, as the next line dereferences the value.
    ASSERT_TRUE(bytes);
    EXPECT_EQ(bytes->size(), 32);
}

TEST(ZeltoMacMigrationReceiptTest, StrictBase64UrlHasOneSpellingPerValue)
{
    struct Case {
        const char* name;
        QByteArray text;
        std::optional<QByteArray> bytes;
    };
    // Worked through for the byte ff: its bits split into 111111 and 11 followed by four zeros,
    // values 63 and 48, hence "_w". "_x" is 63 and 49, the same byte with a spare bit set. In
    // "AAECA" the fifth character brings six bits, too few for a byte.
    const Case cases[] = {
        {"one byte", "_w", QByteArray("\xff", 1)},
        {"two bytes", "-_8", QByteArray("\xfb\xff", 2)},
        {"three bytes", "AAEC", QByteArray("\x00\x01\x02", 3)},
        {"empty", "", std::nullopt},
        {"padding", "_w==", std::nullopt},
        {"standard alphabet", "+w", std::nullopt},
        {"slash", "/w", std::nullopt},
        {"white space", "_w ", std::nullopt},
        {"one character past a group", "AAECA", std::nullopt},
        {"spare bits set", "_x", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ZeltoBase64::strictUrlDecoded(c.text), c.bytes);
        // An accepted text must also come back unchanged from the encoder, which ties both
        // directions to one spelling.
        if (c.bytes) {
            EXPECT_EQ(ZeltoBase64::urlEncoded(*c.bytes), c.text);
        }
    }
}
