/*
 * Asks the cashier for one existing file through a modal file dialog whose filters come from the
 * proof types the system's MIME database knows.
 */
#include "connected/sale/checkout/ZeltoConnectedProofChooser.h"

#include <QFileDialog>
#include <QMimeDatabase>

#include "ui/ZeltoOperationWidgets.h"

QStringList ZeltoConnectedProofDialog::attachmentTypes()
{
    // Worked out on the first call and kept, as a function's static is initialised once.
    static const QStringList types = [] {
        const QMimeDatabase database;
        QStringList known;
        for (const char* name : {"application/pdf", "image/jpeg", "image/png", "image/gif", "image/webp", "image/avif"}) {
            if (database.mimeTypeForName(QString::fromLatin1(name)).isValid())
                known.append(QString::fromLatin1(name));
        }
        return known;
    }();
    return types;
}

std::optional<QString> ZeltoConnectedProofDialog::choose(QWidget* parent)
{
    QFileDialog dialog(parent, QStringLiteral("Adjuntar comprobante"), ZeltoOperationWidgets::documentsFolder());
    dialog.setObjectName(QStringLiteral("zelto-connected-sale-proof-chooser"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setMimeTypeFilters(attachmentTypes());
    // One filter for all six, so no type has to be picked first.
    QStringList patterns;
    const QMimeDatabase database;
    for (const QString& type : attachmentTypes())
        patterns += database.mimeTypeForName(type).globPatterns();
    // Setting name filters replaces the list, so the ones setMimeTypeFilters() made for each type
    // are read back and put after the joint one. The dialog opens on the first filter.
    dialog.setNameFilters(QStringList{QStringLiteral("Comprobantes (%1)").arg(patterns.join(QLatin1Char(' ')))}
                          + dialog.nameFilters());
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst();
}
