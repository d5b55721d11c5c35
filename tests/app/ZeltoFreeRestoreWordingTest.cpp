/*
 * Checks the Spanish sentences the owner reads around a restore: why a file failed, what a copy is
 * called, what a restore will replace and how many copies were set aside. Each test builds its
 * input by hand, hands it to a function of ZeltoFreeRestoreWording and compares the whole text, so
 * the tests themselves touch no file and open no window. The comparison is exact, so a change of
 * wording has to be made here too.
 */
#include <cerrno>

#include <QRegularExpression>

#include <gtest/gtest.h>

#include "app/ZeltoFreeRestoreWording.h"
#include "domain/ZeltoError.h"
#include "platform/ZeltoFiles.h"

namespace {

// A file that cannot be used is told by what the owner can look at, never
// by the system's name for the error.
TEST(ZeltoFreeRestoreWording, AFileThatCannotBeUsedIsToldWithoutTheSystemsNameForIt)
{
    const QString full = QStringLiteral("No se pudo guardar el archivo: el disco está lleno. Libera espacio y vuelve a "
                                        "intentarlo.");
    const QString denied = QStringLiteral("No se pudo usar el archivo: Zelto no tiene permiso en esa ubicación. Revisa "
                                          "la ubicación y los permisos.");
    const QString other = QStringLiteral("No se pudo usar el archivo: en su lugar hay una carpeta, un enlace u otro "
                                         "archivo. Revisa la ubicación.");
    const QString large = QStringLiteral("No se pudo usar el archivo: es más grande de lo que Zelto puede leer. Revisa "
                                         "la ubicación.");
    const QString silent = QStringLiteral("No se pudo usar el archivo: el disco no respondió. Revisa el disco y vuelve a "
                                          "intentarlo.");
    const QString general = QStringLiteral("No se pudo usar el archivo. Revisa la ubicación y los permisos.");
    struct Case {
        int error;
        QString text;
    };
    // Error numbers that call for the same step from the owner share one sentence: ENOSPC and
    // EDQUOT both read as a full disk. 9'999 has no sentence of its own and falls through to the
    // general one.
    const Case cases[] = {
        {ENOSPC, full},  {EDQUOT, full},  {EACCES, denied}, {EPERM, denied}, {EROFS, denied},  {EISDIR, other},
        {ENOTDIR, other}, {ELOOP, other}, {EINVAL, other},  {EFBIG, large},  {EIO, silent},  {9'999, general},
    };
    // Matches a whole word made of a capital E and at least two more capitals, so EIO and ENOSPC
    // are caught, while El or Espacio, with small letters after the E, are not.
    const QRegularExpression errorName(QStringLiteral("\\bE[A-Z]{2,}\\b|errno"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        // The error is wrapped without being thrown. It also carries an operation and a path, and
        // the exact comparison below shows that neither reaches the sentence.
        const QString text = ZeltoFreeRestoreWording::failureText(
            std::make_exception_ptr(ZeltoFileError(c.error, "rename", QStringLiteral("/datos/issued-folios"))));
        EXPECT_EQ(text, c.text);
        EXPECT_FALSE(errorName.match(text).hasMatch()) << text.toStdString();
    }
    // The program's own failures keep their sentence.
    EXPECT_EQ(ZeltoFreeRestoreWording::failureText(
                  std::make_exception_ptr(ZeltoError::storage(QStringLiteral("No quedan números de orden disponibles.")))),
              QStringLiteral("No quedan números de orden disponibles."));
}

// A date that is no calendar date is said to be unknown: in a copy's name,
// and in the confirmation of a restore of a file that carries one.
TEST(ZeltoFreeRestoreWording, ADateThatIsNoCalendarDateIsSaidToBeUnknown)
{
    ZeltoFreeBackupCopies::Copy copy;
    copy.madeAt = std::nullopt;
    EXPECT_EQ(ZeltoFreeRestoreWording::copyName(copy), QStringLiteral("Antes de restaurar · fecha desconocida"));

    const QString counts = QStringLiteral("El archivo contiene 2 productos con existencias y 5 ventas. Zelto guardará "
                                          "una copia del negocio actual antes de reemplazarlo.");
    const QString unknown = QStringLiteral(" La fecha en que se hizo el respaldo no es una fecha válida (fecha "
                                           "desconocida): revisa que sea el que quieres restaurar.");
    struct Case {
        const char* name;
        std::optional<ZeltoDate> createdAt;
        QString text;
    };
    // A missing date and an impossible one differ here: with none the sentence has only the
    // counts, while a date outside the calendar adds the warning. 1e300 is far above the largest
    // 64-bit integer, about 9.2e18, so no such count of milliseconds can hold it.
    const Case cases[] = {
        {"a date", ZeltoDate{788918400.0}, counts},
        {"none (a Windows file)", std::nullopt, counts},
        {"past any count of milliseconds", ZeltoDate{1e300}, counts + unknown},
        {"after year 9999", ZeltoDate{252423993600.0}, counts + unknown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZeltoFreeRestoreWording::Confirmation confirmation;
        confirmation.summary = ZeltoFreeBackup::Summary{c.createdAt, 2, 5, false};
        EXPECT_EQ(ZeltoFreeRestoreWording::confirmationText(confirmation), c.text);
    }
}

// The copies a start set aside are told in one sentence, by the mark their
// names were given.
TEST(ZeltoFreeRestoreWording, CopiesSetAsideAreToldInOneSentence)
{
    EXPECT_EQ(ZeltoFreeRestoreWording::copiesSetAsideText(1),
              QStringLiteral("Zelto no pudo leer una copia de la carpeta de copias y la guardó aparte en la misma "
                             "carpeta, con «.ilegible-» en su nombre. Ya no aparece entre las copias de este equipo."));
    // The plural changes more than the number: «las guardó» and «aparecen» replace «la guardó» and
    // «aparece», so both forms are spelled out whole.
    EXPECT_EQ(ZeltoFreeRestoreWording::copiesSetAsideText(3),
              QStringLiteral("Zelto no pudo leer 3 copias de la carpeta de copias y las guardó aparte en la misma "
                             "carpeta, con «.ilegible-» en su nombre. Ya no aparecen entre las copias de este equipo."));
}

}  // namespace
