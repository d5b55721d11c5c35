/*
 * Runs the update engine and the pane's model end to end against a fake service. A signed manifest
 * is served at the feed path, checked, and its package downloaded into a temporary cache; the
 * model then hands a descriptor to an installer that does the helper's work in this process, in
 * some tests with PackageKit behind it. SetUp() points the process-wide transport at the service
 * before a request is made, and TearDown() puts it back. The tests alter the feed, the transfer or
 * the file at one point along that path and look at the message shown, the files left and how far
 * the installer got.
 */
#include <csignal>
#include <functional>
#include <optional>

#include <signal.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QSslCertificate>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "admin/updates/PrivateSystemBus.h"
#include "admin/updates/ZeltoInstallHelper.h"
#include "admin/updates/ZeltoMacUpdateError.h"
#include "admin/updates/ZeltoMacUpdateModel.h"
#include "admin/updates/ZeltoMacUpdates.h"
#include "admin/updates/ZeltoPackageInstaller.h"
#include "admin/updates/ZeltoPackageKitInstaller.h"
#include "connected/session/ConnectedTestSupport.h"
#include "connected/session/ZeltoConnectedHTTP.h"
#include "platform/ZeltoSettings.h"
#include "support/FakeClock.h"
#include "support/FakeService.h"
#include "support/TestChild.h"
#include "support/UpdateFeed.h"
#include "support/WaitFor.h"

namespace {

using Error = ZeltoMacUpdateError;
using Reply = FakeService::Reply;

// Ends in the channel and the architecture. The engine builds this path from its own values, so it
// fits just while engine() sets x86_64 and the channel is stable.
constexpr const char* kFeedPath = "/api/zelto/linux/updates/stable/x86_64";

// pkexec and the install helper as the program runs them, here in this
// process: the helper's work on the descriptor the program hands over, into
// a root folder of the test's, then PackageKit's part, which reads the path
// it is given (the real PackageKit when set).
class HelperHere final : public ZeltoPackageInstaller {
public:
    // Hand-offs by the program, and packages that reached PackageKit.
    int calls = 0;
    // Goes up once the helper has accepted the bytes, while calls goes up at every hand-off. One
    // call with no install therefore means that the helper refused the package.
    int installs = 0;
    // What PackageKit read at the path it was given.
    QByteArray installed;
    // Runs while the password dialog would be up, before the helper reads.
    std::function<void()> atPrompt;
    // Not owned: a test points it at a local of its own. While it is null, a package that gets
    // this far is reported as installed without asking anyone.
    ZeltoPackageKitInstaller* packageKit = nullptr;
    // The key and build the helper was built with.
    std::optional<ZeltoMacUpdates> trusted;
    // Stands in for the system folder, so the helper's copies can be written without root and are
    // removed with the object.
    QTemporaryDir root;

    // Where the helper keeps its copy during a run. The tests list it afterwards to see that
    // nothing is left.
    QString folder() const { return root.filePath(QStringLiteral("quembino-zelto")); }

