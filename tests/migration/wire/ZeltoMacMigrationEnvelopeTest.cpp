/*
 * Checks how a migration request is signed, when a signed one may be sent again, and where the
 * signing key is kept. ZeltoMacMigrationEnvelope::sign joins a job, a device and a payload, and
 * the signature covers signingInput, which holds the payload's digest instead of its text. The
 * earlier tests sign with the fixed key of MemoryDevice, so results can be compared byte for byte.
 * The later ones use ZeltoMacMigrationInstallation over a fake keyring, to show that the key is
 * made once and that a keyring failure stops the signing.
 */
#include <gtest/gtest.h>

#include "connected/session/ConnectedTestSupport.h"
#include "connected/session/ZeltoConnectedError.h"
#include "domain/ZeltoError.h"
#include "migration/wire/MigrationTestJob.h"
#include "migration/wire/ZeltoMacMigrationEnvelope.h"
#include "migration/wire/ZeltoMacMigrationInstallation.h"
#include "platform/ZeltoBase64.h"
#include "platform/ZeltoCrypto.h"
#include "support/FakeKeyring.h"

using namespace MigrationTest;
using Action = ZeltoMacMigrationAction;

// Ed25519 is deterministic: the same key and the same empty message give the same 64 bytes. A
// failure here therefore points to the crypto wrapper and not to the envelope.
TEST(ZeltoMacMigrationEnvelopeTest, SignsTheFirstRfc8032Vector)
{
    EXPECT_EQ(ZeltoCrypto::ed25519PublicKey(kRfcPrivateKey), kRfcPublicKey);
    EXPECT_EQ(ZeltoCrypto::ed25519Sign(kRfcPrivateKey, QByteArray()).toHex(),
              QByteArray("e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe24655141438e7a100b"));
}

TEST(ZeltoMacMigrationEnvelopeTest, SigningInputAndSignatureAreByteExact)
{
    // An id with "/" and one outside ASCII; a payload whose digest holds
    // "-" and "_". The signature was made by another Ed25519 implementation.
    ZeltoMacMigrationEnvelope envelope{QStringLiteral("inst-1"),
                                       ZeltoBase64::urlEncodedText(kRfcPublicKey),
                                       QStringLiteral("0f8e0c4a-5b7d-4c1e-9a2b-3c4d5e6f7a8b"),
                                       1700000000,
                                       Action::upload,
                                       QString::fromLatin1(kJobId),
                                       QStringLiteral("empresa/ñ"),
                                       QStringLiteral("branch-1"),
                                       QStringLiteral("reg-1"),
                                       QStringLiteral(R"({"chunk":0,"data":"a/b"})"),
                                       {}};
    // The signed text is a JSON array without spaces, so the order of the fields is part of the
    // format. The payload is replaced by its SHA-256 digest in Base64url, and the empty signature
    // at the end of the envelope takes no part. "/" and "ñ" stay unescaped and go out as UTF-8;
    // writing "/" as "\/" here would change the bytes and break the signature, even though the
    // JSON would mean the same.
    EXPECT_EQ(envelope.signingInput(),
              QStringLiteral(R"(["quembino-zelto-migration-v1","inst-1","11qYAYKxCrfVS_7TyWQHOg7hcvPapiMlrwIaaPcHURo",)"
                             R"("0f8e0c4a-5b7d-4c1e-9a2b-3c4d5e6f7a8b",1700000000,"upload",)"
                             R"("6b1d2c3e-4f5a-4b6c-8d7e-9f0a1b2c3d4e","empresa/ñ","branch-1","reg-1",)"
                             R"("_o-CAIRnasZENE6fZQbsF3nqE_V2wEnxtoD_HlJnWrI"])")
                  .toUtf8());
    MemoryDevice device;
    EXPECT_EQ(ZeltoBase64::urlEncodedText(device.sign(envelope.signingInput())),
              QStringLiteral("gD86NCaOJxiPCxY65qrvHqUe4EXl9kC0nUHtB8nT6PDV5B6fWA2mwmxXLapOIsWg1umONFdjdBP4_yX_iP6BDQ"));
}

