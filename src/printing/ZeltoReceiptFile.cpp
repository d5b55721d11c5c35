/*
 * Reads and writes a document's bytes and asks the user where to save them. save() gets a path
 * from the replaceable panel or, when none is set, from the system dialog, and hands it to
 * write(). File errors from reading and writing are turned by failure() into storage errors that
 * name the document's type.
 */
#include "printing/ZeltoReceiptFile.h"

#include <cerrno>

#include <QDir>
#include <QFileDialog>

#include "domain/ZeltoError.h"
#include "domain/ZeltoFileFailure.h"
#include "platform/ZeltoFiles.h"

namespace {

// Far above any receipt, report or invoice the program makes.
constexpr int64_t kMaxReadBytes = 64 * 1024 * 1024;

// One panel shared by the whole process, created on first use; empty means the system dialog.
ZeltoReceiptFile::SavePanel& currentPanel()
{
    static ZeltoReceiptFile::SavePanel panel;
    return panel;
}

// "PDF", "XML", "JSON".
QString kindOf(ZeltoReceiptFile::Type type)
{
    switch (type) {
    case ZeltoReceiptFile::Type::pdf:
        return QStringLiteral("PDF");
    case ZeltoReceiptFile::Type::xml:
        return QStringLiteral("XML");
    case ZeltoReceiptFile::Type::json:
        return QStringLiteral("JSON");
    }
    return {};
}

std::optional<QString> systemPanel(QWidget* parent, const QString& suggestedName, ZeltoReceiptFile::Type type)
{
    const QString kind = kindOf(type);
    // For a PDF the title is "Guardar PDF" and the filter "Documento PDF (*.pdf)".
    const QString path = QFileDialog::getSaveFileName(parent, QStringLiteral("Guardar ") + kind,
                                                      QDir::home().filePath(suggestedName),
                                                      QStringLiteral("Documento %1 (*.%2)").arg(kind, kind.toLower()));
    if (path.isEmpty())
        return std::nullopt;
    return path;
}

// "No se pudo leer el PDF: …", naming the document's type.
ZeltoError failure(const char* verb, ZeltoReceiptFile::Type type, const ZeltoFileError& error)
{
    return ZeltoError::storage(
        ZeltoFileFailure::sentence(QStringLiteral("No se pudo %1 el %2").arg(QString::fromLatin1(verb), kindOf(type)), error));
}

}  // namespace

ZeltoReceiptFile::SavePanel ZeltoReceiptFile::setSavePanel(SavePanel panel)
{
    // The former panel is handed back so that a caller can reinstate it later.
    return std::exchange(currentPanel(), std::move(panel));
}

ZeltoReceiptFile ZeltoReceiptFile::read(const QString& path, Type type)
{
    try {
        std::optional<QByteArray> bytes = ZeltoFiles::read(path, kMaxReadBytes);
        // An absent result becomes an ENOENT error, caught just below, so it gets the same kind of
        // message as other read failures.
        if (!bytes)
            throw ZeltoFileError(ENOENT, "read", path);
        return ZeltoReceiptFile{std::move(*bytes), type};
    } catch (const ZeltoFileError& error) {
        throw failure("leer", type, error);
    }
}

void ZeltoReceiptFile::write(const QString& path) const
{
    try {
        ZeltoFiles::replaceAtomically(path, data);
    } catch (const ZeltoFileError& error) {
        throw failure("guardar", type, error);
    }
}

bool ZeltoReceiptFile::save(QWidget* parent, const QString& suggestedName) const
{
    const SavePanel& panel = currentPanel();
    const std::optional<QString> path = panel ? panel(parent, suggestedName, type) : systemPanel(parent, suggestedName, type);
    // False means only that no path was chosen; a failed write leaves through an exception.
    if (!path)
        return false;
    write(*path);
    return true;
}