    // Follows the real hand-off: the release is turned into command-line arguments and read back
    // by request(), which judges them against the key and build in trusted. The helper therefore
    // works from what crosses the process boundary and from the descriptor, not from the program's
    // objects. A refusal there ends the call before the descriptor is read.
    QCoro::Task<Outcome> install(int descriptor, ZeltoMacRelease release) override
    {
        ++calls;
        // The program has already opened the file and passed its descriptor, but the helper has
        // read nothing yet. This is the moment at which the password tests change the file.
        if (atPrompt)
            atPrompt();
        const auto request = ZeltoInstallHelper::request(ZeltoInstallHelper::arguments(release), trusted);
        if (const auto* refusal = std::get_if<ZeltoInstallHelper::Status>(&request))
            co_return ZeltoInstallHelper::outcome(*refusal, release);
        // run() copies from the descriptor into folder() and checks the copy; the function passed
        // in receives that copy's path when the check holds. What is installed is thus a file that
        // the user's processes did not name.
        auto running = ZeltoInstallHelper::run(descriptor, std::get<ZeltoInstallHelper::Request>(request), folder(),
                                               [this](QString path) -> QCoro::Task<Outcome> {
            ++installs;
            QFile file(path);
            // Kept for the tests to compare with the package served. A file that cannot be opened
            // gives an empty array, which matches neither package.
            installed = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
            if (!packageKit)
                co_return Outcome::installed;
            auto installing = packageKit->install(path);
            co_return co_await installing;
        });
        // Translates the helper's status into the outcome the model understands, as the program
        // does with the exit of the real helper.
        co_return ZeltoInstallHelper::outcome(co_await running, release);
    }
};

bool installedOnThisSystem(const QString& package)
{
    QProcess query;
    query.start(QStringLiteral("dpkg-query"), {QStringLiteral("-W"), QStringLiteral("-f=${Status}"), package});
    query.waitForFinished();
    // This is dpkg's status text for a package that is fully installed. An unknown package prints
    // nothing on standard output, so the answer is no.
    return query.readAllStandardOutput().contains("install ok installed");
}

// Every regular file under `folder`, relative to it.
QStringList filesUnder(const QString& folder)
{
    QStringList found;
    // Hidden and System make dot files and special files show up too, so a staging file cannot go
    // unnoticed because of its name. Folders are not listed, and an empty one left behind does not
    // count.
    QDirIterator walk(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (walk.hasNext())
        found.append(QDir(folder).relativeFilePath(walk.next()));
    // The walk has no promised order, and the tests compare whole lists.
    found.sort();
    return found;
}

// Must give the same path as prefix() plus the file name in the manifest, or the service would
// have no answer for the address that was signed.
QString packagePath(const QString& version = QStringLiteral("1.5.0"), int64_t build = 130)
{
    return QStringLiteral("/desktop/zelto/linux/") + UpdateFeed::fileName(version, build, QStringLiteral("x86_64"));
}

// Sends the body as a single chunk with its length in hexadecimal, for example 26,001 as 6591,
// then the empty chunk that ends it. There is no Content-Length, so the receiver has to count the
// bytes as they come.
QByteArray chunked(const QByteArray& body)
{
    return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n"
           + QByteArray::number(body.size(), 16) + "\r\n" + body + "\r\n0\r\n\r\n";
}

class ZeltoMacUpdatesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The engine takes its origin, trusted certificates and clock from these static settings,
        // so they come before any engine is used. Packages have an origin of their own, set by the
        // next call.
        ZeltoConnectedHTTP::useForTesting(service.origin(), service.clientConfiguration(), &clock);
        ZeltoConnectedHTTP::useDownloadForTesting(service.origin());
        // The package is built when the fixture is constructed and is empty if that failed.
        // Stopping here keeps the tests from failing later with misleading messages.
        ASSERT_FALSE(package.isEmpty()) << "dpkg-deb could not build the test package";
        // Gives the helper the same key and installed build as the program, so that a refusal by
        // the helper comes from the package and not from a mismatch between the two.
        installer.trusted = engine();
    }
    // The transport's settings belong to the whole process. Left in place, they would point the
    // next test at a service that is gone.
    void TearDown() override { ZeltoConnectedHTTP::resetTesting(); }

    // The same origin that SetUp() gives for downloads, since a signed address is accepted just
    // under the expected prefix.
    QString prefix() const { return service.origin().toString() + QStringLiteral("/desktop/zelto/linux/"); }
    JsonValue manifest(const QString& version = QStringLiteral("1.5.0"), int64_t build = 130) const
    {
        return UpdateFeed::manifest(prefix(), package, version, build);
    }

    // An installed 1.4.0 (120), so the default 1.5.0 (130) is an update. Architecture, system and
    // cache folder are fixed here, which keeps the results from depending on the machine that runs
    // the tests.
    ZeltoMacUpdates engine() const
    {
        ZeltoMacUpdates made = *ZeltoMacUpdates::fromValues(feed.publicKeyBase64(), QStringLiteral("1.4.0"),
                                                            QStringLiteral("120"));
        made.arch = QStringLiteral("x86_64");
        made.system = std::pair{12, 5};
        made.cacheFolder = cache.path();
        return made;
    }

    void serveFeed(const JsonValue& signedManifest)
    {
        const QByteArray body = feed.envelope(signedManifest);
        // The envelope is made once and captured by value. Tests register this path again and
        // again and count on the latest answer being the one served.
        service.on("GET", kFeedPath, [body](const FakeService::Request&) { return Reply::text(200, body); });
    }
    // The bytes need not be those the manifest describes; serving others is how the tampering
    // cases are made.
    void servePackage(const QByteArray& bytes, const QString& path = packagePath())
    {
        service.on("GET", path, [bytes](const FakeService::Request&) {
            return Reply::text(200, bytes, "application/vnd.debian.binary-package");
        });
    }