TEST(ZeltoMacMigrationEnvelopeTest, SignedEnvelopesCarryTheJobAndVerify)
{
    MemoryDevice device;
    // The job has no reply yet, so there is no job id to sign. Create leaves its place in the
    // array as an empty string and doesn't drop it, which would shift the fields after it.
    ZeltoMacMigrationJob job = preparedJob();
    const ZeltoMacMigrationEnvelope create = ZeltoMacMigrationEnvelope::sign(job, device, Action::create, "{}", 1700000000);
    EXPECT_EQ(create.jobId, QString());
    EXPECT_TRUE(create.signingInput().contains(R"("create","","empresa/ñ")"));

    // Steps after create take their job id from the reply, so it has to be set before the upload
    // is signed.
    job.remote = remoteFor(job);
    const ZeltoMacMigrationEnvelope upload =
        ZeltoMacMigrationEnvelope::sign(job, device, Action::upload, R"({"index":0})", 1700000001);
    EXPECT_EQ(upload.jobId, QString::fromLatin1(kJobId));
    EXPECT_EQ(upload.installationId, QStringLiteral("inst-1"));
    EXPECT_EQ(upload.tenantDocumentId, job.target.tenantDocumentId);
    EXPECT_EQ(upload.branchDocumentId, job.target.branchDocumentId);
    EXPECT_EQ(upload.registerDocumentId, job.target.registerDocumentId);
    EXPECT_EQ(upload.payload, QStringLiteral(R"({"index":0})"));
    EXPECT_EQ(upload.issuedAt, 1700000001);
    // A new signing makes a new request id, even for the same job and device.
    EXPECT_NE(upload.requestId, create.requestId);
    EXPECT_EQ(upload.requestId, upload.requestId.toLower());
    for (const QString& text : {upload.devicePublicKey, upload.signature}) {
        EXPECT_FALSE(text.contains(u'=') || text.contains(u'+') || text.contains(u'/')) << text.toStdString();
    }
    // Lengths of Base64url without padding: 32 key bytes are 256 bits, which need 43 characters of
    // 6 bits, and 64 signature bytes are 512 bits, which need 86.
    EXPECT_EQ(upload.devicePublicKey.size(), 43);
    EXPECT_EQ(upload.signature.size(), 86);
    // Verified with the known public key and not with the one inside the envelope, so an envelope
    // signed by some other key couldn't pass by carrying that key along.
    EXPECT_TRUE(ZeltoCrypto::ed25519Verify(kRfcPublicKey, upload.signingInput(),
                                           *ZeltoBase64::strictUrlDecoded(upload.signature.toLatin1())));

    // The body is bound through its digest: one character changed, the
    // signature no longer holds.
    ZeltoMacMigrationEnvelope changed = upload;
    changed.payload = QStringLiteral(R"({"index":1})");
    EXPECT_FALSE(ZeltoCrypto::ed25519Verify(kRfcPublicKey, changed.signingInput(),
                                            *ZeltoBase64::strictUrlDecoded(upload.signature.toLatin1())));
}

