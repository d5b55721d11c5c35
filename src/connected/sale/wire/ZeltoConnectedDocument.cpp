#include "connected/sale/wire/ZeltoConnectedDocument.h"

#include <QBuffer>
#include <QPdfDocument>
#include <QRegularExpression>

#include "domain/ZeltoError.h"
#include "platform/ZeltoText.h"

namespace {

bool opens(const QByteArray& data)
{
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QPdfDocument pdf;
    pdf.load(&buffer);
    // A locked document stays in its error state (IncorrectPassword) until a
    // password is given; the register never has one.
    return pdf.status() == QPdfDocument::Status::Ready && pdf.error() == QPdfDocument::Error::None
        && pdf.pageCount() > 0;
}

QString cleanFileName(const QString& proposed)
{
    // Judged by whole characters (\X), so a letter keeps its accents: a
    // run of characters that do not begin with a letter, a digit, a space,
    // ".", "_" or "-" becomes one "_".
    static const QRegularExpression character(QStringLiteral("\\X"));
    static const QRegularExpression safe(QStringLiteral("\\A[\\p{L}\\p{N} ._\\-]"));
    QString name;
    bool replacing = false;
    for (auto characters = character.globalMatch(proposed); characters.hasNext();) {
        const QString one = characters.next().captured();
        if (safe.match(one).hasMatch()) {
            name += one;
            replacing = false;
        } else if (!replacing) {
            name += QLatin1Char('_');
            replacing = true;
        }
    }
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
    return ZeltoText::leadingCharacters(name, 120) + QStringLiteral(".pdf");
}

}  // namespace

ZeltoConnectedDocument::ZeltoConnectedDocument(QByteArray pdfData, const QString& proposedName, const QString& proposedTitle)
    : id(QUuid::createUuid())
{
    if (pdfData.isEmpty() || pdfData.size() > kLargestPDF || !pdfData.startsWith("%PDF-") || !opens(pdfData))
        throw ZeltoError::invalid(QStringLiteral("Quembino no devolvió un PDF que Zelto pueda abrir."));
    data = std::move(pdfData);
    fileName = cleanFileName(proposedName);
    title = proposedTitle.isEmpty() ? QStringLiteral("Comprobante") : ZeltoText::leadingCharacters(proposedTitle, 200);
}
