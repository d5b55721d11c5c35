/*
 * Hashes, draws random bytes and signs or verifies with Ed25519 through function pointers looked
 * up in libcrypto at run time. Calls reach OpenSSL through crypto(), which opens the library on
 * first use and hands out the same table from then on. Failures surface as std::runtime_error,
 * except in ed25519Verify, which answers false. The identity helpers at the end turn a list of
 * strings into one unambiguous text and hash that into a hex key.
 */
#include "platform/ZeltoCrypto.h"

#include <stdexcept>
#include <type_traits>

#include <dlfcn.h>

#include <openssl/evp.h>
#include <openssl/opensslv.h>
#include <openssl/rand.h>

// Two levels, so that the argument is expanded before # quotes it:
// ZELTO_TEXT(OPENSSL_SHLIB_VERSION) gives the version's own text, not the macro's name.
#define ZELTO_TEXT_OF(value) #value
#define ZELTO_TEXT(value) ZELTO_TEXT_OF(value)

namespace ZeltoCrypto {

namespace {

// libcrypto's relocations and set-up cost a start of the program several
// milliseconds before its window shows, and nothing there hashes or signs;
// so it is opened at the first call, by the name its headers were built for.
struct Library {
    // Each pointer takes its type from the OpenSSL header's declaration, so calls through it are
    // type-checked like direct ones. decltype does not evaluate its operand, so naming the
    // functions here creates no link-time dependency on them.
    decltype(&EVP_Digest) digest = nullptr;
    decltype(&EVP_sha256) sha256 = nullptr;
    decltype(&EVP_MD_CTX_new) newContext = nullptr;
    decltype(&EVP_MD_CTX_free) freeContext = nullptr;
    decltype(&EVP_DigestInit_ex) digestInit = nullptr;
    decltype(&EVP_DigestUpdate) digestUpdate = nullptr;
    decltype(&EVP_DigestFinal_ex) digestFinal = nullptr;
    decltype(&RAND_bytes) randomBytes = nullptr;
    decltype(&EVP_PKEY_new_raw_public_key) newPublicKey = nullptr;
    decltype(&EVP_PKEY_new_raw_private_key) newPrivateKey = nullptr;
    decltype(&EVP_PKEY_get_raw_public_key) rawPublicKey = nullptr;
    decltype(&EVP_PKEY_free) freeKey = nullptr;
    decltype(&EVP_DigestVerifyInit) verifyInit = nullptr;
    decltype(&EVP_DigestVerify) verify = nullptr;
    decltype(&EVP_DigestSignInit) signInit = nullptr;
    decltype(&EVP_DigestSign) sign = nullptr;

    Library()
    {
        // Never closed: what it hands out may outlive any one call.
        void* handle = ::dlopen("libcrypto.so." ZELTO_TEXT(OPENSSL_SHLIB_VERSION), RTLD_NOW | RTLD_LOCAL);
        if (!handle)
            throw std::runtime_error("OpenSSL's libcrypto could not be opened");
        // Casts the symbol to the pointer's own type and throws at the first missing name, so a
        // Library that finished construction holds no null pointer.
        const auto bind = [handle](auto& function, const char* name) {
            function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(::dlsym(handle, name));
            if (!function)
                throw std::runtime_error(std::string("libcrypto lacks ") + name);
        };
        bind(digest, "EVP_Digest");
        bind(sha256, "EVP_sha256");
        bind(newContext, "EVP_MD_CTX_new");
        bind(freeContext, "EVP_MD_CTX_free");
        bind(digestInit, "EVP_DigestInit_ex");
        bind(digestUpdate, "EVP_DigestUpdate");
        bind(digestFinal, "EVP_DigestFinal_ex");
        bind(randomBytes, "RAND_bytes");
        bind(newPublicKey, "EVP_PKEY_new_raw_public_key");
        bind(newPrivateKey, "EVP_PKEY_new_raw_private_key");
        bind(rawPublicKey, "EVP_PKEY_get_raw_public_key");
        bind(freeKey, "EVP_PKEY_free");
        bind(verifyInit, "EVP_DigestVerifyInit");
        bind(verify, "EVP_DigestVerify");
        bind(signInit, "EVP_DigestSignInit");
        bind(sign, "EVP_DigestSign");
    }
};

// Opened once, by whichever thread asks first; a failed opening is tried
// again at the next call.
const Library& crypto()
{
    static const Library library;
    return library;
}

}  // namespace

QByteArray sha256(std::string_view bytes)
{
    const Library& lib = crypto();
    unsigned char digest[32];
    unsigned int length = 0;
    // OpenSSL reports success as 1. The length is checked too because exactly 32 bytes are copied
    // out below.
    if (lib.digest(bytes.data(), bytes.size(), digest, &length, lib.sha256(), nullptr) != 1 || length != 32)
        throw std::runtime_error("SHA-256 failed");
    return QByteArray(reinterpret_cast<const char*>(digest), 32);
}

// Owns its digest context, so a digest that fails to begin lets it go too.
struct Sha256::Context {
    const Library& lib;
    EVP_MD_CTX* context;
    ~Context() { lib.freeContext(context); }
};

Sha256::Sha256()
{
    const Library& lib = crypto();
    EVP_MD_CTX* context = lib.newContext();
    if (!context)
        throw std::runtime_error("SHA-256 unavailable");
    // Handed to m_context before the digest begins: if digestInit fails, the throwing constructor
    // never reaches ~Sha256, but the already built member is still destroyed and frees the
    // context.
    m_context.reset(new Context{lib, context});
    if (lib.digestInit(context, lib.sha256(), nullptr) != 1)
        throw std::runtime_error("SHA-256 unavailable");
}

// Defaulted here, where Context is complete; the header only declares it, and unique_ptr cannot
// delete an incomplete type.
Sha256::~Sha256() = default;

// The pieces form one run of bytes, so where they are split does not matter: "ab" then "c" gives
// the digest of "abc".
void Sha256::add(std::string_view piece)
{
    if (m_context->lib.digestUpdate(m_context->context, piece.data(), piece.size()) != 1)
        throw std::runtime_error("SHA-256 failed");
}

// Finalizing ends the digest, so neither add() nor a second result() may follow.
QByteArray Sha256::result()
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (m_context->lib.digestFinal(m_context->context, digest, &length) != 1 || length != 32)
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
        // Plain char may be signed, and a byte from 0x80 up would then index outside the table.
        // 0xAF gives 10 and 15, written "af".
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
    // The buffer starts uninitialized, so a failed fill has to throw rather than return it. A
    // count of zero gives an empty array without opening libcrypto.
    QByteArray bytes(count, Qt::Uninitialized);
    if (count > 0 && crypto().randomBytes(reinterpret_cast<unsigned char*>(bytes.data()), count) != 1)
        throw std::runtime_error("the secure random generator failed");
    return bytes;
}

