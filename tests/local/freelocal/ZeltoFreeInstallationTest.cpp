/*
 * Checks how an installation gets its identifier, keeps it and recovers it when the stored one
 * cannot be read. The race test starts two copies of the child, holds both at a pipe read and
 * releases them together, so that both ask for an identifier in a folder that has none. The other
 * tests damage what is stored and follow the order a caller goes through: kept() reports the
 * damage, identifier() throws and setAside() makes room, after which both answer again.
 */
#include <unistd.h>

#include <functional>
#include <optional>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

#include "domain/ZeltoError.h"
#include "local/freelocal/ZeltoFreeInstallation.h"
#include "support/TestChild.h"

// Waits for a line on its standard input, then prints the identifier of the
// installation in the first argument.
ZELTO_TEST_CHILD(printInstallation)
{
    ::write(STDOUT_FILENO, "ready\n", 6);
    char go[8] = {};
    // A closed pipe gives 0 and an error gives -1; either ends the child before it asks for an
    // identifier.
    if (::read(STDIN_FILENO, go, sizeof go) <= 0)
        return 2;
    const QByteArray line = ZeltoFreeInstallation::identifier(arguments.at(0)).toUtf8() + '\n';
    ::write(STDOUT_FILENO, line.constData(), size_t(line.size()));
    return 0;
}

namespace {

TEST(ZeltoFreeInstallation, TwoProgramsStartingTogetherKeepOneIdentifier)
{
    QTemporaryDir folder;
    const QString installation = folder.filePath(QStringLiteral("Gratis Local"));
    QProcess first;
    QProcess second;
    TestChild::start(first, QStringLiteral("printInstallation"), {installation});
    TestChild::start(second, QStringLiteral("printInstallation"), {installation});
    // Waiting for both "ready" lines takes start-up time out of the race: neither child is
    // released while the other is still loading.
    ASSERT_TRUE(first.waitForReadyRead(30000));
    ASSERT_TRUE(second.waitForReadyRead(30000));
    // Drops the "ready" lines, so that the later reads hold the identifier alone.
    first.readAll();
    second.readAll();
    first.write("go\n");
    second.write("go\n");
    ASSERT_TRUE(first.waitForFinished(30000));
    ASSERT_TRUE(second.waitForFinished(30000));
    const QString one = QString::fromUtf8(first.readAll().trimmed());
    const QString other = QString::fromUtf8(second.readAll().trimmed());
    // A child that printed nothing gives a null QUuid here; without this check two empty outputs
    // would pass as equal.
    EXPECT_FALSE(QUuid::fromString(one).isNull());
    EXPECT_EQ(one, other);
    EXPECT_EQ(ZeltoFreeInstallation::identifier(installation), one);
    // Nothing but the identifier is left in the folder.
    EXPECT_EQ(QDir(installation).entryList(QDir::Files), QStringList{QStringLiteral("installation-id")});
}

TEST(ZeltoFreeInstallation, AnUnreadableIdentifierIsNeverReplaced)
{
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("installation-id"));
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write("no es un identificador");
    // QFile buffers what it writes; closing puts the bytes in the file before identifier() reads
    // it.
    out.close();
    try {
        ZeltoFreeInstallation::identifier(folder.path());
        FAIL();
    } catch (const ZeltoError& error) {
        EXPECT_EQ(error.message(),
                  QStringLiteral("No se pudo leer el identificador de esta instalación de Zelto Ondravel, el archivo "
                                 "«installation-id» junto al negocio local. Abre el negocio local en Zelto Ondravel: "
                                 "lo guardará aparte y tomará de nuevo el identificador del negocio."));
    }
    QFile in(file);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    EXPECT_EQ(in.readAll(), "no es un identificador");
}

// What cannot be read as an identifier is set aside, kept under a name of
// its own, and the identifier the business records takes its place; a
// new one where there is none, or it is no identifier.
TEST(ZeltoFreeInstallation, WhatCannotBeReadIsSetAsideAndTheBusinesssIdentifierTakesItsPlace)
{
    const QString recorded = QStringLiteral("6F0C7C3A-2B1D-4E5F-8A9B-0C1D2E3F4A5B");
    const auto writeFile = [](const QByteArray& bytes) {
        // The bytes are captured by copy because the returned function runs after writeFile has
        // ended. A failed ASSERT leaves only this function, not the test.
        return [bytes](const QString& path) {
            QFile out(path);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            out.write(bytes);
        };
    };
    struct Case {
        const char* name;
        std::function<void(const QString& path)> damage;
        std::optional<QString> recorded;
        // What is set aside is a folder, not a file.
        bool folder = false;
    };
    // "cut short" keeps 20 of the 36 characters, ending at "-8". The last case does have a
    // recorded value, but "inst-1" is no UUID.
    const Case cases[] = {
        {"words", writeFile("no es un identificador"), recorded},
        {"empty", writeFile(QByteArray()), recorded},
        {"cut short", writeFile(recorded.left(20).toUtf8()), recorded},
        {"larger than any", writeFile(QByteArray(5'000, 'A')), recorded},
        {"a folder in its place", [](const QString& path) { ASSERT_TRUE(QDir().mkpath(path)); }, recorded, true},
        {"no business to take it from", writeFile("dañado"), std::nullopt},
        {"a business that records no identifier", writeFile("dañado"), QStringLiteral("inst-1")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        const QString file = folder.filePath(QStringLiteral("installation-id"));
        c.damage(file);
        EXPECT_EQ(ZeltoFreeInstallation::kept(folder.path()), (ZeltoFreeInstallation::Found{std::nullopt, true}));
        // The throw must leave the damaged entry where it is, since setAside() has yet to move it.
        EXPECT_THROW(ZeltoFreeInstallation::identifier(folder.path()), ZeltoError);

        const QString aside = ZeltoFreeInstallation::setAside(folder.path(), c.recorded);
        EXPECT_TRUE(aside.startsWith(file + QStringLiteral(".ilegible-"))) << aside.toStdString();
        EXPECT_EQ(QFileInfo(aside).isDir(), c.folder);
        const ZeltoFreeInstallation::Found found = ZeltoFreeInstallation::kept(folder.path());
        ASSERT_FALSE(found.unreadable);
        ASSERT_TRUE(found.identifier);
        // Neither nullopt nor "inst-1" equals the recorded UUID, so both cases go to the other
        // branch, where the new identifier cannot be known beforehand and only its form is
        // checked.
        if (c.recorded == recorded) {
            EXPECT_EQ(*found.identifier, recorded);
        } else {
            EXPECT_FALSE(QUuid::fromString(*found.identifier).isNull());
        }
        // The call that threw above now returns the stored value and does not make another.
        EXPECT_EQ(ZeltoFreeInstallation::identifier(folder.path()), *found.identifier);
    }
    QTemporaryDir none;
    EXPECT_EQ(ZeltoFreeInstallation::kept(none.path()), ZeltoFreeInstallation::Found{});
}

}  // namespace
