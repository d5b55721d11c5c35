/*
 * Gives the migration tests one agreed set of data: a key pair, a device that signs with it, a
 * job, and the service's answers to that job. remoteFor and receiptClaims copy the hash and source
 * revision from the job they are given, so their results agree with it until a test alters a
 * field. The key, ids and times are fixed, which lets tests compare signatures with literal text.
 */
#pragma once

#include "migration/wire/ZeltoMacMigrationDevice.h"
#include "migration/wire/ZeltoMacMigrationJob.h"
#include "platform/ZeltoCrypto.h"

namespace MigrationTest {

// RFC 8032, section 7.1, test 1.
inline const QByteArray kRfcPrivateKey =
    QByteArray::fromHex("9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60");
inline const QByteArray kRfcPublicKey =
    QByteArray::fromHex("d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a");

inline constexpr const char* kJobId = "6b1d2c3e-4f5a-4b6c-8d7e-9f0a1b2c3d4e";

// A device whose key is given, in memory.
class MemoryDevice final : public ZeltoMacMigrationDevice {
public:
    // The default identifier equals the installationID of preparedJob. Signing that job with a
    // device of another identifier is refused.
    explicit MemoryDevice(QString identifier = QStringLiteral("inst-1"), QByteArray privateKey = kRfcPrivateKey)
        : m_identifier(std::move(identifier)), m_privateKey(std::move(privateKey))
    {
    }
    QString identifier() const override { return m_identifier; }
    QString ownerName() const override { return QStringLiteral("Dueña"); }
    // Derived from the private key on request, so the public key can't drift from what sign uses.
    QByteArray publicKey() override { return ZeltoCrypto::ed25519PublicKey(m_privateKey); }
    QByteArray sign(const QByteArray& message) override { return ZeltoCrypto::ed25519Sign(m_privateKey, message); }

private:
    QString m_identifier;
    QByteArray m_privateKey;
};

// A prepared job of an archive of `archiveBytes` bytes (two chunks by
// default), with no reply yet.
inline ZeltoMacMigrationJob preparedJob(qsizetype archiveBytes = 262'145)
{
    ZeltoMacMigrationJob job;
    job.target = {QStringLiteral("empresa/ñ"), QStringLiteral("branch-1"), QStringLiteral("reg-1")};
    job.labels = {QStringLiteral("Café Norte"), QStringLiteral("Centro"), QStringLiteral("Caja 1")};
    job.installationID = QStringLiteral("inst-1");
    job.sourceRevision = 7;
    job.archive = QByteArray(archiveBytes, 'a');
    // Fixed text, not computed from the archive, so it stays the same whatever archiveBytes is. It
    // holds "-" and "_", the two characters in which Base64url differs from plain Base64.
    job.snapshotHash = QStringLiteral("_o-CAIRnasZENE6fZQbsF3nqE_V2wEnxtoD_HlJnWrI");
    job.counts = {1, 2, 3, 4, 5, 6, 1};
    job.backupPath = QStringLiteral("/tmp/Respaldos de migración/Zelto-Linux-1.json");
    return job;
}

// The status the service would answer for `job`.
inline ZeltoMacMigrationRemote remoteFor(const ZeltoMacMigrationJob& job,
                                         ZeltoMacMigrationPhase state = ZeltoMacMigrationPhase::uploading)
{
    ZeltoMacMigrationRemote remote;
    remote.jobId = QString::fromLatin1(kJobId);
    remote.state = state;
    remote.snapshotHash = job.snapshotHash;
    remote.sourceRevision = job.sourceRevision;
    // Only the first chunk is reported. With the default job that is one of two, as 262,145 bytes
    // are one more than a chunk of 262,144.
    remote.uploadedChunks = {0};
    remote.chunkCount = job.chunkCount();
    remote.canCancel = true;
    return remote;
}

// The claims a receipt for `job` carries when the service signs it.
inline JsonValue receiptClaims(const ZeltoMacMigrationJob& job, const char* status = "committed")
{
    // The job id is kJobId even when job.remote holds another, so a receipt made here fits a reply
    // with that id only.
    return JsonValue(JsonValue::Object{
        {"iss", "quembino-zelto"},
        {"aud", "quembino-zelto-migration"},
        {"sub", job.installationID},
        {"status", status},
        {"jobId", kJobId},
        {"snapshotHash", job.snapshotHash},
        {"sourceRevision", JsonValue(job.sourceRevision)},
        {"tenantDocumentId", job.target.tenantDocumentId},
        {"branchDocumentId", job.target.branchDocumentId},
        {"registerDocumentId", job.target.registerDocumentId},
        {"iat", JsonValue(int64_t(1700000000))},
    });
}

}  // namespace MigrationTest
