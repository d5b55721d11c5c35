#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileSystemModel>
#include <QLabel>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "app/ZeltoLocalization.h"
#include "platform/ZeltoClock.h"
#include "support/LanguageCheck.h"
#include "support/TestChild.h"
#include "ui/ZeltoOperationWidgets.h"

namespace {

QString withoutMnemonic(QString text)
{
    return text.remove(u'&');
}

void say(const QString& line)
{
    const QByteArray bytes = line.toUtf8() + '\n';
    ::write(STDOUT_FILENO, bytes.constData(), size_t(bytes.size()));
}

// What a child prints when the system's locale is C, with its exit status
// when that is not 0.
std::string saidUnderACLocale(const char* child)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    environment.remove(QStringLiteral("LANGUAGE"));
    QProcess process;
    process.setProcessEnvironment(environment);
    TestChild::start(process, QString::fromLatin1(child), {});
    if (!process.waitForFinished(60000))
        return "no terminó";
    const QString said = QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    if (process.exitCode() != 0)
        return "salida " + std::to_string(process.exitCode()) + ": " + said.toStdString();
    return said.toStdString();
}

}  // namespace

// Starts the way the program does and prints what a standard save dialog
// and the screens' dates and numbers read.
ZELTO_TEST_CHILD(showWhatTheUserReads)
{
    if (!ZeltoLocalization::install())
        say(QStringLiteral("sin traducciones"));
    QFileDialog dialog(nullptr, QStringLiteral("Exportar CSV"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    QStringList buttons;
    for (QAbstractButton* button : dialog.findChild<QDialogButtonBox*>()->buttons())
        buttons << withoutMnemonic(button->text());
    say(QStringLiteral("botones: ") + buttons.join(u'|'));
    say(QStringLiteral("buscar en: ") + withoutMnemonic(dialog.findChild<QLabel*>(QStringLiteral("lookInLabel"))->text()));
    // Spain's "fichero" reads "archivo" here.
    say(QStringLiteral("nombre: ") + withoutMnemonic(dialog.findChild<QLabel*>(QStringLiteral("fileNameLabel"))->text()));
    say(QStringLiteral("tipos: ") + withoutMnemonic(dialog.findChild<QLabel*>(QStringLiteral("fileTypeLabel"))->text()));
    const QString replacing = QCoreApplication::translate("QFileDialog", "%1 already exists.\nDo you want to replace it?");
    say(QStringLiteral("existe: ") + replacing.section(u'\n', 0, 0));

    // 3 December 2025, noon UTC.
    const ZeltoDate december = ZeltoDate::fromDateTime(QDateTime(QDate(2025, 12, 3), QTime(12, 0), QTimeZone::utc()));
    say(QStringLiteral("mes: ") + QLocale().toString(QDate(2025, 12, 3), QStringLiteral("MMMM")));
    say(QStringLiteral("fecha: ") + ZeltoOperationWidgets::abbreviatedDateTime(december).section(u',', 0, 0));
    say(QStringLiteral("número: ") + QLocale().toString(1234567.5, 'f', 1));
    return 0;
}

TEST(ZeltoLocalizationTest, UnderACLocaleTheStandardDialogsDatesAndNumbersAreMexicanSpanish)
{
    EXPECT_EQ(saidUnderACLocale("showWhatTheUserReads"),
              (QStringList{QStringLiteral("botones: Guardar|Cancelar"), QStringLiteral("buscar en: Ver en:"),
                           QStringLiteral("nombre: Nombre de archivo:"), QStringLiteral("tipos: Archivos de tipo:"),
                           QStringLiteral("existe: El archivo %1 ya existe."),
                           QStringLiteral("mes: diciembre"), QStringLiteral("fecha: 3 dic 2025"),
                           QStringLiteral("número: 1,234,567.5")})
                  .join(u'\n')
                  .toStdString());
}

// Starts as the program does, the locale read before the application object
// exists, and prints what the file dialog's detail view says of a folder
// changed at 13:05 on 14 December 2026 and of the root drive, and what the
// environment holds then.
ZELTO_TEST_CHILD_WITHOUT_APPLICATION(showTheFileDialogsFolder)
{
    ZeltoLocalization::prepare();
    static int argc = 1;
    static char program[] = "zelto";
    static char* argv[] = {program, nullptr};
    QApplication application(argc, argv);
    ZeltoLocalization::install();

    QTemporaryDir folder;
    const QString backups = folder.filePath(QStringLiteral("Respaldos"));
    QDir().mkdir(backups);
    const QDateTime changed(QDate(2026, 12, 14), QTime(13, 5));
    const struct timespec times[2] = {{changed.toSecsSinceEpoch(), 0}, {changed.toSecsSinceEpoch(), 0}};
    ::utimensat(AT_FDCWD, QFile::encodeName(backups).constData(), times, 0);

    QFileDialog dialog(nullptr, QStringLiteral("Restaurar respaldo"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setViewMode(QFileDialog::Detail);
    auto* files = dialog.findChild<QFileSystemModel*>();
    QEventLoop loaded;
    QObject::connect(files, &QFileSystemModel::directoryLoaded, &loaded, [&](const QString& path) {
        if (path == folder.path())
            loaded.quit();
    });
    dialog.setDirectory(folder.path());
    loaded.exec();
    const QModelIndex row = files->index(backups);
    say(QStringLiteral("tipo: ") + files->index(row.row(), 2, row.parent()).data().toString());
    say(QStringLiteral("modificado: ") + files->index(row.row(), 3, row.parent()).data().toString());
    say(QStringLiteral("raíz: ") + QFileIconProvider().type(QFileInfo(QStringLiteral("/"))));
    say(QStringLiteral("LC_ALL: ") + qEnvironmentVariable("LC_ALL"));
    return 0;
}

TEST(ZeltoLocalizationTest, UnderACLocaleTheFileDialogsFoldersAndDatesAreMexicanSpanish)
{
    // The program's own environment, which child processes get, stays as it was.
    EXPECT_EQ(saidUnderACLocale("showTheFileDialogsFolder"),
              (QStringList{QStringLiteral("tipo: Carpeta"), QStringLiteral("modificado: 14/12/26 13:05"),
                           QStringLiteral("raíz: Unidad"), QStringLiteral("LC_ALL: C.UTF-8")})
                  .join(u'\n')
                  .toStdString());
}

// Starts the way the program does and prints every text of the print
// dialog, its options unfolded or not, and of its printer's properties that
// is still in English.
ZELTO_TEST_CHILD(showThePrintDialogsEnglish)
{
    ZeltoLocalization::install();
    QPrinter printer;
    QPrintDialog dialog(&printer);
    for (const QString& english : LanguageCheck::english(dialog, true))
        say(english);
    for (const char* properties : {"Advanced", "There are conflicts in some options. Please fix them."})
        if (QCoreApplication::translate("QPrintPropertiesWidget", properties) == QLatin1String(properties))
            say(QString::fromLatin1(properties));
    return 0;
}

TEST(ZeltoLocalizationTest, UnderACLocaleThePrintDialogsOptionsAreSpanish)
{
    EXPECT_EQ(saidUnderACLocale("showThePrintDialogsEnglish"), "");
}

TEST(ZeltoLocalizationTest, TheScreensDatesAreMexicanSpanishWithoutTheStartUp)
{
    // This process never set a default locale: the screens' own formatting
    // does not depend on it.
    const ZeltoDate december = ZeltoDate::fromDateTime(QDateTime(QDate(2025, 12, 3), QTime(12, 0), QTimeZone::utc()));
    EXPECT_TRUE(ZeltoOperationWidgets::dayMonthTime(december).contains(QStringLiteral("dic")))
        << ZeltoOperationWidgets::dayMonthTime(december).toStdString();
    EXPECT_EQ(ZeltoOperationWidgets::count(1, QStringLiteral("venta"), QStringLiteral("ventas")), QStringLiteral("1 venta"));
    EXPECT_EQ(ZeltoOperationWidgets::count(1'250, QStringLiteral("venta"), QStringLiteral("ventas")),
              QStringLiteral("1,250 ventas"));
}
