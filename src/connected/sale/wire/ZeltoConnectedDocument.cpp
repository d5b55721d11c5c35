#include "connected/sale/wire/ZeltoConnectedDocument.h"

#include <QBuffer>
#include <QPdfDocument>
#include <QRegularExpression>
#include <QTextBoundaryFinder>

#include "domain/ZeltoError.h"

namespace {

bool opens(const QByteArray& data)
{
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QPdfDocument pdf;
    pdf.load(&buffer);
    // A locked document stays in its error state until a password is given.
    return pdf.status() == QPdfDocument::Status::Ready && pdf.error() == QPdfDocument::Error::None
        && pdf.pageCount() > 0;
}

// The first `count` user-perceived characters.
QString leadingCharacters(const QString& text, int count)
{
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    int seen = 0;
    while (seen < count && graphemes.toNextBoundary() >= 0)
        ++seen;
    return seen < count || graphemes.position() < 0 ? text : text.left(graphemes.position());
}

QString cleanFileName(const QString& proposed)
{
    static const QRegularExpression unsafe(QStringLiteral("[^\\p{L}\\p{N} ._\\-]+"));
    QString name = proposed;
    name.replace(unsafe, QStringLiteral("_"));
    qsizetype start = 0;
    qsizetype end = name.size();
    while (start < end && (name.at(start).isSpace() || name.at(start) == QLatin1Char('.')))
        ++start;
    while (end > start && (name.at(end - 1).isSpace() || name.at(end - 1) == QLatin1Char('.')))
        --end;
    name = name.mid(start, end - start);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot > 0)
        name.truncate(dot);
    if (name.isEmpty())
        name = QStringLiteral("comprobante");
    return leadingCharacters(name, 120) + QStringLiteral(".pdf");
}

}  // namespace

ZeltoConnectedDocument::ZeltoConnectedDocument(QByteArray pdfData, const QString& proposedName, const QString& proposedTitle)
    : id(QUuid::createUuid())
{
    if (pdfData.isEmpty() || pdfData.size() > kLargestPDF || !pdfData.startsWith("%PDF-") || !opens(pdfData))
        throw ZeltoError::invalid(QStringLiteral("Quembino no devolvió un PDF que Zelto pueda abrir."));
    data = std::move(pdfData);
    fileName = cleanFileName(proposedName);
    title = proposedTitle.isEmpty() ? QStringLiteral("Comprobante") : leadingCharacters(proposedTitle, 200);
}
