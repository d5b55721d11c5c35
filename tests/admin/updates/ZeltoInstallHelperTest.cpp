/*
 * Tests the install helper at three levels: its copy-and-check step inside this process, the
 * reading of its arguments, and the built program run as a child. At the first level a callback
 * plays PackageKit and records the file it is given while that file still exists. At the last
 * level a fake PackageKit answers on a private bus, so its counters show whether a refused call
 * got that far. Feeds are signed with keys made for the tests, and the feed, the package bytes and
 * the build numbers are varied to reach each status.
 */
#include <functional>
#include <optional>
#include <variant>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVirtualObject>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "admin/updates/PrivateSystemBus.h"
#include "admin/updates/ZeltoInstallHelper.h"
#include "admin/updates/ZeltoMacUpdateError.h"
#include "connected/session/ConnectedTestSupport.h"
#include "platform/ZeltoAppInfo.h"
#include "platform/ZeltoCrypto.h"
#include "support/UpdateFeed.h"
#include "support/WaitFor.h"

// The helper's work as root: in this process, the bytes it is handed are
// copied into a folder only its user can change, checked there, and only
// then is the copy's path given to PackageKit; what it makes of its
// arguments; and the helper program itself, which installs a genuine newer
// release and nothing else, whoever starts it.

namespace {

using Outcome = ZeltoPackageInstaller::Outcome;
using Error = ZeltoMacUpdateError;

// 16 bytes repeated 70,000 times, which makes 1,120,000 bytes.
const QByteArray kHelperPackage = QByteArray("paquete firmado\n").repeated(70'000);
// The version, build and architecture in this name are those of the genuine manifest further down,
// whose request has to come out with exactly this file name.
const QString kName = QStringLiteral("Quembino-Zelto-Linux_1.5.0_130_x86_64.deb");

ZeltoInstallHelper::Request signedRequest()
{
    // Size and digest are computed from the same bytes, so this request fits kHelperPackage and no
    // altered copy of it.
    return {kHelperPackage.size(), QString::fromStdString(ZeltoCrypto::sha256Hex(kHelperPackage)), kName};
}

// Every file and folder under `folder`, relative to it.
QStringList entries(const QString& folder)
{
    QStringList found;
    // Hidden and System make the walk list dot files, broken links and sockets too. Without them
    // an empty list would not prove that the folder is empty. A folder that does not exist also
    // gives an empty list.
    QDirIterator walk(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                      QDirIterator::Subdirectories);
    while (walk.hasNext())
        found.append(QDir(folder).relativeFilePath(walk.next()));
    return found;
}

uint32_t mode(const QString& path)
{
    // lstat() reports a link as a link and does not follow it, so the file type checks below would
    // notice a link put in place of the copy. If the call fails, the expectation records it and
    // the zeroed struct gives 0.
    struct stat status {};
    EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &status), 0) << path.toStdString();
    return status.st_mode;
}

// Holds a temporary folder for the user's file and the helper's folder, and what the callback saw
// in the latest run. The descriptors handed to the helper stay open until the fixture is
// destroyed.
class ZeltoInstallHelperTest : public ::testing::Test {
protected:
    // `bytes` in a file of the user's, opened for reading as the program
    // hands it over.
    int handed(const QByteArray& bytes)
    {
        QFile file(place.filePath(QStringLiteral("descargado.deb")));
        // Removing the file first gives every call a new one. A descriptor from an earlier call
        // still refers to the old file, whose bytes are not overwritten.
        file.remove();
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        const int descriptor = ::open(QFile::encodeName(file.fileName()).constData(), O_RDONLY | O_CLOEXEC);
        EXPECT_GE(descriptor, 0);
        opened.push_back(descriptor);
        return descriptor;
    }

    ~ZeltoInstallHelperTest() override
    {
        for (const int descriptor : opened)
            ::close(descriptor);
    }

