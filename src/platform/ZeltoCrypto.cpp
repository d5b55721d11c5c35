#include "platform/ZeltoCrypto.h"

#include <stdexcept>

#include <openssl/evp.h>
#include <openssl/rand.h>

namespace ZeltoCrypto {

QByteArray sha256(std::string_view bytes)
{
    unsigned char digest[32];
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr) != 1 || length != 32)
        throw std::runtime_error("SHA-256 failed");
    return QByteArray(reinterpret_cast<const char*>(digest), 32);
}

QByteArray sha256(const QByteArray& bytes)
{
    return sha256(std::string_view(bytes.constData(), size_t(bytes.size())));
}

std::string hex(const QByteArray& bytes)
{
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(size_t(bytes.size()) * 2);
    for (const char byte : bytes) {
        const auto value = static_cast<unsigned char>(byte);
        text.push_back(kDigits[value >> 4]);
        text.push_back(kDigits[value & 0xF]);
    }
    return text;
}

std::string sha256Hex(std::string_view bytes)
{
    return hex(sha256(bytes));
}

std::string sha256Hex(const QByteArray& bytes)
{
    return hex(sha256(bytes));
}

QByteArray randomBytes(int count)
{
    QByteArray bytes(count, Qt::Uninitialized);
    if (count > 0 && RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), count) != 1)
        throw std::runtime_error("the secure random generator failed");
    return bytes;
}

bool ed25519Verify(const QByteArray& publicKey, const QByteArray& message, const QByteArray& signature)
{
    if (publicKey.size() != 32 || signature.size() != 64)
        return false;
    EVP_PKEY* key = EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                                reinterpret_cast<const unsigned char*>(publicKey.constData()), 32);
    if (!key)
        return false;
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    bool valid = false;
    if (context && EVP_DigestVerifyInit(context, nullptr, nullptr, nullptr, key) == 1) {
        valid = EVP_DigestVerify(context, reinterpret_cast<const unsigned char*>(signature.constData()), 64,
                                 reinterpret_cast<const unsigned char*>(message.constData()),
                                 size_t(message.size()))
                == 1;
    }
    EVP_MD_CTX_free(context);
    EVP_PKEY_free(key);
    return valid;
}

namespace {

// Owns one key for the length of a call.
struct KeyHolder {
    EVP_PKEY* key = nullptr;
    ~KeyHolder() { EVP_PKEY_free(key); }
};

EVP_PKEY* privateKeyOf(const QByteArray& privateKey)
{
    if (privateKey.size() != 32)
        throw std::runtime_error("Ed25519 private key must be 32 bytes");
    EVP_PKEY* key = EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr,
                                                 reinterpret_cast<const unsigned char*>(privateKey.constData()), 32);
    if (!key)
        throw std::runtime_error("Ed25519 private key refused");
    return key;
}

QByteArray rawPublicKey(EVP_PKEY* key)
{
    QByteArray publicKey(32, Qt::Uninitialized);
    size_t length = 32;
    if (EVP_PKEY_get_raw_public_key(key, reinterpret_cast<unsigned char*>(publicKey.data()), &length) != 1
        || length != 32)
        throw std::runtime_error("Ed25519 public key unavailable");
    return publicKey;
}

}  // namespace

Ed25519Key ed25519Generate()
{
    // A fresh seed from the system's generator is an Ed25519 private key as
    // it stands; the library derives the rest from it.
    Ed25519Key pair;
    pair.privateKey = randomBytes(32);
    pair.publicKey = ed25519PublicKey(pair.privateKey);
    return pair;
}

QByteArray ed25519PublicKey(const QByteArray& privateKey)
{
    KeyHolder holder{privateKeyOf(privateKey)};
    return rawPublicKey(holder.key);
}

QByteArray ed25519Sign(const QByteArray& privateKey, const QByteArray& message)
{
    KeyHolder holder{privateKeyOf(privateKey)};
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    QByteArray signature(64, Qt::Uninitialized);
    size_t length = 64;
    const bool signed_ =
        context && EVP_DigestSignInit(context, nullptr, nullptr, nullptr, holder.key) == 1
        && EVP_DigestSign(context, reinterpret_cast<unsigned char*>(signature.data()), &length,
                          reinterpret_cast<const unsigned char*>(message.constData()), size_t(message.size()))
               == 1
        && length == 64;
    EVP_MD_CTX_free(context);
    if (!signed_)
        throw std::runtime_error("Ed25519 signing failed");
    return signature;
}

std::string identityKey(const std::vector<std::string>& fields, const JsonWriteOptions& options)
{
    JsonValue::Array items;
    items.reserve(fields.size());
    for (const std::string& field : fields)
        items.emplace_back(field);
    return sha256Hex(writeJson(JsonValue(std::move(items)), options));
}

std::string lengthPrefixed(const std::vector<std::string>& parts)
{
    std::string text;
    for (const std::string& part : parts) {
        text += std::to_string(part.size());
        text += ':';
        text += part;
    }
    return text;
}

std::string identityKeyOfParts(const std::vector<std::string>& parts)
{
    return sha256Hex(lengthPrefixed(parts));
}

}  // namespace ZeltoCrypto
