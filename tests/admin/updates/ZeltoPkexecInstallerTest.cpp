/*
 * Checks what ZeltoPkexecInstaller hands to pkexec and how an exit status becomes an outcome or an
 * error. A shell script in a temporary folder takes the place of pkexec. The fixture's install()
 * writes the wanted status to a file and passes the open descriptor and the release on; the script
 * saves its arguments and standard input before it exits. The tests then compare those saved
 * files, and the result, with the package and release that SetUp prepared.
 */
#include <optional>

#include <fcntl.h>
#include <unistd.h>

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "admin/updates/ZeltoInstallHelper.h"
#include "admin/updates/ZeltoMacUpdateError.h"
#include "admin/updates/ZeltoPkexecInstaller.h"
#include "connected/session/ConnectedTestSupport.h"
#include "platform/ZeltoCrypto.h"

// The program's side of the hand-off, with a stand-in for pkexec that
// records what the helper would get and answers with a status.

namespace {

using Outcome = ZeltoPackageInstaller::Outcome;
using Error = ZeltoMacUpdateError;

// 19 bytes repeated 50,000 times make 950,000, more than a Linux pipe holds by default, so a
// hand-over that stops early shows as a short copy.
const QByteArray kPackage = QByteArray("paquete verificado\n").repeated(50'000);

class ZeltoPkexecInstallerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        release.version = QStringLiteral("1.5.0");
        release.build = 130;
        release.arch = QStringLiteral("x86_64");
        release.minimumOS = QStringLiteral("12.0");
        release.size = kPackage.size();
        release.sha256 = QString::fromStdString(ZeltoCrypto::sha256Hex(kPackage));
        // The pkexec script records this path but does not run it; 99 is a status no case below
        // uses.
        executable(helper, "#!/bin/sh\nexit 99\n");
        // The stand-in: its arguments, one a line, and its standard input
        // kept; then the status the test wrote, or the signal it names.
        executable(pkexec, "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + QFile::encodeName(place.filePath("argumentos"))
                               + "'\ncat > '" + QFile::encodeName(place.filePath("entrada")) + "'\nestado=$(cat '"
                               + QFile::encodeName(place.filePath("estado")) + "')\n"
                               + "if [ \"$estado\" = muerto ]; then kill -9 $$; fi\nexit \"$estado\"\n");
        download = place.filePath(QStringLiteral("Quembino-Zelto-Linux_1.5.0_130_x86_64.deb"));
        write(download, kPackage);
    }

    void TearDown() override
    {
        if (descriptor >= 0)
            ::close(descriptor);
    }

