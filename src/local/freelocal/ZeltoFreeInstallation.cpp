/*
 * Keeps one UUID in a small text file per folder. Reading goes through stored(), which tells three
 * cases apart: no file gives nothing, a UUID gives its trimmed text, and anything else throws.
 * identifier() creates the file in the first case and lets the throw through, kept() turns the
 * throw into a flag, and setAside() puts a usable file in place of a bad one.
 */
#include "local/freelocal/ZeltoFreeInstallation.h"

#include <QDir>
#include <QUuid>

#include "domain/ZeltoError.h"
#include "platform/ZeltoFiles.h"

namespace ZeltoFreeInstallation {

namespace {

QString identifierPath(const QString& folder)
{
    return QDir(folder).filePath(QLatin1String(kFileName));
}

QString fresh()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

std::optional<QString> stored(const QString& path)
{
    std::optional<QByteArray> bytes;
    try {
        bytes = ZeltoFiles::read(path, kFileLimit);
    } catch (const ZeltoFileError&) {
        // Empty bytes parse to a null UUID below, so a failed read ends in the same refusal as bad
        // content. Left as no value, it would pass for a missing file.
        bytes = QByteArray();
    }
    if (!bytes)
        return std::nullopt;
    const QString text = QString::fromUtf8(bytes->trimmed());
    if (QUuid::fromString(text).isNull())
        throw ZeltoError::storage(unreadableText());
    return text;
}

}  // namespace

QString unreadableText()
{
    return QStringLiteral("No se pudo leer el identificador de esta instalación de Zelto Ondravel, el archivo «%1» "
                          "junto al negocio local. Abre el negocio local en Zelto Ondravel: lo guardará aparte y "
                          "tomará de nuevo el identificador del negocio.")
        .arg(QLatin1String(kFileName));
}

QString identifier(const QString& folder)
{
    ZeltoFiles::ensureFolder(folder);
    const QString path = identifierPath(folder);
    if (const std::optional<QString> kept = stored(path))
        return *kept;
    const QString made = fresh();
    if (ZeltoFiles::createExclusively(path, made.toUtf8() + '\n'))
        return made;
    // Another program wrote it first: its identifier is the installation's.
    if (const std::optional<QString> kept = stored(path))
        return *kept;
    // Reached when the file existed at the moment of creation but was gone again at the second
    // read.
    throw ZeltoError::storage(unreadableText());
}

Found kept(const QString& folder)
{
    try {
        const std::optional<QString> identifier = stored(identifierPath(folder));
        return Found{identifier, false};
    } catch (const ZeltoError&) {
        return Found{std::nullopt, true};
    }
}

QString setAside(const QString& folder, const std::optional<QString>& recorded)
{
    const QString path = identifierPath(folder);
    // Comes first: if the move throws, the write below is not reached and the unreadable file is
    // not overwritten.
    const QString aside = ZeltoFiles::setAside(path, QLatin1String(kSetAsideMark));
    // White space around the recorded value rules it out, since stored() returns trimmed text that
    // would no longer equal it.
    const bool usable = recorded && !QUuid::fromString(*recorded).isNull() && *recorded == recorded->trimmed();
    // Written over whatever another program made in the moment the name was
    // free: the business is bound to the identifier it records.
    ZeltoFiles::replaceAtomically(path, (usable ? *recorded : fresh()).toUtf8() + '\n');
    return aside;
}

}  // namespace ZeltoFreeInstallation
