/*
 * Judges signed release manifests and the package file they describe. A manifest is built,
 * altered, signed into an envelope by the fixture's feed and handed to
 * ZeltoMacRelease::verified(), which returns a release, returns nothing or throws. The fixture's
 * outcome() folds those three ends into one variant, and shown() turns it into text so that a
 * table can compare what came with what was expected. The installed build and system held by the
 * fixture are what newness and the minimum system are measured against. The last test goes on from
 * a verified release to files on disk.
 */
#include <functional>
#include <optional>
#include <variant>

#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "admin/updates/ZeltoMacBuild.h"
#include "admin/updates/ZeltoMacRelease.h"
#include "admin/updates/ZeltoMacUpdateError.h"
#include "admin/updates/ZeltoMacUpdates.h"
#include "connected/session/ZeltoCancelled.h"
#include "platform/ZeltoCrypto.h"
#include "support/UpdateFeed.h"

namespace {

using Error = ZeltoMacUpdateError;

// The line is 18 bytes long, so seven of them make 126. The manifests describe these bytes, and
// the file test at the end writes them out again, whole or altered.
const QByteArray kReleasePackage = QByteArray("paquete de prueba\n").repeated(7);

// What a check ends in: no release, the release, or a failure.
struct NoRelease {};
// Carries no field of the release found, so a table can expect a release without having to build
// one.
struct Release {};
using ReleaseOutcome = std::variant<NoRelease, Release, Error>;

// Serves both to overwrite a field and to add one: the "mirror" case puts in a key that the
// manifest does not have.
void setField(JsonValue& manifest, const char* key, JsonValue value)
{
    manifest.set(key, std::move(value));
}

void dropField(JsonValue& manifest, const char* key)
{
    auto& members = manifest.object();
    // Erasing by name leaves the object as it was when no member matches, so a misspelt key would
    // not fail here but would show as an unexpected release.
    std::erase_if(members, [key](const JsonValue::Member& member) { return member.first == key; });
}

class ZeltoMacReleaseTest : public ::testing::Test {
protected:
    // Signs the envelopes, and its public key is the one that outcome() checks them with by
    // default.
    UpdateFeed feed;
    // Installed: 1.4.0 (120) on Debian 12.5.
    ZeltoMacBuild current = *ZeltoMacBuild::make(QStringLiteral("1.4.0"), 120, false);
    // Major and minor version of the running system. An empty optional stands for a system that
    // could not be read, which the manifest table sets for one of its cases.
    std::optional<std::pair<int, int>> system = std::pair{12, 5};

    JsonValue manifest(const QString& version = QStringLiteral("1.5.0"), int64_t build = 130) const
    {
        // The real download prefix goes in here, since the url is checked against it. The
        // defaults, 1.5.0 (130), are newer than the installed 1.4.0 (120), so an unaltered
        // manifest yields a release.
        return UpdateFeed::manifest(ZeltoMacRelease::downloadPrefix(), kReleasePackage, version, build);
    }