bool ed25519Verify(const QByteArray& publicKey, const QByteArray& message, const QByteArray& signature)
{
    // The calls below pass 32 and 64 as fixed lengths, so shorter input would be read past its
    // end.
    if (publicKey.size() != 32 || signature.size() != 64)
        return false;
    // A pointer, because the library is needed after the try block that turns a failed opening
    // into false.
    const Library* lib = nullptr;
    try {
        lib = &crypto();
    } catch (const std::runtime_error&) {
        return false;
    }
    EVP_PKEY* key = lib->newPublicKey(EVP_PKEY_ED25519, nullptr,
                                      reinterpret_cast<const unsigned char*>(publicKey.constData()), 32);
    if (!key)
        return false;
    EVP_MD_CTX* context = lib->newContext();
    bool valid = false;
    // No digest is named: Ed25519 hashes internally and takes the whole message in one call. Only
    // a result of 1 counts as valid; a mismatch and an error both leave false.
    if (context && lib->verifyInit(context, nullptr, nullptr, nullptr, key) == 1) {
        valid = lib->verify(context, reinterpret_cast<const unsigned char*>(signature.constData()), 64,
                            reinterpret_cast<const unsigned char*>(message.constData()), size_t(message.size()))
                == 1;
    }
    // Reached whether or not the check succeeded; freeing a null context does nothing.
    lib->freeContext(context);
    lib->freeKey(key);
    return valid;
}

namespace {

// Owns one key for the length of a call.
struct KeyHolder {
    EVP_PKEY* key = nullptr;
    // Holders are built from a key privateKeyOf returned, so the library is already open and
    // crypto() does not throw inside this destructor.
    ~KeyHolder() { crypto().freeKey(key); }
};

// Returns a key the caller must free, never null; both callers put it straight into a KeyHolder.
EVP_PKEY* privateKeyOf(const QByteArray& privateKey)
{
    if (privateKey.size() != 32)
        throw std::runtime_error("Ed25519 private key must be 32 bytes");
    EVP_PKEY* key = crypto().newPrivateKey(EVP_PKEY_ED25519, nullptr,
                                           reinterpret_cast<const unsigned char*>(privateKey.constData()), 32);
    if (!key)
        throw std::runtime_error("Ed25519 private key refused");
    return key;
}

QByteArray rawPublicKey(EVP_PKEY* key)
{
    QByteArray publicKey(32, Qt::Uninitialized);
    // Goes in as the room available and comes back as the number of bytes written.
    size_t length = 32;
    if (crypto().rawPublicKey(key, reinterpret_cast<unsigned char*>(publicKey.data()), &length) != 1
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
    const Library& lib = crypto();
    EVP_MD_CTX* context = lib.newContext();
    QByteArray signature(64, Qt::Uninitialized);
    size_t length = 64;
    // The chain stops at the first step that fails, a null context included, so the context is
    // freed in one place before any throw. The key is freed by its holder on either path.
    const bool signed_ =
        context && lib.signInit(context, nullptr, nullptr, nullptr, holder.key) == 1
        && lib.sign(context, reinterpret_cast<unsigned char*>(signature.data()), &length,
                    reinterpret_cast<const unsigned char*>(message.constData()), size_t(message.size()))
               == 1
        && length == 64;
    lib.freeContext(context);
    if (!signed_)
        throw std::runtime_error("Ed25519 signing failed");
    return signature;
}

// JSON quoting keeps the field boundaries: {"a","b"} and {"ab"} hash different texts. The options
// change the hashed text, so one identity needs the same options each time: with escapeSlashes,
// "/" is hashed as "\/". A field that is not valid UTF-8 makes writeJson throw JsonError.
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
        // size() counts bytes, not characters, so "ñ" in UTF-8 becomes "2:ñ". The prefixes keep
        // different splits apart: {"ab","c"} gives "2:ab1:c" and {"a","bc"} gives "1:a2:bc". An
        // empty part still leaves "0:".
        text += std::to_string(part.size());
        text += ':';
        text += part;
    }
    return text;
}

// Hashes the raw bytes of the parts, so unlike identityKey it does not require valid UTF-8. The
// two hash different texts for the same strings, so their keys are not interchangeable.
std::string identityKeyOfParts(const std::vector<std::string>& parts)
{
    return sha256Hex(lengthPrefixed(parts));
}

}  // namespace ZeltoCrypto