TEST(ZeltoMacMigrationEnvelopeTest, RefusesAnotherInstallationOrAStepBeforeTheServiceJob)
{
    struct Case {
        const char* name;
        QString device;
        Action action;
        bool withRemote;
    };
    // The first three cases lack a reply, but the first one fails for its device alone, as create
    // needs none. The last has a reply and differs from "inst-1" in letter case only, which shows
    // that identifiers are compared exactly.
    const Case cases[] = {
        {"another installation", QStringLiteral("inst-2"), Action::create, false},
        {"upload before any reply", QStringLiteral("inst-1"), Action::upload, false},
        {"status before any reply", QStringLiteral("inst-1"), Action::status, false},
        {"another installation with a reply", QStringLiteral("INST-1"), Action::status, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryDevice device(c.device);
        ZeltoMacMigrationJob job = preparedJob();
        if (c.withRemote)
            job.remote = remoteFor(job);
        // Kept to show that a refused signing leaves the job unchanged.
        const ZeltoMacMigrationJob before = job;
        EXPECT_EQ(ConnectedTest::thrown<ZeltoConnectedError>(
                      [&] { ZeltoMacMigrationEnvelope::sign(job, device, c.action, "{}", 1700000000); }),
                  ZeltoConnectedError::invalidScope());
        EXPECT_EQ(job, before);
    }
}

TEST(ZeltoMacMigrationEnvelopeTest, AStoredRequestIsSentAgainOnlyWithinItsWindow)
{
    const int64_t signedAt = 1700000000;
    struct Case {
        const char* name;
        Action storedAction;
        Action action;
        QString payload;
        int64_t now;
        bool reused;
    };
    const QString body = QStringLiteral(R"({"index":3})");
    // A stored request is reused when action and payload are the same and its age is from 0 to 239
    // seconds. At 240 it has expired, and an age of -1, signed later than now, is refused too.
    // Create, upload, import and cancel can be repeated this way, while preflight and status are
    // signed anew even within the same second.
    const Case cases[] = {
        {"same upload at once", Action::upload, Action::upload, body, signedAt, true},
        {"same upload 200 s later", Action::upload, Action::upload, body, signedAt + 200, true},
        {"same upload 239 s later", Action::upload, Action::upload, body, signedAt + 239, true},
        {"same upload 240 s later", Action::upload, Action::upload, body, signedAt + 240, false},
        {"signed in the future", Action::upload, Action::upload, body, signedAt - 1, false},
        {"another body", Action::upload, Action::upload, QStringLiteral(R"({"index":4})"), signedAt + 1, false},
        {"another step", Action::upload, Action::cancel, body, signedAt + 1, false},
        {"create", Action::create, Action::create, body, signedAt + 239, true},
        {"import", Action::apply, Action::apply, body, signedAt + 10, true},
        {"cancel", Action::cancel, Action::cancel, body, signedAt + 10, true},
        {"preflight never", Action::preflight, Action::preflight, body, signedAt, false},
        {"status never", Action::status, Action::status, body, signedAt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZeltoMacMigrationEnvelope stored;
        stored.action = c.storedAction;
        stored.payload = body;
        stored.issuedAt = signedAt;
        EXPECT_EQ(stored.reusableFor(c.action, c.payload, c.now), c.reused);
    }
    // Action and payload match here, both payloads being empty, so only the age can refuse.
    // Subtracting the smallest int64_t from now would overflow, which is undefined for signed
    // integers and could wrap to a small or negative age, so the check has to hold without relying
    // on that difference.
    ZeltoMacMigrationEnvelope ancient;
    ancient.action = Action::upload;
    ancient.issuedAt = std::numeric_limits<int64_t>::min();
    EXPECT_FALSE(ancient.reusableFor(Action::upload, {}, signedAt));
}

TEST(ZeltoMacMigrationEnvelopeTest, TheInstallationKeyIsMadeOnceAndKeptOnlyInTheKeyring)
{
    auto keyring = std::make_shared<FakeKeyring>();
    // Both installations share this keyring, which stands for one machine over two runs of the
    // program.
    ZeltoMacMigrationInstallation first(QStringLiteral("inst-1"), QStringLiteral("Ana"), keyring);
    const QByteArray publicKey = first.publicKey();
    EXPECT_EQ(publicKey.size(), 32);
    const QByteArray signature = first.sign("hola");
    EXPECT_TRUE(ZeltoCrypto::ed25519Verify(publicKey, "hola", signature));
    // An assertion that stops the test, because the next line dereferences the stored value. That
    // value is the private key in Base64url: deriving the public key from it gives the one the
    // installation reported.
    ASSERT_TRUE(keyring->stored());
    EXPECT_EQ(ZeltoCrypto::ed25519PublicKey(*ZeltoBase64::strictUrlDecoded(*keyring->stored())), publicKey);

    // A later run finds the same key and writes nothing.
    ZeltoMacMigrationInstallation second(QStringLiteral("inst-1"), QStringLiteral("Ana"), keyring);
    EXPECT_EQ(second.publicKey(), publicKey);
    // The count covers both installations, so the single write is the first one's.
    EXPECT_EQ(keyring->writes, 1);
}

TEST(ZeltoMacMigrationEnvelopeTest, AnUnusableKeyringRefusesAndNothingIsSigned)
{
    // The four causes below end in this same error, so a caller can't tell them apart by it.
    const ZeltoError refusal = ZeltoError::storage(QString::fromUtf16(ZeltoMacMigrationInstallation::kKeyringRefusal));
    struct Case {
        const char* name;
        bool failReads;
        bool failWrites;
        std::optional<QByteArray> stored;
    };
    // The last two cases fail at different points. "not-a-key" has only Base64url characters, but
    // nine of them can't encode whole bytes, so it doesn't decode. The 31 bytes decode well and
    // are refused for their length, since an Ed25519 private key has 32.
    const Case cases[] = {
        {"unreadable keyring", true, false, std::nullopt},
        {"keyring refuses the new key", false, true, std::nullopt},
        {"something else under our name", false, false, QByteArray("not-a-key")},
        {"a key of another length", false, false, ZeltoBase64::urlEncoded(QByteArray(31, 'k'))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto keyring = std::make_shared<FakeKeyring>();
        keyring->setStored(c.stored);
        keyring->failReads = c.failReads;
        keyring->failWrites = c.failWrites;
        ZeltoMacMigrationInstallation installation(QStringLiteral("inst-1"), QStringLiteral("Ana"), keyring);
        // A create needs no earlier reply and the identifiers match, so the keyring is the only
        // reason left to refuse.
        ZeltoMacMigrationJob job = preparedJob();
        EXPECT_EQ(ConnectedTest::thrown<ZeltoError>(
                      [&] { ZeltoMacMigrationEnvelope::sign(job, installation, Action::create, "{}", 1700000000); }),
                  refusal);
        // The entry must stay as it was. Making a new key after a failed read, or over an entry
        // that can't be used, would replace the identity this installation may already have with
        // the service.
        EXPECT_EQ(keyring->stored(), c.stored);
    }
}

// The second name wins when it is given; an empty one falls back to the first.
TEST(ZeltoMacMigrationEnvelopeTest, TheOwnerIsTheProfilesOrElseTheBusiness)
{
    EXPECT_EQ(ZeltoMacMigrationInstallation::ownerName({QStringLiteral("Café Norte"), QStringLiteral("Ana")}),
              QStringLiteral("Ana"));
    EXPECT_EQ(ZeltoMacMigrationInstallation::ownerName({QStringLiteral("Café Norte"), QString()}),
              QStringLiteral("Café Norte"));
}
