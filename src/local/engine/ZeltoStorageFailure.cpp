/*
 * Turns a failure of the local file into Spanish sentences. causeOf() maps the error to one of a
 * fixed set of causes, each a clause and an instruction, and the sentence builders fit the two
 * into a text chosen by the outcome. The constructor makes the change's sentence the error
 * message, while forSale() and forRestore() build theirs on demand from the kept outcome and
 * cause.
 */
#include "local/engine/ZeltoStorageFailure.h"

#include <cerrno>

#include <sqlite3.h>

#include "platform/ZeltoSqlite.h"

namespace {

// "el disco…" → "El disco…"
QString capitalized(const QString& text)
{
    return text.left(1).toUpper() + text.mid(1);
}

// knownCauses() fills these by position, so reordering the fields without the texts would give one
// failure the advice of another.
struct KnownCauses {
    ZeltoStorageFailure::Cause full, readOnly, busy, damaged, memory, tooBig, disk;
};

const KnownCauses& knownCauses()
{
    // Built on the first call and never changed, so the references handed out stay valid while the
    // program runs.
    static const KnownCauses known{
        {QStringLiteral("el disco no tiene espacio libre"), QStringLiteral("libera espacio en el disco")},
        {QStringLiteral("el disco no permite escribir"), QStringLiteral("revisa que el disco permita escribir")},
        {QStringLiteral("otro programa está usando el archivo"), QStringLiteral("cierra el otro programa")},
        {QStringLiteral("el archivo está dañado"), QStringLiteral("restaura un respaldo")},
        {QStringLiteral("el equipo no tiene memoria suficiente"), QStringLiteral("cierra otros programas")},
        {QStringLiteral("los datos superan lo que el archivo admite"),
         QStringLiteral("quita fotos o registros que ya no uses")},
        {QStringLiteral("el disco no pudo leer o escribir los datos"), QStringLiteral("revisa el disco")},
    };
    return known;
}

QString changeText(ZeltoStorageFailure::Outcome outcome, const ZeltoStorageFailure::Cause& cause)
{
    if (outcome == ZeltoStorageFailure::Outcome::notStored)
        return QStringLiteral("El cambio no se guardó: %1. %2 y vuelve a intentarlo.")
            .arg(cause.what, capitalized(cause.remedy));
    return QStringLiteral("Aún no se sabe si el cambio se guardó: %1. %2 y vuelve a intentarlo; Zelto revisará "
                          "primero lo guardado.")
        .arg(cause.what, capitalized(cause.remedy));
}

}  // namespace

ZeltoStorageFailure::Cause ZeltoStorageFailure::causeOf(const ZeltoSqliteError& error)
{
    const KnownCauses& known = knownCauses();
    // The low byte of an extended result code is its primary code: SQLITE_IOERR_READ, 266, gives
    // 10, which is SQLITE_IOERR.
    const int primary = error.code() & 0xFF;
    const int systemErrno = error.systemErrno();
    // The system's number counts beside SQLite's code, since a full disk or quota can surface as a
    // plain I/O error. Testing it first lets SQLITE_IOERR with ENOSPC give the full disk and not
    // the general disk cause at the end.
    if (primary == SQLITE_FULL || systemErrno == ENOSPC || systemErrno == EDQUOT)
        return known.full;
    if (primary == SQLITE_READONLY || systemErrno == EROFS)
        return known.readOnly;
    if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED)
        return known.busy;
    if (primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB)
        return known.damaged;
    if (primary == SQLITE_NOMEM)
        return known.memory;
    if (primary == SQLITE_TOOBIG)
        return known.tooBig;
    // The disk itself (SQLITE_IOERR, SQLITE_CANTOPEN), or what SQLite leaves
    // to the disk.
    return known.disk;
}

const std::vector<ZeltoStorageFailure::Cause>& ZeltoStorageFailure::causes()
{
    const KnownCauses& known = knownCauses();
    // A cause added to KnownCauses has to be listed here too, or saleSentences() would leave out
    // its sentences.
    static const std::vector<Cause> all{known.full,   known.readOnly, known.busy, known.damaged,
                                        known.memory, known.tooBig,   known.disk};
    return all;
}

QString ZeltoStorageFailure::readOrWrite(const QString& business, const Cause& cause)
{
    return QStringLiteral("No se pudo leer o guardar %1. %2.").arg(business, capitalized(cause.what));
}

// The base class is initialized before the members, so changeText() reads the cause before it is
// moved from.
ZeltoStorageFailure::ZeltoStorageFailure(Outcome outcome, Cause cause)
    : ZeltoError(Kind::storage, changeText(outcome, cause)), m_outcome(outcome), m_cause(std::move(cause))
{
}

QString ZeltoStorageFailure::forSale(const QString& folio) const
{
    const QString remedy = capitalized(m_cause.remedy);
    // The remedy follows a semicolon in this sentence and keeps its small letter; in the one for
    // an unknown outcome it opens a sentence and is capitalized.
    if (m_outcome == Outcome::notStored)
        return QStringLiteral("La venta %1 no quedó registrada: %2. No se registró ningún cobro; %3 y vuelve a pulsar "
                              "Registrar cobro.")
            .arg(folio, m_cause.what, m_cause.remedy);
    return QStringLiteral("Aún no se sabe si la venta %1 quedó registrada: %2. %3 y vuelve a pulsar Registrar cobro; "
                          "si ya quedó, Zelto mostrará su comprobante sin cobrarla otra vez.")
        .arg(folio, m_cause.what, remedy);
}

QStringList ZeltoStorageFailure::saleSentences(const QString& folio)
{
    // Goes through forSale() itself, so a reworded sentence is measured as it will be shown. Seven
    // causes with two outcomes give fourteen sentences.
    QStringList sentences;
    for (const Cause& cause : causes())
        for (const Outcome outcome : {Outcome::notStored, Outcome::unknown})
            sentences << ZeltoStorageFailure(outcome, cause).forSale(folio);
    return sentences;
}

QString ZeltoStorageFailure::forRestore() const
{
    const QString remedy = capitalized(m_cause.remedy);
    // Only this outcome may say that the business is as it was; the other sends the user to open
    // it and see.
    if (m_outcome == Outcome::notStored)
        return QStringLiteral("El respaldo no se restauró: %1. Tu negocio sigue como estaba; %2 y vuelve a "
                              "intentarlo.")
            .arg(m_cause.what, m_cause.remedy);
    return QStringLiteral("Aún no se sabe si el respaldo se restauró: %1. %2 y pulsa Abrir negocio local para ver "
                          "el negocio que quedó guardado.")
        .arg(m_cause.what, remedy);
}
