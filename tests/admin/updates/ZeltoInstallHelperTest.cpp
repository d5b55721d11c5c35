#include <functional>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "admin/updates/ZeltoInstallHelper.h"
#include "admin/updates/ZeltoMacUpdateError.h"
#include "connected/session/ConnectedTestSupport.h"
#include "platform/ZeltoCrypto.h"

// The helper's work as root, in this process: the bytes it is handed are
// copied into a folder only its user can change, checked there, and only
// then is the copy's path given to PackageKit.

namespace {

using Outcome = ZeltoPackageInstaller::Outcome;
using Error = ZeltoMacUpdateError;

const QByteArray kHelperPackage = QByteArray("paquete firmado\n").repeated(70'000);
const QString kName = QStringLiteral("Quembino-Zelto-Linux_1.5.0_130_x86_64.deb");

ZeltoInstallHelper::Request signedRequest()
{
    return {kHelperPackage.size(), QString::fromStdString(ZeltoCrypto::sha256Hex(kHelperPackage)), kName};
}

// Every file and folder under `folder`, relative to it.
QStringList entries(const QString& folder)
{
    QStringList found;
    QDirIterator walk(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                      QDirIterator::Subdirectories);
    while (walk.hasNext())
        found.append(QDir(folder).relativeFilePath(walk.next()));
    return found;
}

uint32_t mode(const QString& path)
{
    struct stat status {};
    EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &status), 0) << path.toStdString();
    return status.st_mode;
}

class ZeltoInstallHelperTest : public ::testing::Test {
protected:
    // `bytes` in a file of the user's, opened for reading as the program
    // hands it over.
    int handed(const QByteArray& bytes)
    {
        QFile file(place.filePath(QStringLiteral("descargado.deb")));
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
        return ConnectedTest::await(ZeltoInstallHelper::run(
            handed(bytes), request, folder(), [this, answer](QString path) -> QCoro::Task<Outcome> {
                ++installs;
                given = path;
                QFile file(path);
                read = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
                canonical = QFileInfo(path).canonicalFilePath();
                copyMode = mode(path);
                copyFolderMode = mode(QFileInfo(path).path());
                co_return answer();
            }));
    }

    QString folder() const { return place.filePath(QStringLiteral("raiz")); }

    QTemporaryDir place;
    std::vector<int> opened;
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
    EXPECT_EQ(read, kHelperPackage);
    // In a fresh folder of its own under the helper's folder, by a path
    // that resolves to itself: nothing on the way is a link.
    EXPECT_EQ(QFileInfo(given).fileName(), kName);
    EXPECT_EQ(QFileInfo(QFileInfo(given).path()).path(), folder());
    EXPECT_EQ(canonical, given);
    EXPECT_TRUE(S_ISREG(copyMode));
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
        EXPECT_THROW(
            {
                try {
                    ZeltoInstallHelper::outcome(ZeltoInstallHelper::mismatch);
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
        const int status = run(kHelperPackage, c.answer);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(entries(folder()), QStringList());
        try {
            EXPECT_EQ(ZeltoInstallHelper::outcome(status), c.outcome);
            EXPECT_FALSE(c.error);
        } catch (const Error& error) {
            EXPECT_EQ(error, c.error);
        }
    }
}

TEST_F(ZeltoInstallHelperTest, AFolderThatOthersCouldChangeIsNeverUsed)
{
    const QByteArray path = QFile::encodeName(folder());
    const QString real = place.filePath(QStringLiteral("otra"));
    struct Case {
        const char* name;
        std::function<void()> arrange;
        int status;
    };
    const Case cases[] = {
        {"made when missing", [] {}, ZeltoInstallHelper::installed},
        {"writable by all", [&] { ASSERT_EQ(::chmod(path.constData(), 0777), 0); }, ZeltoInstallHelper::failed},
        {"writable by its group", [&] { ASSERT_EQ(::chmod(path.constData(), 0770), 0); }, ZeltoInstallHelper::failed},
        {"a link to a folder",
         [&] {
             ASSERT_EQ(::rmdir(path.constData()), 0);
             ASSERT_TRUE(QDir().mkpath(real));
             ASSERT_EQ(::symlink(QFile::encodeName(real).constData(), path.constData()), 0);
         },
         ZeltoInstallHelper::failed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        installs = 0;
        c.arrange();
        EXPECT_EQ(run(kHelperPackage), c.status);
        EXPECT_EQ(installs, c.status == ZeltoInstallHelper::installed ? 1 : 0);
        EXPECT_EQ(entries(real), QStringList());
        if (c.status == ZeltoInstallHelper::installed) {
            EXPECT_EQ(mode(folder()) & 07777, 0700u);
        }
    }
}

TEST_F(ZeltoInstallHelperTest, OnlyTheArgumentsTheProgramMakesAreAccepted)
{
    ZeltoMacRelease release;
    release.version = QStringLiteral("1.5.0");
    release.build = 130;
    release.arch = QStringLiteral("x86_64");
    release.size = kHelperPackage.size();
    release.sha256 = signedRequest().sha256;
    const QStringList made = ZeltoInstallHelper::arguments(release);
    ASSERT_EQ(made, (QStringList{QString::number(kHelperPackage.size()), release.sha256, kName}));
    const auto read = ZeltoInstallHelper::request(made);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->size, kHelperPackage.size());
    EXPECT_EQ(read->sha256, release.sha256);
    EXPECT_EQ(read->fileName, kName);

    const auto with = [&](int index, const QString& value) {
        QStringList changed = made;
        changed[index] = value;
        return changed;
    };
    struct Case {
        const char* name;
        QStringList arguments;
    };
    const Case cases[] = {
        {"nothing", {}},
        {"one more", made + QStringList{QStringLiteral("--simulate")}},
        {"size 0", with(0, QStringLiteral("0"))},
        {"a size past the largest package", with(0, QString::number(ZeltoMacRelease::kLargestPackage + 1))},
        {"a size with a sign", with(0, QStringLiteral("+10"))},
        {"a size with a leading zero", with(0, QStringLiteral("010"))},
        {"a size with a blank", with(0, QStringLiteral("10 "))},
        {"a digest in capitals", with(1, release.sha256.toUpper())},
        {"a digest one digit short", with(1, release.sha256.chopped(1))},
        {"a name with a folder", with(2, QStringLiteral("../") + kName)},
        {"a name of another program", with(2, QStringLiteral("Otro-Linux_1.5.0_130_x86_64.deb"))},
        {"a name past the extension", with(2, kName + QStringLiteral(".sh"))},
        {"a name of another architecture", with(2, QStringLiteral("Quembino-Zelto-Linux_1.5.0_130_i386.deb"))},
        {"a name with a line break", with(2, kName + QStringLiteral("\n"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(ZeltoInstallHelper::request(c.arguments));
    }
}

}  // namespace
