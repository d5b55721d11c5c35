#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <QByteArray>

#include "platform/JsonValue.h"

// SHA-256, secure random bytes and Ed25519 through OpenSSL's libcrypto,
// opened at the first call rather than at the program's start. A libcrypto
// that cannot be opened makes every call throw std::runtime_error
// (ed25519Verify: false).
namespace ZeltoCrypto {

QByteArray sha256(std::string_view bytes);
QByteArray sha256(const QByteArray& bytes);
// Lowercase hex of the SHA-256 digest.
std::string sha256Hex(std::string_view bytes);
std::string sha256Hex(const QByteArray& bytes);
std::string hex(const QByteArray& bytes);

// SHA-256 of bytes given piece by piece (a file read in chunks).
class Sha256 {
public:
    // Throws std::runtime_error when the digest cannot be begun.
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;
    void add(std::string_view piece);
    // The 32-byte digest of all that was added; once.
    QByteArray result();

private:
    struct Context;
    std::unique_ptr<Context> m_context;
};

// Bytes from the operating system's secure generator; throws on failure.
QByteArray randomBytes(int count);

// True only for a valid signature of `message` under the 32-byte public key.
bool ed25519Verify(const QByteArray& publicKey, const QByteArray& message, const QByteArray& signature);

// A new Ed25519 key: its 32-byte private seed (secret) and public key.
struct Ed25519Key {
    QByteArray privateKey;
    QByteArray publicKey;
};
// Throws std::runtime_error when the library cannot make one.
Ed25519Key ed25519Generate();
// The public half of a 32-byte private seed; throws std::runtime_error for
// a seed of another length.
QByteArray ed25519PublicKey(const QByteArray& privateKey);
// The 64-byte signature of `message` itself (Ed25519 hashes inside, no
// digest is given); throws std::runtime_error on failure.
QByteArray ed25519Sign(const QByteArray& privateKey, const QByteArray& message);

// Key derived from an identity: SHA-256 hex of the compact JSON array of its
// fields ("[\"tenant\",\"branch\"]"), so one lock or file exists per identity.
std::string identityKey(const std::vector<std::string>& fields, const JsonWriteOptions& options = {});
// Each part written as its UTF-8 length, ":" and the part: {"demo"} -> "4:demo".
std::string lengthPrefixed(const std::vector<std::string>& parts);
// SHA-256 hex of lengthPrefixed(parts).
std::string identityKeyOfParts(const std::vector<std::string>& parts);

}  // namespace ZeltoCrypto