    // Runs the helper on `bytes`; PackageKit's part records what it reads.
    int run(const QByteArray& bytes, std::function<Outcome()> answer = [] { return Outcome::installed; },
            const ZeltoInstallHelper::Request& request = signedRequest())
    {
        // await() drives the coroutine to its end, so the callback has run, or was skipped, by the
        // time the status is returned.
        return ConnectedTest::await(ZeltoInstallHelper::run(
            handed(bytes), request, folder(), [this, answer](QString path) -> QCoro::Task<Outcome> {
                // Everything is recorded here, before the answer, because the copy is deleted when
                // the run ends and the answer may throw.
                ++installs;
                given = path;
                QFile file(path);
                read = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
                canonical = QFileInfo(path).canonicalFilePath();
                copyMode = mode(path);
                copyFolderMode = mode(QFileInfo(path).path());
                // An exception from the answer is stored in this task and comes out where the
                // helper awaits it, just as a failing installer's would.
                co_return answer();
            }));
    }

    // Only the path is given. The fixture does not create the folder, so the first run also tests
    // that the helper makes it.
    QString folder() const { return place.filePath(QStringLiteral("raiz")); }

    QTemporaryDir place;
    std::vector<int> opened;
    // Counts over the whole test, so loops over cases set it back to 0; the other records are
    // simply overwritten.
    int installs = 0;
    QString given;
    QString canonical;
    QByteArray read;
    uint32_t copyMode = 0;
    uint32_t copyFolderMode = 0;
};

TEST_F(ZeltoInstallHelperTest, TheSignedBytesAreInstalledFromACopyOnlyItsUserCanChange)
{
    EXPECT_EQ(run(kHelperPackage), ZeltoInstallHelper::installed);
    EXPECT_EQ(installs, 1);
    // These bytes were read through the path PackageKit received, not through the descriptor that
    // was handed in.
    EXPECT_EQ(read, kHelperPackage);
    // In a fresh folder of its own under the helper's folder, by a path
    // that resolves to itself: nothing on the way is a link.
    EXPECT_EQ(QFileInfo(given).fileName(), kName);
    // Two steps up from the file, since the path has the form raiz/<fresh folder>/<package name>.
    EXPECT_EQ(QFileInfo(QFileInfo(given).path()).path(), folder());
    EXPECT_EQ(canonical, given);
    EXPECT_TRUE(S_ISREG(copyMode));
    // The mask 07777 drops the file type but keeps setuid, setgid and sticky along with the
    // permissions, so none of those bits may be set either.
    EXPECT_EQ(copyMode & 07777, 0600u);
    EXPECT_TRUE(S_ISDIR(copyFolderMode));
    EXPECT_EQ(copyFolderMode & 07777, 0700u);
    EXPECT_EQ(mode(folder()) & 07777, 0700u);
    // The copy goes with the run.
    EXPECT_EQ(entries(folder()), QStringList());
}

TEST_F(ZeltoInstallHelperTest, BytesThatAreNotTheSignedPackageAreRefusedBeforeAnythingIsInstalled)
{
    QByteArray flipped = kHelperPackage;
    // Flips the lowest bit of the byte at 560,000. The length stays the same, so the digest alone
    // can reveal this change, while the other cases already differ in size.
    flipped[flipped.size() / 2] = char(flipped[flipped.size() / 2] ^ 0x01);
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"one byte more", kHelperPackage + "x"},
        {"one byte less", kHelperPackage.chopped(1)},
        {"one byte changed", flipped},
        {"nothing", QByteArray()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        installs = 0;
        EXPECT_EQ(run(c.bytes), ZeltoInstallHelper::mismatch);
        EXPECT_EQ(installs, 0);
        EXPECT_EQ(entries(folder()), QStringList());
        // EXPECT_THROW looks at the type only. The inner catch compares the value and throws it
        // again, so both are checked, and an outcome() that returns normally fails as well.
        EXPECT_THROW(
            {
                try {
                    ZeltoInstallHelper::outcome(ZeltoInstallHelper::mismatch, ZeltoMacRelease());
                } catch (const Error& error) {
                    EXPECT_EQ(error, Error::incompletePackage());
                    throw;
                }
            },
            Error);
    }
}

