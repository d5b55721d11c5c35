/*
 * Fills the two callbacks with Qt's modal file dialogs, so that screens call a chooser without
 * knowing which dialog answers. The lambdas capture nothing, so copies of the chooser work
 * independently.
 */
#include "ui/ZeltoFileChooser.h"

#include <QDir>
#include <QFileDialog>

#include "ui/ZeltoOperationWidgets.h"

ZeltoFileChooser ZeltoFileChooser::system()
{
    ZeltoFileChooser chooser;
    chooser.exportPath = [](QWidget* parent, const QString& suggestedName) -> std::optional<QString> {
        const QString path = QFileDialog::getSaveFileName(
            parent, QStringLiteral("Exportar CSV"),
            QDir(ZeltoOperationWidgets::documentsFolder()).filePath(suggestedName), QStringLiteral("CSV (*.csv)"));
        // QFileDialog returns an empty string on cancel, which becomes no path here so callers
        // need a single check.
        if (path.isEmpty())
            return std::nullopt;
        return path;
    };
    chooser.importPath = [](QWidget* parent, const QString& title,
                            const QString& filter) -> std::optional<QString> {
        const QString path =
            QFileDialog::getOpenFileName(parent, title, ZeltoOperationWidgets::documentsFolder(), filter);
        if (path.isEmpty())
            return std::nullopt;
        return path;
    };
    return chooser;
}