    // The pane's model over the real engine and transport, with a fake
    // installer; checks, then downloads what it found.
    std::unique_ptr<ZeltoMacUpdateModel> runThroughModel(const std::function<void(const QString&)>& beforeInstall = {})
    {
        ZeltoMacUpdateModel::Inputs inputs;
        const ZeltoMacUpdates made = engine();
        inputs.installed = [made] { return made; };
        inputs.canOpenInstaller = [] { return true; };
        // Shared by every model of a test, so the newest feed that one run accepts is remembered
        // in the next.
        inputs.settings = &settings;
        inputs.installer = &installer;
        auto model = std::make_unique<ZeltoMacUpdateModel>(std::move(inputs));
        // The model works in the background and returns to none when it is done, whether it
        // succeeded or failed. Waiting on this after each step relies on the step having marked
        // its work before it returns.
        const auto idle = [&model] { return model->state().work == ZeltoMacUpdateModel::Operation::none; };
        model->check();
        EXPECT_TRUE(waitFor(idle));
        // After a refusal or a feed with nothing newer there is no release to fetch, and the
        // failure from the check stays in the state for the test to read.
        if (model->state().release) {
            model->download();
            EXPECT_TRUE(waitFor(idle));
        }
        // The download has been verified and moved to its final path, but the install has not
        // started. A test can change the file here, or set up a later change.
        if (beforeInstall && model->state().package)
            beforeInstall(*model->state().package);
        // Called even when there is no package, so the tampering cases also prove that pressing on
        // hands nothing to the installer.
        model->install();
        EXPECT_TRUE(waitFor(idle));
        return model;
    }

    FakeService service;
    FakeClock clock;
    UpdateFeed feed;
    QTemporaryDir cache;
    ZeltoMemorySettingsStore settings;
    HelperHere installer;
    // A real Debian package, because the tests with PackageKit have it read by the real tool.
    QByteArray package = UpdateFeed::debianPackage(QStringLiteral("1.5.0"));
};

TEST_F(ZeltoMacUpdatesTest, AVerifiedPackageLandsUnderItsDigestAndNothingElseStays)
{
    serveFeed(manifest());
    servePackage(package);
    const ZeltoMacUpdates updates = engine();
    // Runs the coroutine to its end before going on. The second argument, the way to cancel, is
    // left empty.
    const auto release = ConnectedTest::await(updates.check(ZeltoMacUpdateChannel::stable, {})).release;
    ASSERT_TRUE(release);
    EXPECT_EQ(release->version, QStringLiteral("1.5.0"));

    std::vector<double> fractions;
    const QString path = ConnectedTest::await(
        updates.download(*release, [&](double fraction) { fractions.push_back(fraction); }, {}));
    // The digest is a folder of its own in the path, so two packages with the same file name but
    // different bytes would not share a place.
    const QString expected = QStringLiteral("Quembino Zelto/Actualizaciones/") + release->sha256 + QLatin1Char('/')
                             + UpdateFeed::fileName(QStringLiteral("1.5.0"), 130, QStringLiteral("x86_64"));
    EXPECT_EQ(path, cache.filePath(expected));
    // The whole cache is listed, so a staging file left beside the package would fail this.
    EXPECT_EQ(filesUnder(cache.path()), QStringList{expected});
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), package);
    // Neither the group nor other users may read the download.
    EXPECT_EQ(file.permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
    ASSERT_FALSE(fractions.empty());
    // Progress has to end at exactly 1.0, the value that fills the bar, and not at a rounded
    // figure just below.
    EXPECT_EQ(fractions.back(), 1.0);
    char origin[512] = {};
    const ssize_t length = ::getxattr(QFile::encodeName(path).constData(), "user.xdg.origin.url", origin, sizeof origin);
    // A negative length means that the file system keeps no such attribute or that it could not be
    // set. The download is still good then, so the address is compared just when it can be read.
    if (length >= 0) {
        EXPECT_EQ(QString::fromUtf8(origin, int(length)), release->url);
    }

    // The same release again: one file, replaced in place.
    ConnectedTest::await(updates.download(*release, {}, {}));
    EXPECT_EQ(filesUnder(cache.path()), QStringList{expected});
    // Both downloads went to the service: a package already in the cache is fetched again, not
    // reused.
    EXPECT_EQ(service.count(packagePath()), 2);
}

