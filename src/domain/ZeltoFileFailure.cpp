/*
 * Turns the errno of a failed file operation into Spanish text for the user. A single table maps
 * the number to a cause and a piece of advice, and both public functions build on it, differing
 * only in how they join the parts. A number outside the table still yields advice, without a
 * cause.
 */
#include "domain/ZeltoFileFailure.h"

#include <cerrno>

namespace ZeltoFileFailure {

namespace {

struct Wording {
    // Starts in lower case and has no final stop, because sentence() puts it after a colon and
    // adds the punctuation.
    QString cause;  // empty when the error says nothing a person can act on
    QString advice;
};

Wording wordingOf(const ZeltoFileError& error)
{
    switch (error.errorNumber()) {
    case ENOSPC:
    case EDQUOT:
        return {QStringLiteral("el disco está lleno"), QStringLiteral("Libera espacio y vuelve a intentarlo.")};
    case EACCES:
    case EPERM:
    case EROFS:
        return {QStringLiteral("Zelto no tiene permiso en esa ubicación"),
                QStringLiteral("Revisa la ubicación y los permisos.")};
    case EISDIR:
    case ENOTDIR:
    case ELOOP:
    case EINVAL:
        return {QStringLiteral("en su lugar hay una carpeta, un enlace u otro archivo"),
                QStringLiteral("Revisa la ubicación.")};
    case EFBIG:
        return {QStringLiteral("es más grande de lo que Zelto puede leer"), QStringLiteral("Revisa la ubicación.")};
    case ENOENT:
        return {QStringLiteral("no se encontró el archivo o su carpeta"), QStringLiteral("Revisa la ubicación.")};
    case EIO:
        return {QStringLiteral("el disco no respondió"), QStringLiteral("Revisa el disco y vuelve a intentarlo.")};
    default:
        return {QString(), QStringLiteral("Revisa la ubicación y los permisos.")};
    }
}

}  // namespace

QString sentence(const QString& failed, const ZeltoFileError& error)
{
    const Wording wording = wordingOf(error);
    // Without a cause the colon goes too: "No se pudo guardar el PDF. Revisa la ubicación y los
    // permisos."
    if (wording.cause.isEmpty())
        return failed + QStringLiteral(". ") + wording.advice;
    return failed + QStringLiteral(": ") + wording.cause + QStringLiteral(". ") + wording.advice;
}

QString reason(const ZeltoFileError& error)
{
    const Wording wording = wordingOf(error);
    if (wording.cause.isEmpty())
        return wording.advice;
    // The cause opens the text here, so its first letter is raised; at(0) relies on the empty case
    // having returned above.
    return wording.cause.at(0).toUpper() + wording.cause.mid(1) + QStringLiteral(". ") + wording.advice;
}

}  // namespace ZeltoFileFailure
