/*
 * Turns raw bytes or a JSON service reply into a PDF document, refusing what cannot be opened with
 * at least one page. fromResponse() decodes the reply and hands over to fromPDF(), which tests the
 * bytes before it fills in the contents. The file name goes through sanitizedFileName(), and
 * suggestedName() relies on the ending added there.
 */
#include "connected/sale/ZeltoConnectedDocument.h"

#include <QPdfDocument>
#include <QRegularExpression>
#include <QTextBoundaryFinder>

#include "connected/session/ZeltoConnectedError.h"
#include "domain/ZeltoError.h"
#include "platform/JsonValue.h"
#include "platform/ZeltoBase64.h"
#include "printing/ZeltoSystemPrint.h"

namespace {

const char* const kRefused = "Quembino no devolvió un PDF que Zelto pueda abrir.";

// The first `count` characters as a person counts them.
QString leadingCharacters(const QString& text, qsizetype count)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype seen = 0;
    // Steps over whole graphemes, so a letter with a combining accent or a composed emoji is not
    // cut in half. A text that ends before `count` is returned unchanged.
    while (seen < count && finder.toNextBoundary() != -1)
        ++seen;
    return seen < count ? text : text.left(finder.position());
}

QString trimmedOfSpacesAndDots(const QString& text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    const auto trimmable = [](QChar c) { return c.isSpace() || c == u'.'; };
    while (start < end && trimmable(text[start]))
        ++start;
    while (end > start && trimmable(text[end - 1]))
        --end;
    return text.mid(start, end - start);
}

}  // namespace

ZeltoConnectedDocument ZeltoConnectedDocument::fromPDF(const QByteArray& pdfData, const QString& fileName,
                                                       const QString& title)
{
    ZeltoConnectedDocument document;
    document.id = QUuid::createUuid();
    const auto refuse = [] { return ZeltoError::invalid(QString::fromUtf8(kRefused)); };
    // Size and header are tested first, so that plainly wrong input is refused without starting
    // the PDF parser.
    if (pdfData.isEmpty() || pdfData.size() > kMaxBytes || !pdfData.startsWith("%PDF-"))
        throw refuse();
    // Opens (not locked) with at least one page.
    const std::unique_ptr<QPdfDocument> opened = ZeltoSystemPrint::open(pdfData);
    if (!opened || opened->pageCount() < 1)
        throw refuse();
    document.data = pdfData;
    document.fileName = sanitizedFileName(fileName);
    document.title = title.isEmpty() ? QStringLiteral("Comprobante") : leadingCharacters(title, kMaxTitleCharacters);
    return document;
}

ZeltoConnectedDocument ZeltoConnectedDocument::fromResponse(const QByteArray& body)
{
    const JsonValue reply = parseJson(body);
    const JsonValue* base64 = reply.find("base64");
    const JsonValue* fileName = reply.find("fileName");
    if (!base64 || !fileName)
        throw JsonError("document reply incomplete");
    const JsonValue* title = reply.find("title");
    // A missing or null title gets the default here; an empty one gets the same default in
    // fromPDF().
    const QString proposedTitle =
        title && !title->isNull() ? title->toQString() : QStringLiteral("Comprobante");
    const QString proposedName = fileName->toQString();
    const std::optional<QByteArray> bytes = ZeltoBase64::strictDecoded(base64->toQString().toLatin1());
    if (!bytes)
        throw ZeltoConnectedError::invalidResponse();
    return fromPDF(*bytes, proposedName, proposedTitle);
}

QString ZeltoConnectedDocument::sanitizedFileName(const QString& proposed)
{
    static const QRegularExpression unsafe(QStringLiteral("[^\\p{L}\\p{N} ._\\-]+"),
                                           QRegularExpression::UseUnicodePropertiesOption);
    QString name = proposed;
    name.replace(unsafe, QStringLiteral("_"));
    name = trimmedOfSpacesAndDots(name);
    const qsizetype dot = name.lastIndexOf(u'.');
    // Trimming has already removed leading dots, so a dot found here has a name before it. Just
    // the last extension goes: "Pedido 12/A.pdf" becomes "Pedido 12_A.pdf", and "corte.enero.pdf"
    // keeps "corte.enero".
    if (dot > 0)
        name.truncate(dot);
    name = name.isEmpty() ? QStringLiteral("comprobante") : leadingCharacters(name, kMaxFileNameCharacters);
    return name + QStringLiteral(".pdf");
}

QString ZeltoConnectedDocument::suggestedName() const
{
    // Drops the four characters of ".pdf", so fileName must be at least that long, as
    // sanitizedFileName() ensures.
    return fileName.chopped(4);
}
