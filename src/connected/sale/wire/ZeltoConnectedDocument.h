#pragma once

#include <QByteArray>
#include <QString>
#include <QUuid>

#include <qcoro/qcorotask.h>

#include "connected/session/ZeltoCancelToken.h"

class ZeltoConnectedDocumentCheck;

// A PDF the service returned (an order's remission, a customer's statement)
// or the register made (a cash report), admitted only when it opens here,
// with a safe file name and a title.
struct ZeltoConnectedDocument {
    static constexpr qsizetype kLargestPDF = 24'000'000;
    static constexpr const char* kUnreadable = "Quembino no devolvió un PDF que Zelto pueda abrir.";

    // A PDF this program made. Throws ZeltoError kUnreadable unless the data
    // is 1 byte to 24 MB, begins with "%PDF-" and opens as an unlocked PDF
    // with at least one page, tried in this process.
    ZeltoConnectedDocument(QByteArray pdfData, const QString& fileName, const QString& title);

    // A PDF from outside the program, admitted as the constructor admits
    // one, except that `check` does the reading, where a crafted file cannot
    // hang the program. Throws ZeltoCancelled when `cancel` fires first.
    static QCoro::Task<ZeltoConnectedDocument> received(QByteArray pdfData, QString fileName, QString title,
                                                        ZeltoConnectedDocumentCheck& check,
                                                        ZeltoCancelToken cancel = {});

    // A new identity for every document, even of the same file.
    QUuid id;
    QByteArray data;
    // Cleaned, at most 120 characters before ".pdf".
    QString fileName;
    // At most 200 characters; "Comprobante" when none was given.
    QString title;

    // The file name without ".pdf": what the save dialog proposes.
    QString suggestedName() const { return fileName.chopped(4); }

private:
    // Data that has passed every check.
    struct Admitted {
        QByteArray data;
    };
    ZeltoConnectedDocument(Admitted pdf, const QString& fileName, const QString& title);
};
