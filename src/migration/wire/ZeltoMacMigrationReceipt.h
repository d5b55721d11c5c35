#pragma once

#include <QString>

struct ZeltoMacMigrationJob;
struct ZeltoMacMigrationRemote;

// The service's signed word that a migration was committed or cancelled: a
// compact JSON Web Token signed with EdDSA under a key built into the
// program.
namespace ZeltoMacMigrationReceipt {

constexpr qsizetype kMaxBytes = 16'384;

struct Key {
    // 13 characters, named by every receipt's header.
    QString kid;
    // The 32-byte Ed25519 public key, unpadded base64url (43 characters).
    QString publicKey;
};

// The key of the service this program was built for; in a staging run,
// the one its tester names (ZeltoStagingKeys).
Key pinned();

// Returns when the reply's completionReceipt is signed by `key` and its
// claims name this job, this reply and the status its state implies
// ("committed" for completed, "cancelled" otherwise). The signature is
// checked over the token's own text before any claim is read; there is no
// expiry. Throws ZeltoConnectedError::invalidResponse for every refusal,
// and JsonError for a header or claims that are not the expected objects.
void verify(const ZeltoMacMigrationJob& job, const ZeltoMacMigrationRemote& remote, const Key& key = pinned());

}  // namespace ZeltoMacMigrationReceipt