    // Reads the fixture's current and system at the time of the call, so a test that changes them
    // must do so before calling.
    ReleaseOutcome outcome(const QByteArray& body, const QByteArray& key) const
    {
        // Just the update error is turned into a value. Another kind of exception leaves this
        // method and fails the test, instead of passing for a refusal.
        try {
            const auto release = ZeltoMacRelease::verified(body, key, ZeltoMacUpdateChannel::stable,
                                                           QStringLiteral("x86_64"), current, system);
            if (release)
                return Release{};
            return NoRelease{};
        } catch (const Error& error) {
            return error;
        }
    }
    ReleaseOutcome outcome(const QByteArray& body) const { return outcome(body, feed.key().publicKey); }
};

// The empty structs have no equality and the variant cannot be printed, so outcomes are compared
// as text. Errors are told apart by their description, which also makes a failed expectation
// readable.
std::string shown(const ReleaseOutcome& outcome)
{
    if (std::holds_alternative<NoRelease>(outcome))
        return "no release";
    if (std::holds_alternative<Release>(outcome))
        return "release";
    return std::get<Error>(outcome).description().toStdString();
}

TEST_F(ZeltoMacReleaseTest, ManifestsAreJudgedBySignatureFieldsNewnessAndSystem)
{
    const ReleaseOutcome signature = Error::invalidSignature();
    const ReleaseOutcome invalid = Error::invalidRelease();
    const QString prefix = ZeltoMacRelease::downloadPrefix();
    // The file name that belongs to the default manifest. The address cases start from it and
    // change one thing each, so that the address alone is at fault.
    const QString file = UpdateFeed::fileName(QStringLiteral("1.5.0"), 130, QStringLiteral("x86_64"));
    struct Case {
        const char* name;
        std::function<void(JsonValue&)> change;
        ReleaseOutcome expected;
        // Leaves the system unreadable.
        bool noSystem = false;
    };
    // Each entry alters one aspect of a manifest that would otherwise yield a release. Parts of
    // minimumOS compare as numbers: "12.06" becomes 12 and 6, which is above 12.5, although as
    // text it would sort below; the error still quotes "12.06" as written. The size case is one
    // byte past the limit, as 256 MiB is 268,435,456 bytes. The digest cases keep the right digits
    // but change their case or count. An extra field does no harm, while a missing, null or
    // wrongly typed one is refused.
    const Case cases[] = {
        {"a newer release", [](JsonValue&) {}, Release{}},
        {"the installed build itself",
         [](JsonValue& m) {
             // Version and build are part of the file name, so the url has to change with them.
             // Otherwise the address would no longer fit the manifest, and the case would test
             // that instead of newness.
             setField(m, "version", JsonValue("1.4.0"));
             setField(m, "build", JsonValue(120));
             setField(m, "url", JsonValue(ZeltoMacRelease::downloadPrefix()
                                          + UpdateFeed::fileName(QStringLiteral("1.4.0"), 120, QStringLiteral("x86_64"))));
         },
         NoRelease{}},
        {"one build higher",
         [](JsonValue& m) {
             // With the version equal to the installed one, the build decides: 121 is above 120,
             // so this is a release.
             setField(m, "version", JsonValue("1.4.0"));
             setField(m, "build", JsonValue(121));
             setField(m, "url", JsonValue(ZeltoMacRelease::downloadPrefix()
                                          + UpdateFeed::fileName(QStringLiteral("1.4.0"), 121, QStringLiteral("x86_64"))));
         },
         Release{}},
        {"an older version with a higher build",
         [](JsonValue& m) {
             // The version is compared before the build, so 1.3.9 stays older than 1.4.0 even
             // though 999 is far above 120.
             setField(m, "version", JsonValue("1.3.9"));
             setField(m, "build", JsonValue(999));
             setField(m, "url", JsonValue(ZeltoMacRelease::downloadPrefix()
                                          + UpdateFeed::fileName(QStringLiteral("1.3.9"), 999, QStringLiteral("x86_64"))));
         },
         NoRelease{}},
        {"12.0 on Debian 12.5", [](JsonValue& m) { setField(m, "minimumOS", JsonValue("12.0")); }, Release{}},
        {"12.5 on Debian 12.5", [](JsonValue& m) { setField(m, "minimumOS", JsonValue("12.5")); }, Release{}},
        {"13.1 on Debian 12.5", [](JsonValue& m) { setField(m, "minimumOS", JsonValue("13.1")); },
         Error::unsupportedSystem(QStringLiteral("13.1"))},
        {"12.06 reads as 12.6", [](JsonValue& m) { setField(m, "minimumOS", JsonValue("12.06")); },
         Error::unsupportedSystem(QStringLiteral("12.06"))},
        {"a system that cannot be read counts as older", [](JsonValue&) {},
         Error::unsupportedSystem(QStringLiteral("12.0")), true},
        {"an older release needing a newer system",
         [](JsonValue& m) {
             // Being old outranks needing a newer system. The expected end is no release, not an
             // unsupported system, so nobody is told to upgrade Debian for a release they would
             // not be offered.
             setField(m, "version", JsonValue("1.3.0"));
             setField(m, "url", JsonValue(ZeltoMacRelease::downloadPrefix()
                                          + UpdateFeed::fileName(QStringLiteral("1.3.0"), 130, QStringLiteral("x86_64"))));
             setField(m, "minimumOS", JsonValue("14.0"));
         },
         NoRelease{}},
        {"minimumOS 12", [](JsonValue& m) { setField(m, "minimumOS", JsonValue("12")); }, invalid},
        {"minimumOS 12.0.0", [](JsonValue& m) { setField(m, "minimumOS", JsonValue("12.0.0")); }, invalid},
        {"minimumOS 123.0", [](JsonValue& m) { setField(m, "minimumOS", JsonValue("123.0")); }, invalid},
        {"digest in uppercase",
         [](JsonValue& m) { setField(m, "sha256", JsonValue(QString::fromStdString(ZeltoCrypto::sha256Hex(kReleasePackage)).toUpper())); },
         invalid},
        {"digest of 63 characters",
         [](JsonValue& m) { setField(m, "sha256", JsonValue(ZeltoCrypto::sha256Hex(kReleasePackage).substr(1))); }, invalid},
        {"digest of 65 characters",
         [](JsonValue& m) { setField(m, "sha256", JsonValue(ZeltoCrypto::sha256Hex(kReleasePackage) + "0")); }, invalid},
        {"address on another host",
         [file](JsonValue& m) { setField(m, "url", JsonValue(QStringLiteral("https://otro.example/desktop/zelto/linux/") + file)); },
         invalid},
        {"address over plain HTTP",
         [prefix, file](JsonValue& m) { setField(m, "url", JsonValue(QString(prefix + file).replace(0, 5, QStringLiteral("http")))); },
         invalid},
        {"address one character off",
         [prefix, file](JsonValue& m) { setField(m, "url", JsonValue(prefix + file.chopped(1) + QLatin1Char('x'))); },
         invalid},
        {"address with a query",
         [prefix, file](JsonValue& m) { setField(m, "url", JsonValue(prefix + file + QStringLiteral("?a=1"))); }, invalid},
        {"format 2", [](JsonValue& m) { setField(m, "format", JsonValue(2)); }, invalid},
        {"another app", [](JsonValue& m) { setField(m, "app", JsonValue("com.mavelt.quembino.otro")); }, invalid},
        {"another channel", [](JsonValue& m) { setField(m, "channel", JsonValue("preview")); }, invalid},
        {"another architecture", [](JsonValue& m) { setField(m, "arch", JsonValue("arm64")); }, invalid},
        {"version of two parts",
         [](JsonValue& m) { setField(m, "version", JsonValue("1.5")); }, invalid},
        {"version with a leading zero", [](JsonValue& m) { setField(m, "version", JsonValue("1.05.0")); }, invalid},
        {"version with an empty part", [](JsonValue& m) { setField(m, "version", JsonValue("1..0")); }, invalid},
        {"build 0", [](JsonValue& m) { setField(m, "build", JsonValue(0)); }, invalid},
        {"size 0", [](JsonValue& m) { setField(m, "size", JsonValue(0)); }, invalid},
        {"size past 256 MiB", [](JsonValue& m) { setField(m, "size", JsonValue(int64_t(268'435'457))); }, invalid},
        {"notes of 8001 bytes", [](JsonValue& m) { setField(m, "notes", JsonValue(std::string(8001, 'a'))); }, invalid},
        {"a missing field", [](JsonValue& m) { dropField(m, "publishedAt"); }, invalid},
        {"a null field", [](JsonValue& m) { setField(m, "notes", JsonValue(nullptr)); }, invalid},
        {"a build written as text", [](JsonValue& m) { setField(m, "build", JsonValue("130")); }, invalid},
        {"a date with fractions",
         [](JsonValue& m) { setField(m, "publishedAt", JsonValue("2026-01-31T18:00:00.5Z")); }, invalid},
        {"an unknown extra field", [](JsonValue& m) { setField(m, "mirror", JsonValue("x")); }, Release{}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new manifest for each case, so that no change carries over into the next.
        JsonValue signedManifest = manifest();
        c.change(signedManifest);
        // Set in every round, not just for the unreadable case, because the member outlives the
        // round and an empty system would make later cases fail for the wrong reason.
        system = c.noSystem ? std::nullopt : std::optional(std::pair{12, 5});
        // The envelope is signed after the change. Its signature therefore holds, and the verdict
        // comes from the fields and not from the signature.
        EXPECT_EQ(shown(outcome(feed.envelope(signedManifest))), shown(c.expected));
    }
}

// Whatever is wrong with the envelope, the answer is the same invalidSignature. A case that ended
// in invalidRelease would show that fields had been looked at too early.
TEST_F(ZeltoMacReleaseTest, NothingOfAPayloadIsReadBeforeItsSignatureHolds)
{
    const QByteArray payload = writeJsonBytes(manifest());
    const QByteArray signature = ZeltoCrypto::ed25519Sign(feed.key().privateKey, payload);
    QByteArray changed = payload;
    // Flips the lowest bit of the middle byte. The length stays the same and the signature is
    // still that of the untouched payload.
    changed[changed.size() / 2] = char(changed[changed.size() / 2] ^ 0x01);
    // One byte more than the 18,432 allowed. It is signed with the right key below, so its size is
    // what has to stop it.
    const QByteArray big = QByteArray(18'433, ' ');
    // A second feed whose envelopes are well formed but signed with a key other than the one
    // outcome() is given.
    UpdateFeed stranger;
    struct Case {
        const char* name;
        QByteArray body;
    };
    // The body past 26,000 bytes is a good envelope followed by spaces, which JSON permits at the
    // end, so the length is the one thing wrong with it. The base64 case puts a raw line break
    // after the eighth character of the payload.
    const Case cases[] = {
        {"a changed payload byte", UpdateFeed::envelope(changed, signature)},
        {"a signature of 63 bytes", UpdateFeed::envelope(payload, signature.left(63))},
        {"signed with another key", stranger.envelope(payload)},
        {"a payload past 18,432 bytes", feed.envelope(big)},
        {"an empty body", QByteArray()},
        {"a body past 26,000 bytes", feed.envelope(payload) + QByteArray(26'001, ' ')},
        {"not JSON", QByteArray("<html>")},
        {"base64 with a line break",
         QByteArray("{\"payload\":\"") + payload.toBase64().insert(8, "\n") + "\",\"signature\":\"" + signature.toBase64()
             + "\"}"},
        {"no signature", QByteArray("{\"payload\":\"") + payload.toBase64() + "\"}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(shown(outcome(c.body)), shown(Error::invalidSignature()));
    }
    // Here the envelope is good and the key is at fault: Ed25519 public keys have 32 bytes. A
    // short key must end in the same refusal as a bad signature.
    EXPECT_EQ(shown(outcome(feed.envelope(payload), QByteArray(31, 'k'))), shown(Error::invalidSignature()));
}

TEST_F(ZeltoMacReleaseTest, BuildsCompareByTheirNumbers)
{
    struct Case {
        const char* version;
        int64_t build;
        bool allowsShort;
        std::optional<std::array<int64_t, 3>> expected;
    };
    // With allowsShort, a version of two parts gets a zero as its third, so "1.4" gives 1, 4, 0;
    // it does not let a fourth part through. Leading zeros, empty parts and a part of seven digits
    // are refused. Builds run from 1 to 1,000,000,000, and the table tries the upper bound itself
    // and the first value on either side of the range.
    const Case cases[] = {
        {"1.4", 120, true, std::array<int64_t, 3>{1, 4, 0}},
        {"1.4", 120, false, std::nullopt},
        {"1.04.0", 120, false, std::nullopt},
        {"1..0", 120, false, std::nullopt},
        {"0.9.0", 120, false, std::array<int64_t, 3>{0, 9, 0}},
        {"1234567.0.0", 120, false, std::nullopt},
        {"1.4.0.1", 120, true, std::nullopt},
        {"1.4.0", 0, false, std::nullopt},
        {"1.4.0", 1'000'000'001, false, std::nullopt},
        {"1.4.0", 1'000'000'000, false, std::array<int64_t, 3>{1, 4, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        const auto made = ZeltoMacBuild::make(QString::fromLatin1(c.version), c.build, c.allowsShort);
        // Has to be an ASSERT: if a build were made where none is expected, the comparison below
        // would read an empty optional.
        ASSERT_EQ(made.has_value(), c.expected.has_value());
        if (made) {
            EXPECT_EQ(made->version, *c.expected);
        }
    }
    // Parts compare as numbers, so 10 is above 9 although "10" sorts before "9" as text. The
    // builds, 1 against 50, point the other way and must not count.
    EXPECT_GT(*ZeltoMacBuild::make(QStringLiteral("1.10.0"), 1, false), *ZeltoMacBuild::make(QStringLiteral("1.9.9"), 50, false));
    // "1.4" is filled up to 1.4.0, so the versions are equal and 121 against 120 decides.
    EXPECT_GT(*ZeltoMacBuild::make(QStringLiteral("1.4.0"), 121, false), *ZeltoMacBuild::make(QStringLiteral("1.4"), 120, true));
}

TEST_F(ZeltoMacReleaseTest, TheInstalledEngineNeedsAStrictKeyAndANumberedBuild)
{
    const QString key = feed.publicKeyBase64();
    struct Case {
        const char* name;
        QString key;
        QString version;
        QString build;
        bool made;
    };
    // The first case passes "1.4" on purpose: the installed version may have two parts, while a
    // manifest with two is refused. A line break inside the key is not skipped over as lenient
    // base64 decoders do, and 31 bytes are refused although their base64 is sound. The build
    // arrives as text, so it must be a whole positive number.
    const Case cases[] = {
        {"all given", key, QStringLiteral("1.4"), QStringLiteral("120"), true},
        {"no key: no signed channel", QString(), QStringLiteral("1.4.0"), QStringLiteral("120"), false},
        {"a key with a line break", key.left(8) + QLatin1Char('\n') + key.mid(8), QStringLiteral("1.4.0"),
         QStringLiteral("120"), false},
        {"a key of 31 bytes", QString::fromLatin1(QByteArray(31, 'k').toBase64()), QStringLiteral("1.4.0"),
         QStringLiteral("120"), false},
        {"no build number", key, QStringLiteral("1.4.0"), QString(), false},
        {"a build that is no number", key, QStringLiteral("1.4.0"), QStringLiteral("12a"), false},
        {"a negative build", key, QStringLiteral("1.4.0"), QStringLiteral("-5"), false},
        {"a bad version", key, QStringLiteral("1"), QStringLiteral("120"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An empty result means that this program has no updates at all, so every bad value is
        // answered by the absence of an engine, not by an error.
        EXPECT_EQ(ZeltoMacUpdates::fromValues(c.key, c.version, c.build).has_value(), c.made);
    }
    // This build carries no key unless its packager gave one.
    EXPECT_FALSE(ZeltoMacUpdates::installed().has_value());
}

TEST_F(ZeltoMacReleaseTest, APackageFileMustBeTheSignedBytesExactly)
{
    // Goes through the real verification, so verifyFile() below works with the size and digest
    // that were signed.
    const auto release = ZeltoMacRelease::verified(feed.envelope(manifest()), feed.key().publicKey,
                                                   ZeltoMacUpdateChannel::stable, QStringLiteral("x86_64"), current,
                                                   system);
    ASSERT_TRUE(release);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("paquete.deb"));
    const auto write = [&](const QByteArray& bytes) {
        // Removing first matters after the table, whose last case leaves a pipe at this path:
        // opening a pipe for writing would wait for a reader. A link left there would be written
        // through to its target.
        QFile::remove(path);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    };
    QByteArray flipped = kReleasePackage;
    // Replaces the "u" of "paquete". The file keeps its 126 bytes, so the digest is what gives it
    // away.
    flipped[3] = 'X';
    struct Case {
        const char* name;
        std::function<void()> prepare;
        bool passes;
    };
    const Case cases[] = {
        {"the signed bytes", [&] { write(kReleasePackage); }, true},
        {"one byte shorter", [&] { write(kReleasePackage.chopped(1)); }, false},
        {"one byte longer", [&] { write(kReleasePackage + "x"); }, false},
        {"another byte", [&] { write(flipped); }, false},
        {"a link to the signed bytes",
         [&] {
             // The target holds exactly the signed bytes, so the refusal can come from nothing but
             // the path being a link.
             QFile::remove(path);
             const QString target = folder.filePath(QStringLiteral("real.deb"));
             QFile real(target);
             ASSERT_TRUE(real.open(QIODevice::WriteOnly));
             real.write(kReleasePackage);
             // Closing flushes the bytes to disk before the check looks at them.
             real.close();
             ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(path).constData()), 0);
         },
         false},
        {"a pipe",
         [&] {
             QFile::remove(path);
             // Opening a pipe to read waits for a writer, and none comes here. A check that opened
             // it like a plain file would hang instead of refusing.
             ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(path);
        c.prepare();
        if (c.passes) {
            EXPECT_NO_THROW(release->verifyFile(path));
        } else {
            // Caught by hand because the value of the error matters as well as its type: each of
            // these files has to end in incompletePackage.
            try {
                release->verifyFile(path);
                ADD_FAILURE() << "accepted";
            } catch (const Error& error) {
                EXPECT_EQ(error, Error::incompletePackage());
            }
        }
    }
    write(kReleasePackage);
    // The second argument is asked whether to stop and says yes at once. The file is good, so the
    // exception comes from the cancellation, which has a type of its own and is not an update
    // error.
    EXPECT_THROW(release->verifyFile(path, [] { return true; }), ZeltoCancelled);
}

}  // namespace
