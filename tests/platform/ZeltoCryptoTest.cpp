/*
 * Ties the hash and signature helpers to published test vectors, then checks the identity keys
 * against the digest of the exact text they should hash. A change in JSON spelling or in the
 * length prefixes therefore shows up as a different key. The random bytes have no fixed answer, so
 * only their length and their difference are checked.
 */
#include <gtest/gtest.h>

#include "platform/ZeltoCrypto.h"

namespace {

QByteArray fromHex(const char* hex)
{
    return QByteArray::fromHex(QByteArray(hex));
}

TEST(ZeltoCrypto, Sha256MatchesKnownDigests)
{
    EXPECT_EQ(ZeltoCrypto::sha256Hex(std::string_view("abc")),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(ZeltoCrypto::sha256Hex(std::string_view("")),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    // The raw digest has 32 bytes; the hexadecimal form above has two characters for each.
    EXPECT_EQ(ZeltoCrypto::sha256(QByteArray("abc")).size(), 32);
}

TEST(ZeltoCrypto, RandomBytesHaveTheLengthAskedAndDiffer)
{
    const QByteArray a = ZeltoCrypto::randomBytes(32);
    const QByteArray b = ZeltoCrypto::randomBytes(32);
    EXPECT_EQ(a.size(), 32);
    // Two draws of 32 random bytes practically never coincide, so this does not fail by chance.
    EXPECT_NE(a, b);
    EXPECT_TRUE(ZeltoCrypto::randomBytes(0).isEmpty());
}

TEST(ZeltoCrypto, Ed25519AcceptsOnlyTheGenuineSignature)
{
    // RFC 8032, section 7.1, tests 1 and 2.
    const QByteArray key1 = fromHex("d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a");
    const QByteArray sig1 = fromHex(
        "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe24655141438e7a100b");
    const QByteArray key2 = fromHex("3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c");
    const QByteArray sig2 = fromHex(
        "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f3613d0f11d8c387b2eaeb4302aeeb00d291612bb0c00");
    const QByteArray message2 = fromHex("72");

    EXPECT_TRUE(ZeltoCrypto::ed25519Verify(key1, QByteArray(), sig1));
    EXPECT_TRUE(ZeltoCrypto::ed25519Verify(key2, message2, sig2));

    QByteArray tampered = sig2;
    // Flips a single bit in the copy; sig2 stays as it was for the checks that follow.
    tampered[10] = char(tampered[10] ^ 1);
    EXPECT_FALSE(ZeltoCrypto::ed25519Verify(key2, message2, tampered));
    EXPECT_FALSE(ZeltoCrypto::ed25519Verify(key2, QByteArray("73"), sig2));
    EXPECT_FALSE(ZeltoCrypto::ed25519Verify(key1, message2, sig2));
    // A key or signature one byte short must be answered with false, not with an exception.
    EXPECT_FALSE(ZeltoCrypto::ed25519Verify(key2.left(31), message2, sig2));
    EXPECT_FALSE(ZeltoCrypto::ed25519Verify(key2, message2, sig2.left(63)));
}

TEST(ZeltoCrypto, IdentityKeysHashTheExactJsonArray)
{
    EXPECT_EQ(ZeltoCrypto::identityKey({"t-1", "b/2"}), ZeltoCrypto::sha256Hex(std::string_view(R"(["t-1","b/2"])")));
    // Escaping the slash changes the hashed text and so the key: two sides get the same key only
    // if they use the same writer options.
    EXPECT_EQ(ZeltoCrypto::identityKey({"t-1", "b/2"}, {.escapeSlashes = true}),
              ZeltoCrypto::sha256Hex(std::string_view(R"(["t-1","b\/2"])")));
    // Fields that concatenate alike still give different keys.
    EXPECT_NE(ZeltoCrypto::identityKey({"ab", "c"}), ZeltoCrypto::identityKey({"a", "bc"}));
}

TEST(ZeltoCrypto, LengthPrefixedParts)
{
    struct Case {
        std::vector<std::string> parts;
        const char* expected;
    };
    // The prefix counts bytes, not characters, so the accented word has length 5. In 5:T-1002:B7
    // the 5 ends the first part after T-100, which makes the next 2 a length. An empty part still
    // leaves 0: behind.
    const Case cases[] = {
        {{"demo"}, "4:demo"},
        {{"local", "ab12"}, "5:local4:ab12"},
        {{"connected", "T-100", "B7"}, "9:connected5:T-1002:B7"},
        {{"caf\xc3\xa9"}, "5:caf\xc3\xa9"},
        {{""}, "0:"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(ZeltoCrypto::lengthPrefixed(c.parts), c.expected);
    }
    // Hashes the length-prefixed text, where identityKey hashes a JSON array, so the same parts
    // give a different key in each.
    EXPECT_EQ(ZeltoCrypto::identityKeyOfParts({"demo"}), ZeltoCrypto::sha256Hex(std::string_view("4:demo")));
}

}  // namespace