TEST_F(ZeltoInstallHelperTest, WhatPackageKitAnswersBecomesTheHelpersStatusAndThePanesOutcome)
{
    struct Case {
        const char* name;
        // Returns or throws what the installer would. The table expects a thrown error to become
        // an exit status, never an exception out of the run.
        std::function<Outcome()> answer;
        int status;
        // The pane's outcome, or the error it shows.
        std::optional<Outcome> outcome;
        std::optional<Error> error;
    };
    const Case cases[] = {
        {"installed", [] { return Outcome::installed; }, ZeltoInstallHelper::installed, Outcome::installed, std::nullopt},
        // Root is never asked for a password: a refusal is a failure.
        {"not authorized", [] { return Outcome::dismissed; }, ZeltoInstallHelper::failed, std::nullopt,
         Error::installFailed()},
        {"refused", []() -> Outcome { throw Error::installFailed(); }, ZeltoInstallHelper::failed, std::nullopt,
         Error::installFailed()},
        {"no PackageKit on the bus", []() -> Outcome { throw Error::noInstaller(); }, ZeltoInstallHelper::noInstaller,
         std::nullopt, Error::noInstaller()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The status from the run goes straight into outcome(), so the helper's side and the
        // pane's side are tested against each other.
        const int status = run(kHelperPackage, c.answer);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(entries(folder()), QStringList());
        try {
            // Each row fills either the outcome or the error. If outcome() returns where an error
            // was expected, it is compared with an empty optional and fails; if it throws where
            // none was expected, the catch fails the same way.
            EXPECT_EQ(ZeltoInstallHelper::outcome(status, ZeltoMacRelease()), c.outcome);
            EXPECT_FALSE(c.error);
        } catch (const Error& error) {
            EXPECT_EQ(error, c.error);
        }
    }
}

TEST_F(ZeltoInstallHelperTest, AFolderThatOthersCouldChangeIsNeverUsed)
{
    // Captured by reference in the table, so it has to live until the loop has run the last case.
    const QByteArray path = QFile::encodeName(folder());
    const QString real = place.filePath(QStringLiteral("otra"));
    struct Case {
        const char* name;
        std::function<void()> arrange;
        int status;
    };
    // The order matters. The first case lets the helper create the folder, the next two change the
    // mode of that same folder, and the last replaces it with a link.
    const Case cases[] = {
        {"made when missing", [] {}, ZeltoInstallHelper::installed},
        {"writable by all", [&] { ASSERT_EQ(::chmod(path.constData(), 0777), 0); }, ZeltoInstallHelper::failed},
        {"writable by its group", [&] { ASSERT_EQ(::chmod(path.constData(), 0770), 0); }, ZeltoInstallHelper::failed},
        {"a link to a folder",
         [&] {
             // rmdir() works on an empty folder only, which holds because each earlier run has
             // removed its copy.
             ASSERT_EQ(::rmdir(path.constData()), 0);
             ASSERT_TRUE(QDir().mkpath(real));
             ASSERT_EQ(::symlink(QFile::encodeName(real).constData(), path.constData()), 0);
         },
         ZeltoInstallHelper::failed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        installs = 0;
        // An ASSERT inside the lambda leaves the lambda but not the loop, so the run below still
        // takes place and the failure is on record.
        c.arrange();
        EXPECT_EQ(run(kHelperPackage), c.status);
        EXPECT_EQ(installs, c.status == ZeltoInstallHelper::installed ? 1 : 0);
        // Nothing may be written through the link into the folder behind it. In the earlier cases
        // that folder does not exist yet, and the list is empty for that reason.
        EXPECT_EQ(entries(real), QStringList());
        if (c.status == ZeltoInstallHelper::installed) {
            EXPECT_EQ(mode(folder()) & 07777, 0700u);
        }
    }
}

// The helper's arguments are believed only as far as the feed in them is
// signed with the key it was built with: size, digest and name come from
// that signed release, which must be newer than the build installed.
TEST(ZeltoInstallHelperRequestTest, OnlyAGenuineNewerReleaseMakesARequest)
{
    const UpdateFeed feed;
    // Stands for an installed build 1.4.0 with number 120 that trusts the key of this feed.
    ZeltoMacUpdates trusted = *ZeltoMacUpdates::fromValues(feed.publicKeyBase64(), QStringLiteral("1.4.0"),
                                                           QStringLiteral("120"));
    trusted.arch = QStringLiteral("x86_64");
    // The installed system counts as 12.5, so the manifest below that asks for 13.1 needs a later
    // one.
    trusted.system = std::pair{12, 5};
    const QString prefix = ZeltoMacRelease::downloadPrefix();
    // The signer is a parameter so that the same manifest can also come from a foreign key, which
    // leaves the signature as the only thing wrong.
    const auto signedBy = [&prefix](const UpdateFeed& signer, const QString& version, int64_t build,
                                    const QString& arch = QStringLiteral("x86_64")) {
        return signer.envelope(UpdateFeed::manifest(prefix, kHelperPackage, version, build, QStringLiteral("stable"), arch));
    };
    // The helper takes exactly two arguments: the channel, and the whole signed feed in Base64.
    const auto asked = [](const QByteArray& body, const QString& channel = QStringLiteral("stable")) {
        return QStringList{channel, QString::fromLatin1(body.toBase64())};
    };
    const QByteArray genuine = signedBy(feed, QStringLiteral("1.5.0"), 130);

    const auto request = ZeltoInstallHelper::request(asked(genuine), trusted);
    ASSERT_TRUE(std::holds_alternative<ZeltoInstallHelper::Request>(request));
    const auto& made = std::get<ZeltoInstallHelper::Request>(request);
    // Size, digest and name all come out of the signed manifest; none of them was passed as an
    // argument.
    EXPECT_EQ(made.size, kHelperPackage.size());
    EXPECT_EQ(made.sha256, signedRequest().sha256);
    EXPECT_EQ(made.fileName, kName);
    // What the program hands over is what the helper reads.
    ZeltoMacRelease release = ZeltoMacRelease::authentic(genuine, trusted.publicKey, ZeltoMacUpdateChannel::stable,
                                                         trusted.arch);
    // Checks the sending side against the receiving side: the list the program builds from a
    // release has to equal the one accepted above.
    EXPECT_EQ(ZeltoInstallHelper::arguments(release), asked(genuine));

    JsonValue laterSystem = UpdateFeed::manifest(prefix, kHelperPackage, QStringLiteral("1.5.0"), 130);
    laterSystem.set("minimumOS", JsonValue("13.1"));
    // A manifest for a package one byte longer. Paired with a signature made over the original
    // manifest, it gives a feed whose two parts are each well formed but do not belong together.
    const QByteArray changed = writeJsonBytes(UpdateFeed::manifest(prefix, kHelperPackage + "x", QStringLiteral("1.5.0"), 130));
    // One case puts a line break after the eighth character. Qt's default decoding skips
    // characters outside the alphabet, but the table expects a refusal, so a lenient decode alone
    // is not enough.
    const QString base64 = QString::fromLatin1(genuine.toBase64());
    using Status = ZeltoInstallHelper::Status;
    struct Case {
        const char* name;
        QStringList arguments;
        Status status;
        // When false, the helper is asked without any trusted values, and even the genuine feed
        // has to be refused as not signed.
        bool keyBuiltIn = true;
    };
    // The cases move from the shape of the arguments to the signature, then to the channel and
    // architecture, the version, and the system. Appending as many spaces as the limit allows puts
    // the feed over it, whatever the genuine part measures. A higher build number does not make up
    // for an older version: 1.3.9 with build 500 is refused against 1.4.0 with build 120. The
    // installed build itself is not newer either.
    const Case cases[] = {
        {"nothing", {}, Status::usage},
        {"the size, digest and name of a package, as the caller likes",
         {QString::number(kHelperPackage.size()), signedRequest().sha256, kName}, Status::usage},
        {"one argument more", asked(genuine) + QStringList{QStringLiteral("--simulate")}, Status::usage},
        {"a channel of no feed", asked(genuine, QStringLiteral("beta")), Status::usage},
        {"an empty feed", {QStringLiteral("stable"), QString()}, Status::usage},
        {"a feed not in Base64", {QStringLiteral("stable"), QString::fromUtf8(genuine)}, Status::usage},
        {"a feed in Base64 with a line break", {QStringLiteral("stable"), base64.left(8) + QLatin1Char('\n') + base64.mid(8)},
         Status::usage},
        {"a feed past its limit", asked(genuine + QByteArray(ZeltoMacRelease::kManifestLimit, ' ')), Status::usage},
        {"a feed signed with another key", asked(signedBy(UpdateFeed(), QStringLiteral("1.5.0"), 130)),
         Status::notSigned},
        {"a signature of another payload",
         asked(UpdateFeed::envelope(changed, ZeltoCrypto::ed25519Sign(feed.key().privateKey,
                                                                       writeJsonBytes(UpdateFeed::manifest(
                                                                           prefix, kHelperPackage, QStringLiteral("1.5.0"), 130))))),
         Status::notSigned},
        {"a helper built without a key", asked(genuine), Status::notSigned, false},
        {"a stable feed asked as preview", asked(genuine, QStringLiteral("preview")), Status::foreign},
        {"a release for another architecture", asked(signedBy(feed, QStringLiteral("1.5.0"), 130, QStringLiteral("arm64"))),
         Status::foreign},
        {"the build installed", asked(signedBy(feed, QStringLiteral("1.4.0"), 120)), Status::notNewer},
        {"an older build", asked(signedBy(feed, QStringLiteral("1.4.0"), 119)), Status::notNewer},
        {"an older version of a higher build", asked(signedBy(feed, QStringLiteral("1.3.9"), 500)), Status::notNewer},
        {"a release for a later Debian", asked(feed.envelope(laterSystem)), Status::unsupportedSystem},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto refused = ZeltoInstallHelper::request(c.arguments, c.keyBuiltIn ? std::optional(trusted) : std::nullopt);
        // Fatal, because std::get would throw on a result that holds a request instead of a
        // status.
        ASSERT_TRUE(std::holds_alternative<Status>(refused));
        EXPECT_EQ(std::get<Status>(refused), c.status);
    }
}

// PackageKit as the helper meets it on the system bus: a transaction per
// call, whose InstallFiles reads the file it is given there and then, as
// the daemon would, and finishes with success.
class FakePackageKit final : public QDBusVirtualObject {
public:
    // What one InstallFiles call brought, with the contents of its first file at that moment.
    struct Install {
        uint64_t flags = 0;
        QStringList paths;
        QByteArray bytes;
    };
    std::vector<Install> installs;
    int transactions = 0;

    // Callers get no description of the interface; calls are told apart by their member name in
    // handleMessage().
    QString introspect(const QString&) const override { return {}; }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        // Returning false tells Qt that the message was not handled here.
        if (message.type() != QDBusMessage::MethodCallMessage)
            return false;
        if (message.member() == QLatin1String("CreateTransaction")) {
            // The count also numbers the path, so the first transaction is .../transaccion1. That
            // path lies below the registered one, which is how calls on it come back to this same
            // object.
            ++transactions;
            const QDBusObjectPath path(QStringLiteral("/org/freedesktop/PackageKit/transaccion")
                                       + QString::number(transactions));
            connection.send(message.createReply(QVariant::fromValue(path)));
            return true;
        }
        if (message.member() == QLatin1String("InstallFiles") && message.arguments().size() == 2) {
            Install install;
            install.flags = message.arguments().at(0).toULongLong();
            install.paths = message.arguments().at(1).toStringList();
            // Read before the reply is sent. The helper deletes its copy once the transaction
            // ends, so a later read would find nothing.
            QFile file(install.paths.value(0));
            install.bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
            installs.push_back(install);
            connection.send(message.createReply());
            // Sent from the path of the transaction that was called, since a client listens for
            // the end of its own transaction there, and after the reply to the call.
            QDBusMessage finished = QDBusMessage::createSignal(
                message.path(), QStringLiteral("org.freedesktop.PackageKit.Transaction"), QStringLiteral("Finished"));
            // Two unsigned values, the exit code and the run time; an exit code of 1 is
            // PackageKit's success.
            finished << uint(1) << uint(0);
            connection.send(finished);
            return true;
        }
        return false;
    }
};

// The private seed of the key the helper under test trusts (its public
// half is given to it in tests/CMakeLists.txt): a key of the tests', in the
// open, which no build that is installed trusts.
constexpr const char* kHelperKeySeed = "/J43YrRCje8TDHubaLDWeFJnJhKkybmA3/rA/raOkBI=";

// The helper as pkexec runs it: the program built from its own source with
// the tests' key and numbered 120 (tests/CMakeLists.txt), as root, with a
// private bus as its system bus and the fake PackageKit on it.
class ZeltoInstallHelperProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        helper = QCoreApplication::applicationDirPath() + QStringLiteral("/zelto-install-helper-under-test");
        // The program has to lie beside the test executable. If it is missing the test fails and
        // is not skipped.
        ASSERT_TRUE(QFileInfo(helper).isExecutable()) << helper.toStdString();
        const QByteArray privateKey = QByteArray::fromBase64(kHelperKeySeed);
        // The public half is derived from the seed, so feeds signed with this pair are the ones
        // the program accepts.
        feed.emplace(ZeltoCrypto::Ed25519Key{privateKey, ZeltoCrypto::ed25519PublicKey(privateKey)});
        // A bus that cannot run here, for example without root, skips the test body instead of
        // failing it.
        if (const QString why = bus.start(PrivateSystemBus::Daemon::none); !why.isEmpty())
            GTEST_SKIP() << why.toStdString();
        QDBusConnection connection = bus.connection();
        // The object is registered before the service name is taken, so nobody can find the name
        // with nothing behind it. SubPath brings the calls for every transaction path to the same
        // object.
        ASSERT_TRUE(connection.registerVirtualObject(QStringLiteral("/org/freedesktop/PackageKit"), &packageKit,
                                                     QDBusConnection::SubPath));
        ASSERT_TRUE(connection.registerService(QStringLiteral("org.freedesktop.PackageKit")));
    }

    // The release of `version` and `build`, its package `bytes`, signed
    // with the key the helper trusts.
    QByteArray genuineFeed(const QByteArray& bytes, int64_t build, const QString& version = installedVersion()) const
    {
        // The architecture is this machine's, because the real program compares the release with
        // the system it runs on.
        return feed->envelope(UpdateFeed::manifest(ZeltoMacRelease::downloadPrefix(), bytes, version, build,
                                                   QStringLiteral("stable"), UpdateFeed::machineArchitecture()));
    }
    static QStringList asked(const QByteArray& body)
    {
        return {QStringLiteral("stable"), QString::fromLatin1(body.toBase64())};
    }
    // Feeds carry the version of the installed build by default, so the build number alone decides
    // whether they are newer: 121 is, while 120 and 119 are not.
    static QString installedVersion() { return QString::fromLatin1(ZeltoAppInfo::kShortVersion); }

    // Runs the helper with `arguments` and `input` on its standard input;
    // its exit status, or -1 when it did not end by itself.
    int run(const QStringList& arguments, const QByteArray& input)
    {
        QFile file(place.filePath(QStringLiteral("entrada.deb")));
        // The same file serves every run, and truncating it keeps the tail of a longer earlier
        // input from staying behind a shorter one.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(input);
        file.close();
        QProcess process;
        // Makes the helper find the fake PackageKit where it looks for the system bus.
        process.setProcessEnvironment(bus.environment());
        process.setStandardInputFile(file.fileName());
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        process.start(helper, arguments);
        EXPECT_TRUE(process.waitForStarted());
        // The event loop runs meanwhile: the fake PackageKit answers on it.
        EXPECT_TRUE(waitFor([&] { return process.state() == QProcess::NotRunning; }));
        // An exit code has a meaning only after a normal end, so a crash gives -1 and cannot pass
        // for one of the statuses.
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }

    QString helper;
    // Optional because its key is made in SetUp(), after the fixture has been constructed.
    std::optional<UpdateFeed> feed;
    PrivateSystemBus bus;
    FakePackageKit packageKit;
    QTemporaryDir place;
};

