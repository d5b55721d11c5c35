#include <unistd.h>

#include <QDir>
#include <QFile>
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
    ASSERT_TRUE(first.waitForReadyRead(30000));
    ASSERT_TRUE(second.waitForReadyRead(30000));
    first.readAll();
    second.readAll();
    first.write("go\n");
    second.write("go\n");
    ASSERT_TRUE(first.waitForFinished(30000));
    ASSERT_TRUE(second.waitForFinished(30000));
    const QString one = QString::fromUtf8(first.readAll().trimmed());
    const QString other = QString::fromUtf8(second.readAll().trimmed());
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
    out.close();
    try {
        ZeltoFreeInstallation::identifier(folder.path());
        FAIL();
    } catch (const ZeltoError& error) {
        EXPECT_EQ(error.message(),
                  QStringLiteral("No se pudo leer el identificador de esta instalación de Zelto Ondravel."));
    }
    QFile in(file);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    EXPECT_EQ(in.readAll(), "no es un identificador");
}

}  // namespace
