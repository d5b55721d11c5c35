#pragma once

#include <QByteArray>
#include <QString>
#include <QUuid>

// A finished PDF document of the connected register (an order's receipt, a
// statement, a quote, a cash-close report), admitted only when it is a PDF
// this computer can open, with a safe file name and a title. Every instance
// has an identity of its own, so that showing it opens a new sheet.
struct ZeltoConnectedDocument {
    static constexpr qsizetype kMaxBytes = 24'000'000;
    static constexpr qsizetype kMaxFileNameCharacters = 120;
    static constexpr qsizetype kMaxTitleCharacters = 200;

    QUuid id;
    QByteArray data;
    // Always ending in ".pdf".
    QString fileName;
    QString title;

    // Throws ZeltoError::invalid ("Quembino no devolvió un PDF que Zelto
    // pueda abrir.") for bytes that are empty, over 24,000,000, without the
    // "%PDF-" header, unreadable, without pages or locked.
    static ZeltoConnectedDocument fromPDF(const QByteArray& pdfData, const QString& fileName, const QString& title);
    // The service's document reply {"base64", "fileName", "title"}: a body
    // that does not decode throws JsonError, Base64 that is not strict
    // throws ZeltoConnectedError::invalidResponse, then as fromPDF().
    static ZeltoConnectedDocument fromResponse(const QByteArray& body);

    // Runs of characters other than letters, digits, space, ".", "_" and "-"
    // become "_"; ends trimmed of spaces and dots; the extension goes; at
    // most 120 characters, "comprobante" when nothing is left; then ".pdf".
    static QString sanitizedFileName(const QString& proposed);

    // The file name without ".pdf": what the save dialog proposes.
    QString suggestedName() const;
};