    void executable(const QString& path, const QByteArray& text)
    {
        write(path, text);
        QFile(path).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // ASSERT_TRUE leaves only this function, so callers go on after a failure. The file is closed
    // on return, which the scripts need: Linux refuses to run a file still open for writing.
    static void write(const QString& path, const QByteArray& bytes)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }
    // A missing file and an empty one both read as an empty array.
    QByteArray kept(const char* name) const
    {
        QFile file(place.filePath(QString::fromLatin1(name)));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Hands the downloaded package over, pkexec answering `status`.
    Outcome install(const QByteArray& status, const QString& program = {}, const QString& helperPath = {})
    {
        write(place.filePath(QStringLiteral("estado")), status);
        // Opened once and kept until TearDown, so a test may open it first and then change what
        // the path names.
        if (descriptor < 0)
            descriptor = ::open(QFile::encodeName(download).constData(), O_RDONLY | O_CLOEXEC);
        EXPECT_GE(descriptor, 0);
        // The descriptor is reused from case to case, and an earlier one may have left its offset
        // at the end of the file.
        EXPECT_EQ(::lseek(descriptor, 0, SEEK_SET), 0);
        ZeltoPkexecInstaller installer(program.isEmpty() ? pkexec : program, helperPath.isEmpty() ? helper : helperPath);
        return ConnectedTest::await(installer.install(descriptor, release));
    }

    // Must stay before pkexec and helper, whose initializers call place.filePath().
    QTemporaryDir place;
    QString pkexec = place.filePath(QStringLiteral("pkexec"));
    QString helper = place.filePath(QStringLiteral("ayudante"));
    QString download;
    int descriptor = -1;
    ZeltoMacRelease release;
};

// What the helper gets is the package the program opened and verified,
// whatever another process renames over its path before the hand-off.
TEST_F(ZeltoPkexecInstallerTest, TheHelperGetsTheOpenedPackageAndTheSignedFacts)
{
    descriptor = ::open(QFile::encodeName(download).constData(), O_RDONLY | O_CLOEXEC);
    const QString other = download + QStringLiteral(".otro");
    write(other, QByteArray("otro paquete"));
    // The path now names other bytes, while the descriptor opened above still refers to the first
    // file.
    ASSERT_EQ(::rename(QFile::encodeName(other).constData(), QFile::encodeName(download).constData()), 0);

    EXPECT_EQ(install("0"), Outcome::installed);
    EXPECT_EQ(kept("entrada"), kPackage);
    // The helper's path comes first, as the command for pkexec. The last newline is there because
    // the script's printf ends each argument with one.
    EXPECT_EQ(kept("argumentos"), (QStringList{helper} + ZeltoInstallHelper::arguments(release)).join('\n').toUtf8() + "\n");
}

TEST_F(ZeltoPkexecInstallerTest, TheHelpersStatusBecomesWhatThePaneSays)
{
    struct Case {
        const char* name;
        QByteArray status;
        std::optional<Outcome> outcome;
        std::optional<Error> error;
    };
    // Each row fills either outcome or error. The script drains its input before it reads the
    // status, so the failing rows leave a whole copy too. The 12.0 in the Debian row is the
    // release's minimumOS.
    const Case cases[] = {
        {"installed", "0", Outcome::installed, std::nullopt},
        {"the password dialog closed", "126", Outcome::dismissed, std::nullopt},
        {"not authorized", "127", std::nullopt, Error::installFailed()},
        {"the bytes were not the signed package", "3", std::nullopt, Error::incompletePackage()},
        {"no PackageKit", "5", std::nullopt, Error::noInstaller()},
        {"PackageKit failed", "4", std::nullopt, Error::installFailed()},
        {"a wrong call", "2", std::nullopt, Error::installFailed()},
        // The helper's own check of the signed feed.
        {"a feed not signed with the helper's key", "6", std::nullopt, Error::invalidSignature()},
        {"a release of another edition", "7", std::nullopt, Error::invalidRelease()},
        {"a release no newer than the one installed", "8", std::nullopt, Error::alreadyInstalled()},
        {"a release for a later Debian", "9", std::nullopt, Error::unsupportedSystem(QStringLiteral("12.0"))},
        {"killed", "muerto", std::nullopt, Error::installFailed()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            // A return where an error is expected fails here, since an empty optional equals no
            // Outcome; a throw where an outcome is expected fails in the catch for the same
            // reason.
            EXPECT_EQ(install(c.status), c.outcome);
            EXPECT_FALSE(c.error);
        } catch (const Error& error) {
            EXPECT_EQ(error, c.error);
        }
        EXPECT_EQ(kept("entrada"), kPackage);
    }
}

TEST_F(ZeltoPkexecInstallerTest, WithoutPkexecOrTheHelperThereIsNoInstaller)
{
    for (const auto& [program, helperPath] : {std::pair{place.filePath("no-existe"), helper},
                                              std::pair{pkexec, place.filePath("no-existe")}}) {
        SCOPED_TRACE(program.toStdString() + " " + helperPath.toStdString());
        QFile::remove(place.filePath("entrada"));
        try {
            install("0", program, helperPath);
            ADD_FAILURE() << "installed without an installer";
        } catch (const Error& error) {
            EXPECT_EQ(error, Error::noInstaller());
        }
        // The script creates this file even for empty input, so its absence shows that pkexec was
        // not started, also when only the helper is missing.
        EXPECT_FALSE(QFile::exists(place.filePath("entrada")));
    }
}

}  // namespace
