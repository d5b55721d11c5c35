#include "printing/ZeltoReceiptFile.h"

#include <cerrno>

#include <QDir>
#include <QFileDialog>

#include "domain/ZeltoError.h"
#include "platform/ZeltoFiles.h"

namespace {

// Far above any receipt, report or invoice the program makes.
constexpr int64_t kMaxReadBytes = 64 * 1024 * 1024;

ZeltoReceiptFile::SavePanel& currentPanel()
{
    static ZeltoReceiptFile::SavePanel panel;
    return panel;
}

std::optional<QString> systemPanel(QWidget* parent, const QString& suggestedName)
{
    const QString path = QFileDialog::getSaveFileName(parent, QStringLiteral("Guardar PDF"),
                                                      QDir::home().filePath(suggestedName),
                                                      QStringLiteral("Documento PDF (*.pdf)"));
    if (path.isEmpty())
        return std::nullopt;
    return path;
}

ZeltoError failure(const char* sentence, const ZeltoFileError& error)
{
    return ZeltoError::storage(QString::fromUtf8(sentence).arg(QString::fromStdString(error.errnoName())));
}

}  // namespace

ZeltoReceiptFile::SavePanel ZeltoReceiptFile::setSavePanel(SavePanel panel)
{
    return std::exchange(currentPanel(), std::move(panel));
}

ZeltoReceiptFile ZeltoReceiptFile::read(const QString& path)
{
    try {
        std::optional<QByteArray> bytes = ZeltoFiles::read(path, kMaxReadBytes);
        if (!bytes)
            throw ZeltoFileError(ENOENT, "read", path);
        return ZeltoReceiptFile{std::move(*bytes)};
    } catch (const ZeltoFileError& error) {
        throw failure("No se pudo leer el PDF (%1).", error);
    }
}

void ZeltoReceiptFile::write(const QString& path) const
{
    try {
        ZeltoFiles::replaceAtomically(path, data);
    } catch (const ZeltoFileError& error) {
        throw failure("No se pudo guardar el PDF (%1).", error);
    }
}

bool ZeltoReceiptFile::save(QWidget* parent, const QString& suggestedName) const
{
    const SavePanel& panel = currentPanel();
    const std::optional<QString> path = panel ? panel(parent, suggestedName) : systemPanel(parent, suggestedName);
    if (!path)
        return false;
    write(*path);
    return true;
}
