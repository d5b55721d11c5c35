/*
 * Turns a download reply into a named file, refusing it at the first mismatch. The provider, the
 * MIME type and any invoice row are compared with what was asked before the Base64 text is
 * decoded, and then the first bytes must fit the format. The file name comes from the summary the
 * caller passed in, not from the row in the reply.
 */
#include "connected/invoicing/ZeltoConnectedInvoiceFile.h"

#include <QList>
#include <QStringDecoder>

#include "connected/invoicing/ZeltoConnectedInvoiceWire.h"
#include "platform/ZeltoBase64.h"

using namespace ZeltoConnectedInvoiceWire;

namespace {

// "Factura-" and the folio (else number, else id), its first 80
// characters, everything but letters, digits, "-" and "_" made "-".
QString savedName(const ZeltoConnectedInvoiceSummary& invoice, const QString& id, ZeltoConnectedInvoiceFormat format)
{
    const QString source = invoice.folio ? *invoice.folio : invoice.number ? *invoice.number : id;
    // Cutting whole code points keeps the limit from splitting a surrogate pair. A folio "A/12"
    // saved as PDF gives "Factura-A-12.pdf".
    QList<uint> characters = source.toUcs4();
    if (characters.size() > 80)
        characters.resize(80);
    QString name = QStringLiteral("Factura-");
    for (const uint c : characters) {
        const char32_t character = char32_t(c);
        if (QChar::isLetterOrNumber(character) || character == U'-' || character == U'_')
            name += QString::fromUcs4(&character, 1);
        else
            name += u'-';
    }
    return name + u'.' + ZeltoConnectedInvoiceFormats::rawValue(format);
}

bool looksLikeXML(const QByteArray& bytes)
{
    // Bytes that are not valid UTF-8 are refused here, before the first character is looked at.
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return false;
    qsizetype start = 0;
    // Leading blanks and byte order marks are skipped, and text made only of them fails the length
    // test below.
    while (start < text.size() && (text.at(start).isSpace() || text.at(start) == QChar(0xFEFF)))
        ++start;
    return start < text.size() && text.at(start) == u'<';
}

}  // namespace

ZeltoConnectedInvoiceFile ZeltoConnectedInvoiceFile::fromResponse(const QByteArray& body,
                                                                  const ZeltoConnectedInvoiceSummary& invoice,
                                                                  const QString& id, ZeltoConnectedInvoiceProvider provider,
                                                                  ZeltoConnectedInvoiceFormat format)
{
    const JsonValue reply = parsed(body);
    const JsonValue& data = object(required(reply, "data"));
    const ZeltoConnectedInvoiceProvider answered = requiredProvider(data, "provider");
    const QString mimeType = requiredText(data, "mimeType");
    const auto pdf = optionalText(data, "pdfBase64");
    const auto xml = optionalText(data, "xmlBase64");
    std::optional<ZeltoConnectedInvoiceSummary> row;
    // The row is optional and null counts as absent, but a row that is present must match the
    // asked id.
    if (const JsonValue* named = data.find("invoice"); named && !named->isNull())
        row = ZeltoConnectedInvoiceSummary::fromJson(*named);

    // json has to be turned away here, because the choice below takes the XML text for everything
    // that is not pdf.
    if (format == ZeltoConnectedInvoiceFormat::json || answered != provider
        || mimeType != ZeltoConnectedInvoiceFormats::mimeType(format) || (row && !row->matchesDocument(id)))
        refuse();
    const auto& text = format == ZeltoConnectedInvoiceFormat::pdf ? pdf : xml;
    if (!text)
        refuse();
    const QByteArray encoded = text->toUtf8();
    // At the limit of 30,000,000 characters the decoded file is at most 22,500,000 bytes.
    if (encoded.isEmpty() || encoded.size() > kLargestText)
        refuse();
    const auto bytes = ZeltoBase64::strictDecoded(encoded);
    if (!bytes || bytes->isEmpty())
        refuse();
    if (format == ZeltoConnectedInvoiceFormat::pdf ? !bytes->startsWith("%PDF-") : !looksLikeXML(*bytes))
        refuse();
    return {*bytes, format, savedName(invoice, id, format)};
}