TEST_F(ZeltoMacUpdatesTest, NoReleaseIsReadWithoutTouchingTheKey)
{
    // A 204 has no body, so there is no envelope to verify, and it stands for no release.
    service.on("GET", kFeedPath, [](const FakeService::Request&) { return Reply::empty(204); });
    ZeltoMacUpdates updates = engine();
    // A key no signature could ever verify under.
    updates.publicKey = QByteArray(3, 'x');
    const ZeltoMacUpdates::Found found = ConnectedTest::await(updates.check(ZeltoMacUpdateChannel::stable, {}));
    EXPECT_FALSE(found.release);
    EXPECT_FALSE(found.publishedAt);
    const auto seen = service.requests(QString::fromLatin1(kFeedPath));
    ASSERT_EQ(seen.size(), 1);
    // The question is a bare request: no body, and no Authorization header although the transport
    // is the one used for connected sessions.
    EXPECT_TRUE(seen[0].body.isEmpty());
    EXPECT_FALSE(seen[0].header("Authorization"));
}

TEST_F(ZeltoMacUpdatesTest, TamperingIsRefusedWithItsMessageAndLeavesNothing)
{
    const QString signature = Error::invalidSignature().description();
    const QString invalid = Error::invalidRelease().description();
    const QString incomplete = Error::incompletePackage().description();
    const QString connection = Error::connection().description();
    struct Case {
        const char* name;
        std::function<void()> serve;
        // The red notice, or nothing when the pane says there is no update.
        std::optional<QString> failure;
    };
    // The expected message tells where each case is stopped. Bytes that arrive in full but differ
    // from what was signed end in the incomplete message; a broken transfer or a redirect ends in
    // the connection one. A feed that is too long or meant for another machine is invalid.
    const Case cases[] = {
        {"a bad signature",
         [&] {
             UpdateFeed stranger;
             // The manifest is a good one and the package is served as well, so the foreign
             // signature is all that can stop this case.
             const QByteArray body = stranger.envelope(manifest());
             service.on("GET", kFeedPath, [body](const FakeService::Request&) { return Reply::text(200, body); });
             servePackage(package);
         },
         signature},
        {"a feed of another channel",
         [&] {
             JsonValue other = manifest();
             // Signed properly but for preview, and served where the stable feed is asked for.
             // Without this check a feed of one channel could pass for another's.
             other.set("channel", JsonValue("preview"));
             serveFeed(other);
             servePackage(package);
         },
         invalid},
        {"a feed of another architecture",
         [&] {
             // The address in the manifest is for arm64 too, so it agrees with itself and differs
             // from the engine in the architecture alone.
             JsonValue other = UpdateFeed::manifest(prefix(), package, QStringLiteral("1.5.0"), 130,
                                                    QStringLiteral("stable"), QStringLiteral("arm64"));
             serveFeed(other);
             servePackage(package, packagePath().replace(QStringLiteral("x86_64"), QStringLiteral("arm64")));
         },
         invalid},
        {"a wrong digest",
         [&] {
             serveFeed(manifest());
             QByteArray other = package;
             // Changes one bit of the last byte. The size is still right, so this is caught by the
             // digest.
             other[other.size() - 1] = char(other[other.size() - 1] ^ 0x01);
             servePackage(other);
         },
         incomplete},
        {"a truncated package",
         [&] {
             serveFeed(manifest());
             // The reply itself is complete, just a byte short of the signed size, which makes it
             // an incomplete package and not a connection error.
             servePackage(package.chopped(1));
         },
         incomplete},
        {"a package cut off mid-way",
         [&] {
             serveFeed(manifest());
             // Announces the full length but sends half and closes. The transport notices this
             // before there is a whole file to check.
             const QByteArray cut = "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(package.size()) + "\r\n\r\n"
                                    + package.left(package.size() / 2);
             service.on("GET", packagePath(), [cut](const FakeService::Request&) { return Reply::raw(cut); });
         },
         connection},
        {"one byte more than signed",
         [&] {
             serveFeed(manifest());
             servePackage(package + "x");
         },
         incomplete},
        {"a redirected feed",
         [&] {
             // The answer points at the same origin, and it is refused all the same: redirects are
             // not followed.
             service.on("GET", kFeedPath, [this](const FakeService::Request&) {
                 Reply moved = Reply::empty(302);
                 moved.headers.append({"Location", (service.origin().toString() + "/api/otra").toLatin1()});
                 return moved;
             });
         },
         connection},
        {"a redirected package",
         [&] {
             serveFeed(manifest());
             // Here the feed is accepted and the package redirects, to an address that was not the
             // one signed.
             service.on("GET", packagePath(), [this](const FakeService::Request&) {
                 Reply moved = Reply::empty(301);
                 moved.headers.append({"Location", (prefix() + "otro.deb").toLatin1()});
                 return moved;
             });
         },
         connection},
        {"a feed announced past 26,000 bytes",
         [&] {
             // The envelope is sound and spaces may follow it in JSON, so the length alone makes
             // it unacceptable. Over the transport this is invalidRelease, while the same body
             // given straight to verified() counts as an invalid signature.
             const QByteArray body = feed.envelope(manifest()) + QByteArray(26'001, ' ');
             service.on("GET", kFeedPath, [body](const FakeService::Request&) { return Reply::text(200, body); });
         },
         invalid},
        {"a feed streamed past 26,000 bytes",
         [&] {
             const QByteArray body = feed.envelope(manifest()) + QByteArray(26'001, ' ');
             // With chunks no length is announced, so the limit has to be applied while reading.
             service.on("GET", kFeedPath, [body](const FakeService::Request&) { return Reply::raw(chunked(body)); });
         },
         invalid},
        {"a feed older than the newest accepted",
         [&] {
             // Plays a feed accepted earlier that is newer than the one about to be served.
             settings.setValue(QStringLiteral("zelto.macos.update.newestFeed.stable"),
                               QStringLiteral("2026-01-31T18:00:01Z"));
             serveFeed(manifest());
             servePackage(package);
         },
         Error::staleFeed().description()},
        {"a downgrade",
         [&] {
             // The higher build, 500 against 120, does not make up for the older version. This is
             // no failure: the pane reports that there is no update.
             JsonValue older = UpdateFeed::manifest(prefix(), package, QStringLiteral("1.3.0"), 500);
             serveFeed(older);
             servePackage(package, packagePath(QStringLiteral("1.3.0"), 500));
         },
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A case whose feed is accepted stores its time here, and that would weigh on the next. It
        // has to be cleared before serve(), since the stale case writes its own value there.
        settings.remove(QStringLiteral("zelto.macos.update.newestFeed.stable"));
        c.serve();
        const auto model = runThroughModel();
        const auto& state = model->state();
        EXPECT_EQ(state.failure, c.failure);
        if (!c.failure) {
            // What the pane then says: "No hay una actualización disponible…".
            EXPECT_TRUE(state.checked);
            EXPECT_FALSE(state.release);
        }
        EXPECT_FALSE(state.package);
        // Refused downloads must take their staging files with them, and the cases share one
        // cache, so a leftover would show here.
        EXPECT_EQ(filesUnder(cache.path()), QStringList()) << filesUnder(cache.path()).join(", ").toStdString();
        EXPECT_EQ(installer.calls, 0);
        EXPECT_FALSE(state.notice);
    }
}

// Downloads the stable release against the service of the parent until the
// first bytes are in the staging file, then dies there.
ZELTO_TEST_CHILD(downloadThenDie)
{
    QSslConfiguration trust = QSslConfiguration::defaultConfiguration();
    // The child trusts the parent's certificate and no other. The arguments are the origin, that
    // certificate, the cache folder and the public key, in the order in which the test below
    // passes them.
    trust.setCaCertificates(QSslCertificate::fromData(arguments.at(1).toLatin1()));
    trust.setPeerVerifyMode(QSslSocket::VerifyPeer);
    FakeClock clock;
    ZeltoConnectedHTTP::useForTesting(QUrl(arguments.at(0)), trust, &clock);
    ZeltoConnectedHTTP::useDownloadForTesting(QUrl(arguments.at(0)));
    ZeltoMacUpdates updates = *ZeltoMacUpdates::fromValues(arguments.at(3), QStringLiteral("1.4.0"), QStringLiteral("120"));
    updates.arch = QStringLiteral("x86_64");
    updates.system = std::pair{12, 5};
    // The parent's own cache, so the parent can look at what the child left there.
    updates.cacheFolder = arguments.at(2);
    const auto release = ConnectedTest::await(updates.check(ZeltoMacUpdateChannel::stable, {})).release;
    if (!release)
        return 2;
    // Dies at the first report of progress. SIGKILL cannot be caught, so no destructor runs and
    // nothing tidies up the staging file.
    ConnectedTest::await(updates.download(*release, [](double) { ::raise(SIGKILL); }, {}));
    // Reached if the download ended without a report of progress. Like the 2 above, it is a normal
    // exit, which the parent tells apart from the kill.
    return 3;
}

TEST_F(ZeltoMacUpdatesTest, ADownloadKilledMidWayLeavesNothingThatIsHandedOn)
{
    serveFeed(manifest());
    // The first half, then silence: the child dies with its staging file
    // part-written.
    const QByteArray half = "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(package.size()) + "\r\n\r\n"
                            + package.left(package.size() / 2);
    service.on("GET", packagePath(), [half](const FakeService::Request&) { return Reply::stall(half); });
    QProcess child;
    TestChild::start(child, QStringLiteral("downloadThenDie"),
                     {service.origin().toString(), QString::fromLatin1(service.certificate().certificate.toPem()),
                      cache.path(), feed.publicKeyBase64()});
    ASSERT_TRUE(waitFor([&] { return child.state() == QProcess::NotRunning; }));
    // Qt reports death by a signal as a crash. A normal exit would mean that the child never got
    // as far as the staging file.
    EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);
    const QStringList leftover = filesUnder(cache.path());
    // One file, the half-written one. It ends in .deb but not in the release's file name, so a
    // search for the finished package cannot take it for one.
    ASSERT_EQ(leftover.size(), 1);
    EXPECT_TRUE(leftover.front().endsWith(QStringLiteral(".deb")));
    EXPECT_FALSE(leftover.front().endsWith(UpdateFeed::fileName(QStringLiteral("1.5.0"), 130, QStringLiteral("x86_64"))));

    // Now the whole package: the next download of that release succeeds,
    // and what the pane would install is the verified file, never the
    // leftover.
    servePackage(package);
    // Uses the same cache with the leftover still in it, and the whole package now takes the place
    // of the stalled answer.
    const auto model = runThroughModel();
    ASSERT_TRUE(model->state().package);
    EXPECT_FALSE(model->state().failure);
    EXPECT_EQ(installer.calls, 1);
    EXPECT_TRUE(model->state().package->endsWith(UpdateFeed::fileName(QStringLiteral("1.5.0"), 130, QStringLiteral("x86_64"))));
    // The path that the model holds is read back in full, so this is about the bytes and not just
    // the name.
    QFile installed(*model->state().package);
    ASSERT_TRUE(installed.open(QIODevice::ReadOnly));
    EXPECT_EQ(installed.readAll(), package);
}

// Another process of the user changes the package while the password
// dialog is up: renamed over, the verified bytes are still what is
// installed; written into or cut short, the helper's own check refuses
// them before anything is installed. The other package is never installed.
TEST_F(ZeltoMacUpdatesTest, APackageChangedWhileThePasswordIsAskedIsNeverInstalled)
{
    // A proper package in its own right, with a version of its own, so it is not turned away for
    // being malformed.
    const QByteArray stranger = UpdateFeed::debianPackage(QStringLiteral("6.6.6"));
    ASSERT_FALSE(stranger.isEmpty());
    // The mode matters: ReadWrite changes the existing file in place without cutting it first, so
    // a descriptor already open on it sees the new bytes.
    const auto write = [](const QString& path, const QByteArray& bytes, QIODevice::OpenMode mode) {
        QFile file(path);
        ASSERT_TRUE(file.open(mode));
        ASSERT_EQ(file.write(bytes), bytes.size());
    };
    struct Case {
        const char* name;
        std::function<void(const QString& path)> attack;
        std::optional<QString> failure;
    };
    const Case cases[] = {
        {"another package renamed over the path",
         [&](const QString& path) {
             const QString beside = path + QStringLiteral(".otro");
             write(beside, stranger, QIODevice::WriteOnly);
             // A rename changes which file the name leads to. The descriptor opened earlier still
             // belongs to the old file, so the helper reads the verified bytes and the install
             // succeeds.
             ASSERT_EQ(::rename(QFile::encodeName(beside).constData(), QFile::encodeName(path).constData()), 0);
         },
         std::nullopt},
        {"another package written into the file", [&](const QString& path) { write(path, stranger, QIODevice::ReadWrite); },
         Error::incompletePackage().description()},
        {"the file cut short",
         [&](const QString& path) { ASSERT_EQ(::truncate(QFile::encodeName(path).constData(), package.size() / 2), 0); },
         Error::incompletePackage().description()},
    };
    serveFeed(manifest());
    servePackage(package);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The installer belongs to the fixture and its counts would add up over the cases.
        installer.calls = 0;
        installer.installs = 0;
        installer.installed.clear();
        // Done in two steps: when the download is ready its path becomes known, and the change
        // itself is put off until the installer is called. The path is captured by value because
        // the reference ends with the outer call.
        const auto model = runThroughModel([&](const QString& path) { installer.atPrompt = [&, path] { c.attack(path); }; });
        // The hook refers to this round's case, so it must not outlive it.
        installer.atPrompt = nullptr;
        const auto& state = model->state();
        // One call shows that the program's own check had passed before the file was changed; the
        // refusals below are the helper's.
        EXPECT_EQ(installer.calls, 1);
        EXPECT_EQ(state.failure, c.failure);
        EXPECT_NE(installer.installed, stranger);
        if (c.failure) {
            EXPECT_EQ(installer.installs, 0);
            EXPECT_FALSE(state.notice);
        } else {
            EXPECT_EQ(installer.installs, 1);
            EXPECT_EQ(installer.installed, package);
            EXPECT_EQ(state.notice, QStringLiteral("Actualización instalada. Cierra y vuelve a abrir Zelto para usarla."));
        }
        // The helper's copies go with their run.
        EXPECT_EQ(filesUnder(installer.folder()), QStringList());
    }
}

// A feed signed correctly but published before the newest one this
// program accepted on the channel is an old feed played back: refused with
// its own sentence, before and after a restart, on that channel alone.
TEST_F(ZeltoMacUpdatesTest, AFeedOlderThanTheNewestAcceptedIsRefused)
{
    // Builds a manifest and then sets its time of publication before it is signed, so that the age
    // of the feed is the thing being varied.
    const auto published = [this](const char* when, const QString& version = QStringLiteral("1.5.0"), int64_t build = 130) {
        JsonValue signedManifest = manifest(version, build);
        signedManifest.set("publishedAt", JsonValue(when));
        return signedManifest;
    };
    const QString stale = Error::staleFeed().description();
    QTemporaryDir place;
    const QString file = place.filePath(QStringLiteral("ajustes.conf"));
    // A model over a given store. It gets no canOpenInstaller, as this test checks for updates and
    // installs nothing.
    const auto open = [&](ZeltoSettingsStore& store) {
        ZeltoMacUpdateModel::Inputs inputs;
        const ZeltoMacUpdates made = engine();
        inputs.installed = [made] { return made; };
        inputs.settings = &store;
        inputs.installer = &installer;
        return std::make_unique<ZeltoMacUpdateModel>(std::move(inputs));
    };
    const auto checked = [](ZeltoMacUpdateModel& model) {
        model.check();
        EXPECT_TRUE(waitFor([&] { return model.state().work == ZeltoMacUpdateModel::Operation::none; }));
        // Returns a copy of the state, so what one check ended in stays readable after the next
        // has begun.
        return model.state();
    };

    {
        // The braces play the life of one program: model and store are gone before the second
        // block opens the same file.
        ZeltoQSettingsStore store(file);
        const auto model = open(store);
        // The newest feed: a release not newer than this build is accepted too.
        serveFeed(published("2026-03-01T12:00:00Z", QStringLiteral("1.4.0"), 120));
        // There is nothing to offer, since 1.4.0 (120) is what is installed, yet the time of this
        // feed is remembered as the newest.
        auto state = checked(*model);
        EXPECT_FALSE(state.failure);
        EXPECT_FALSE(state.release);
        // An older feed, though it offers a newer release.
        serveFeed(published("2026-03-01T11:59:59Z"));
        state = checked(*model);
        EXPECT_EQ(state.failure, stale);
        EXPECT_FALSE(state.release);
        // The same feed again is no older.
        serveFeed(published("2026-03-01T12:00:00-00:00", QStringLiteral("1.4.0"), 120));
        // Written with another offset, it is the same instant as the first feed. Equal is
        // accepted; otherwise a second check of an unchanged feed would fail.
        EXPECT_FALSE(checked(*model).failure);
    }
    {
        // After a restart, from the stored setting, which no refusal moved.
        ZeltoQSettingsStore store(file);
        // Each channel has its own key in the settings. The value is still that of the first feed,
        // as the refused one in between must not replace it.
        EXPECT_EQ(store.stringValue(QStringLiteral("zelto.macos.update.newestFeed.stable")),
                  QStringLiteral("2026-03-01T12:00:00Z"));
        const auto model = open(store);
        serveFeed(published("2026-03-01T05:59:59-06:00"));
        // 05:59:59 at six hours behind UTC is 11:59:59 UTC, one second before the stored 12:00:00.
        // The times are compared as instants, whatever offset they are written with.
        EXPECT_EQ(checked(*model).failure, stale) << "a second before the newest accepted";

        // Each channel has feeds of its own.
        model->setChannel(ZeltoMacUpdateChannel::preview);
        JsonValue preview = UpdateFeed::manifest(prefix(), package, QStringLiteral("1.5.0"), 130, QStringLiteral("preview"));
        // Earlier than the newest stable feed, which would make it stale if the channels shared
        // one mark.
        preview.set("publishedAt", JsonValue("2026-02-01T00:00:00Z"));
        const QByteArray body = feed.envelope(preview);
        service.on("GET", "/api/zelto/linux/updates/preview/x86_64",
                   [body](const FakeService::Request&) { return Reply::text(200, body); });
        const auto state = checked(*model);
        EXPECT_FALSE(state.failure);
        EXPECT_TRUE(state.release);
    }
}

TEST_F(ZeltoMacUpdatesTest, TheRealPackageKitFindsTheVerifiedPackageInstallable)
{
    PrivateSystemBus bus;
    // start() gives the reason when it cannot run, and an empty text when it can. A machine
    // without what it needs skips the test instead of failing it.
    if (const QString why = bus.start(); !why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    // In this mode PackageKit works through the installation without carrying it out. The bus is
    // declared first, so it outlives the installer that uses its connection.
    ZeltoPackageKitInstaller packageKit(bus.connection(), ZeltoPackageKitInstaller::kSimulate);
    installer.packageKit = &packageKit;
    serveFeed(manifest());
    servePackage(package);

    const auto model = runThroughModel();
    EXPECT_EQ(installer.calls, 1);
    EXPECT_FALSE(model->state().failure) << model->state().failure.value_or(QString()).toStdString();
    // A simulated run ends like a real one for the model, so the notice says installed.
    EXPECT_EQ(model->state().notice,
              QStringLiteral("Actualización instalada. Cierra y vuelve a abrir Zelto para usarla."));
    // Only simulated: nothing was installed.
    EXPECT_FALSE(installedOnThisSystem(QStringLiteral("quembino-zelto-prueba")));
}

TEST_F(ZeltoMacUpdatesTest, ATamperedPackageNeverReachesPackageKit)
{
    PrivateSystemBus bus;
    if (const QString why = bus.start(); !why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    ZeltoPackageKitInstaller packageKit(bus.connection(), ZeltoPackageKitInstaller::kSimulate);
    installer.packageKit = &packageKit;
    serveFeed(manifest());
    servePackage(package);

    // Changes the file before install() is called, not while the password is asked, so it is the
    // program's own check that has to find it.
    const auto model = runThroughModel([](const QString& path) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        // Overwrites the last byte in place. The size does not change, which leaves the digest to
        // tell the difference.
        file.seek(file.size() - 1);
        file.write("!");
    });
    // The program does not even hand over a descriptor, unlike the changes made at the prompt,
    // where the count is one.
    EXPECT_EQ(installer.calls, 0);
    EXPECT_EQ(model->state().failure, Error::incompletePackage().description());
    EXPECT_FALSE(model->state().notice);
}

}  // namespace
