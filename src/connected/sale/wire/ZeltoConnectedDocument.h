#pragma once

#include <QByteArray>
#include <QString>
#include <QUuid>

// A PDF the service returned (an order's remission, a customer's statement),
// admitted only when it opens here, with a safe file name and a title.
struct ZeltoConnectedDocument {
    static constexpr qsizetype kLargestPDF = 24'000'000;

    // Throws ZeltoError "Quembino no devolvió un PDF que Zelto pueda abrir."
    // unless the data is 1 byte to 24 MB, begins with "%PDF-" and opens as an
    // unlocked PDF with at least one page.
    ZeltoConnectedDocument(QByteArray pdfData, const QString& fileName, const QString& title);

    // A new identity for every document, even of the same file.
    QUuid id;
    QByteArray data;
    // Cleaned, at most 120 characters before ".pdf".
    QString fileName;
    // At most 200 characters; "Comprobante" when none was given.
    QString title;

    // The file name without ".pdf": what the save dialog proposes.
    QString suggestedName() const { return fileName.chopped(4); }
};