TEST_F(ZeltoInstallHelperProgramTest, OnlyAGenuineNewerReleaseReachesTheInstaller)
{
    const QByteArray genuine = UpdateFeed::debianPackage(QStringLiteral("1.0.1"));
    const QByteArray stranger = UpdateFeed::debianPackage(QStringLiteral("6.6.6"));
    // Stops the test if a package could not be made, since the cases would otherwise run on empty
    // input.
    ASSERT_FALSE(genuine.isEmpty());
    ASSERT_FALSE(stranger.isEmpty());
    // A feed with a key pair of its own, which the program does not trust.
    const UpdateFeed strangersKey;
    // Reused with both packages: with the stranger's bytes it must end in a mismatch, with the
    // genuine ones in an installation.
    const QByteArray newer = genuineFeed(genuine, 121);
    using Status = ZeltoInstallHelper::Status;
    struct Case {
        const char* name;
        QStringList arguments;
        QByteArray input;
        int status;
    };
    const Case cases[] = {
        // What any process of the user could have root install before.
        {"a stranger's package under its own size and digest",
         {QString::number(stranger.size()), QString::fromStdString(ZeltoCrypto::sha256Hex(stranger)),
          UpdateFeed::fileName(installedVersion(), 121, UpdateFeed::machineArchitecture())},
         stranger, Status::usage},
        {"a stranger's package in a feed signed with a key of their own",
         asked(strangersKey.envelope(UpdateFeed::manifest(ZeltoMacRelease::downloadPrefix(), stranger,
                                                          installedVersion(), 121, QStringLiteral("stable"),
                                                          UpdateFeed::machineArchitecture()))),
         stranger, Status::notSigned},
        {"a stranger's package under the genuine feed", asked(newer), stranger, Status::mismatch},
        {"the genuine release installed", asked(genuineFeed(genuine, 120)), genuine, Status::notNewer},
        {"a genuine older release", asked(genuineFeed(genuine, 119)), genuine, Status::notNewer},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(run(c.arguments, c.input), c.status);
        // Not even a transaction may be opened, so each refusal comes before PackageKit is
        // contacted. The counter is not reset between cases, and one stray call would show in all
        // that follow.
        EXPECT_EQ(packageKit.transactions, 0);
        EXPECT_TRUE(packageKit.installs.empty());
    }

    // The genuine newer release: installed once, from the helper's own copy.
    EXPECT_EQ(run(asked(newer), genuine), Status::installed);
    // Fatal, because front() on an empty list is undefined.
    ASSERT_EQ(packageKit.installs.size(), 1u);
    const FakePackageKit::Install& install = packageKit.installs.front();
    // With no flag set, the call asks for a real installation and not a simulated one.
    EXPECT_EQ(install.flags, 0u);
    ASSERT_EQ(install.paths.size(), 1);
    // The fake read these bytes from the path it was given while the transaction was open.
    EXPECT_EQ(install.bytes, genuine);
    EXPECT_EQ(QFileInfo(install.paths.front()).fileName(),
              UpdateFeed::fileName(installedVersion(), 121, UpdateFeed::machineArchitecture()));
    // Two steps up, past the fresh folder of this run, to the folder the program keeps its copies
    // in.
    const QString root = QFileInfo(QFileInfo(install.paths.front()).path()).path();
    EXPECT_EQ(root, QCoreApplication::applicationDirPath() + QStringLiteral("/zelto-install-helper-root"));
    // The copy and its folder are gone once the program has ended, after a successful installation
    // too.
    EXPECT_EQ(entries(root), QStringList());
}

}  // namespace
