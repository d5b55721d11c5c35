/*
 * Turns the facts of a restore into the Spanish text its owner reads: the question before it, the
 * names of the copies, the notices after an interrupted restore or a file set aside, and the
 * message of a failure. The functions keep no state and return plain strings. Copy names come from
 * one function, so a copy mentioned in a sentence reads the same as when it is named by itself.
 */
#include "app/ZeltoFreeRestoreWording.h"

#include <cerrno>

#include <QDateTime>
#include <QFileInfo>
#include <QLocale>

#include "domain/ZeltoDescribedError.h"
#include "domain/ZeltoError.h"
#include "domain/ZeltoFileFailure.h"
#include "domain/ZeltoMoney.h"
#include "platform/ZeltoFiles.h"
#include "ui/ZeltoOperationWidgets.h"

namespace ZeltoFreeRestoreWording {

namespace {

using ZeltoOperationWidgets::count;

QString quoted(const QString& name)
{
    return QStringLiteral("«") + name + QStringLiteral("»");
}

// "16 dic 2026, 10:42:07 a.m.": to the second, so that two restores made
// in the same minute leave copies of different names.
QString madeAtText(ZeltoDate date)
{
    const QLocale& locale = ZeltoOperationWidgets::displayLocale();
    // Date and time are both taken from this local value, so near midnight the day shown agrees
    // with the hour shown.
    const QDateTime local = date.toDateTime().toTimeZone(ZeltoTimeZone::local());
    // The locale's own short pattern picks the clock: "h:mm a" holds an "a" and gives a
    // twelve-hour time with its day half, "HH:mm" does not and gives 22:42:07.
    const bool twelveHour = locale.timeFormat(QLocale::ShortFormat).contains(u'a', Qt::CaseInsensitive);
    return locale.toString(local, QStringLiteral("d MMM yyyy")) + QStringLiteral(", ")
           + locale.toString(local.time(), twelveHour ? QStringLiteral("h:mm:ss ap") : QStringLiteral("HH:mm:ss"));
}

// What the owner is told of a file that could not be used.
QString fileFailure(const ZeltoFileError& error)
{
    // A full disk and an exhausted quota can only stop a write, so these two speak of saving;
    // other errors may come from reading as well and get the neutral opening.
    const bool full = error.errorNumber() == ENOSPC || error.errorNumber() == EDQUOT;
    return ZeltoFileFailure::sentence(full ? QStringLiteral("No se pudo guardar el archivo")
                                           : QStringLiteral("No se pudo usar el archivo"),
                                      error);
}

}  // namespace

// Any kind other than `beforeRestore` is named as a Windows original, so a new kind needs its own
// branch here.
QString copyName(const ZeltoFreeBackupCopies::Copy& copy)
{
    const QString kind = copy.kind == ZeltoFreeBackupCopies::Copy::Kind::beforeRestore
                             ? QStringLiteral("Antes de restaurar")
                             : QStringLiteral("Original de Windows");
    return kind + QStringLiteral(" · ") + (copy.madeAt ? madeAtText(*copy.madeAt) : QStringLiteral("fecha desconocida"));
}

// Starts from the counts and appends a sentence for each condition that holds. Each added sentence
// begins with its own space, so any of them can be missing without disturbing the rest.
QString confirmationText(const Confirmation& confirmation)
{
    const ZeltoFreeBackup::Summary& summary = confirmation.summary;
    QString text = QStringLiteral("El archivo contiene %1 productos con existencias y %2 ventas. Zelto guardará una "
                                  "copia del negocio actual antes de reemplazarlo.")
                       .arg(QString::number(summary.productCount), QString::number(summary.saleCount));
    if (summary.comesFromWindows)
        text += QStringLiteral(" Zelto también guardará el archivo original de Windows, con su bitácora y "
                               "configuración de impresión.");
    // A backup without a date adds nothing; the warning is for a date that is present but is not a
    // calendar date.
    if (summary.createdAt && !summary.createdAt->isCalendarDate())
        text += QStringLiteral(" La fecha en que se hizo el respaldo no es una fecha válida (fecha desconocida): "
                               "revisa que sea el que quieres restaurar.");
    const ZeltoFreeDepartures::Departures& leaving = confirmation.departures;
    if (leaving.any()) {
        QString sales = count(leaving.sales, QStringLiteral("venta"), QStringLiteral("ventas"));
        // The amounts are told only when some sale leaves; with movements or shifts alone, the
        // sales part is just its count.
        if (leaving.sales > 0)
            sales += QStringLiteral(" por %1 (%2 en efectivo)")
                         .arg(ZeltoMoney::formatted(leaving.salesTotalCents),
                              ZeltoMoney::formatted(leaving.salesCashCents));
        // Built only to be named: `copyName()` reads the kind and the time, so the first field
        // stays empty. The name matches the copy later made only if that copy carries this same
        // `copyMadeAt`.
        const ZeltoFreeBackupCopies::Copy copy{QString(), ZeltoFreeBackupCopies::Copy::Kind::beforeRestore,
                                               confirmation.copyMadeAt};
        text += QStringLiteral(" Saldrán de la caja %1, %2 y %3 que no están en el respaldo; quedarán en la copia %4, "
                               "que puedes restaurar desde las copias de este equipo.")
                    .arg(sales,
                         count(leaving.cashMovements, QStringLiteral("movimiento de efectivo"),
                               QStringLiteral("movimientos de efectivo")),
                         count(leaving.closedShifts, QStringLiteral("turno cerrado"), QStringLiteral("turnos cerrados")),
                         quoted(copyName(copy)));
    } else if (confirmation.replacesBusiness) {
        // Reached when nothing leaves. Without a stored business there is no register to reassure
        // the owner about, so nothing is said.
        text += QStringLiteral(" Ninguna venta, movimiento de efectivo ni turno cerrado sale de la caja: todos están "
                               "en el respaldo.");
    }
    // Both names go in through one `arg()` call, which replaces the markers in a single pass; with
    // chained calls, a "%2" inside the first name would be taken for the second marker.
    if (summary.comesFromWindows && confirmation.fileReceiptName
        && twoReceiptNames(*confirmation.fileReceiptName, confirmation.businessName))
        text += QStringLiteral(" Sus tickets llevan el nombre %1 y este negocio se llama %2: al terminar, elige cuál "
                               "conservar.")
                    .arg(quoted(*confirmation.fileReceiptName), quoted(confirmation.businessName));
    // With a floor of 120 the sentence says that new folios continue after 120, so the next one
    // would be 121.
    if (confirmation.folioFloor)
        text += QStringLiteral(" Los folios nuevos seguirán después del %1, el más alto ya emitido en este equipo.")
                    .arg(QString::number(*confirmation.folioFloor));
    return text;
}

// The comparison is exact, so "Tienda" and "tienda" are two names; an empty name on either side
// leaves nothing to choose between.
bool twoReceiptNames(const QString& fileReceiptName, const QString& businessName)
{
    return !fileReceiptName.isEmpty() && !businessName.isEmpty() && fileReceiptName != businessName;
}

QString interruptedText(ZeltoFreeRestoreJournal::Outcome outcome,
                        const std::optional<ZeltoFreeBackupCopies::Copy>& copy)
{
    const QString opening = QStringLiteral("Zelto se cerró mientras restauraba un respaldo.");
    switch (outcome) {
    case ZeltoFreeRestoreJournal::Outcome::applied:
        // A copy that is no longer there drops only its mention; the restore is still told as
        // completed.
        if (copy)
            return opening
                   + QStringLiteral(" La restauración se completó: la caja tiene el negocio del respaldo y el anterior "
                                    "quedó en la copia %1.")
                         .arg(quoted(copyName(*copy)));
        return opening + QStringLiteral(" La restauración se completó: la caja tiene el negocio del respaldo.");
    case ZeltoFreeRestoreJournal::Outcome::notApplied:
        return opening + QStringLiteral(" La restauración no se aplicó: el negocio sigue como estaba.");
    // Leaves the switch for the cautious ending below, which also covers a value outside the
    // enumerators. Having no `default` lets compilers warn when an outcome is added and not
    // handled.
    case ZeltoFreeRestoreJournal::Outcome::unknown:
        break;
    }
    return opening + QStringLiteral(" No se pudo comprobar si la restauración se aplicó; abre el negocio local para "
                                    "revisarlo.");
}

QString setAsideText(SideFile file, const QString& path)
{
    // Only the file's name is shown, without its folders.
    const QString name = quoted(QFileInfo(path).fileName());
    switch (file) {
    case SideFile::issuedFolios:
        return QStringLiteral("Zelto no pudo leer su registro de folios emitidos y lo guardó aparte como %1. Los "
                              "folios nuevos siguen la numeración del negocio.")
            .arg(name);
    case SideFile::restoreNote:
        return QStringLiteral("Zelto no pudo leer la nota de una restauración y la guardó aparte como %1. El "
                              "negocio se abrió como estaba guardado.")
            .arg(name);
    // Both cases open with the same sentence and part afterwards, according to whether the
    // identifier came back from the business or is new. The name is filled in before the second
    // sentence is joined.
    case SideFile::installation:
    case SideFile::newInstallation:
        return QStringLiteral("Zelto no pudo leer el identificador de esta instalación y lo guardó aparte como %1. ")
                   .arg(name)
               + (file == SideFile::installation
                      ? QStringLiteral("Tomó de nuevo el del negocio, así que la caja y su migración siguen como "
                                       "estaban.")
                      : QStringLiteral("Como no había negocio guardado, esta instalación tiene un identificador "
                                       "nuevo."));
    case SideFile::backupsFolder:
        break;
    }
    return QStringLiteral("La carpeta de copias de este equipo no era una carpeta que Zelto pudiera usar y quedó "
                          "aparte como %1. Las copias nuevas se guardarán en una carpeta nueva.")
        .arg(name);
}

// Expects at least one file, since zero would take the plural sentence. Inside this function
// `count` is the number, which hides the helper of the same name used above.
QString copiesSetAsideText(size_t count)
{
    const QString mark = quoted(QLatin1String(ZeltoFreeBackupCopies::kSetAsideMark));
    if (count == 1)
        return QStringLiteral("Zelto no pudo leer una copia de la carpeta de copias y la guardó aparte en la misma "
                              "carpeta, con %1 en su nombre. Ya no aparece entre las copias de este equipo.")
            .arg(mark);
    return QStringLiteral("Zelto no pudo leer %1 copias de la carpeta de copias y las guardó aparte en la misma "
                          "carpeta, con %2 en su nombre. Ya no aparecen entre las copias de este equipo.")
        .arg(QString::number(count), mark);
}

// Rethrows the stored exception to find its type again, and the first handler that fits decides
// the text. The specific types stay ahead of `std::exception`, which would otherwise catch any of
// them derived from it. The pointer must hold an exception, because rethrowing a null one is
// undefined.
QString failureText(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const ZeltoError& error) {
        return error.description();
    } catch (const ZeltoFreeBackup::Error& error) {
        return error.description();
    } catch (const ZeltoFileError& error) {
        return fileFailure(error);
    } catch (const std::exception& error) {
        return ZeltoDescribedError::shown(error);
    } catch (...) {
        // Nothing can be asked of an exception of unknown type, so the pointer itself is passed
        // on.
        return ZeltoDescribedError::shown(failure);
    }
}

}  // namespace ZeltoFreeRestoreWording
