/*
 * Tests two dealings with an invoice: turning the reply to a download into a named file, and
 * checking the reason for a cancellation. For the first, reply() and b64() build the body,
 * invoice() gives the row that was asked about, and fromResponse() must yield the file or throw an
 * invalid response. For the second, make() must give a reason with its substitution or refuse with
 * one fixed message.
 */
#include <gtest/gtest.h>

#include "connected/invoicing/ZeltoConnectedInvoiceCancellation.h"
#include "connected/invoicing/ZeltoConnectedInvoiceError.h"
#include "connected/invoicing/ZeltoConnectedInvoiceFile.h"
#include "connected/session/ConnectedTestSupport.h"
#include "platform/JsonValue.h"

namespace {

using Provider = ZeltoConnectedInvoiceProvider;
using Format = ZeltoConnectedInvoiceFormat;

// The id matches the "inv-1" passed to fromResponse(). The default folio holds a slash and a space
// on purpose, as neither may reach the file name.
ZeltoConnectedInvoiceSummary invoice(std::optional<QString> folio = QStringLiteral("A/12 3"))
{
    ZeltoConnectedInvoiceSummary row;
    row.providerID = QStringLiteral("inv-1");
    row.folio = std::move(folio);
    row.currency = QStringLiteral("MXN");
    return row;
}

// `data` is the bare list of members, without braces of its own; the wrapping adds them.
QByteArray reply(const QString& data)
{
    return (QStringLiteral(R"({"data":{)") + data + QStringLiteral("}}")).toUtf8();
}

QString b64(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toBase64());
}

TEST(InvoiceFileTest, RepliesThatAreTheAskedFile)
{
    const QString pdf = b64("%PDF-1.4 x");
    const QString xmlWithBOM = b64("\xEF\xBB\xBF\n\n  <?xml version=\"1.0\"?><cfdi/>");
    struct Case {
        const char* name;
        QString data;
        Format format;
        bool accepted;
    };
    // Each refused row spoils one thing in a reply that would otherwise do. The line break is a
    // JSON escape, so it becomes a real one inside the Base64 text, which must then be refused,
    // not skipped. An invoice row is optional, but if sent its Id must be the one asked for: inv-2
    // is refused, inv-1 accepted. The content must also begin like its format, though XML may have
    // a byte order mark and blanks first.
    const Case cases[] = {
        {"pdf", R"("provider":"facturama","mimeType":"application/pdf","pdfBase64":")" + pdf + '"', Format::pdf, true},
        {"pdf of another mime type", R"("provider":"facturama","mimeType":"application/PDF","pdfBase64":")" + pdf + '"', Format::pdf, false},
        {"pdf that is not one", R"("provider":"facturama","mimeType":"application/pdf","pdfBase64":")" + b64("hola") + '"', Format::pdf, false},
        {"Base64 with a line break", R"("provider":"facturama","mimeType":"application/pdf","pdfBase64":")" + pdf.left(4) + "\\n" + pdf.mid(4) + '"', Format::pdf, false},
        {"another provider", R"("provider":"ecofactura","mimeType":"application/pdf","pdfBase64":")" + pdf + '"', Format::pdf, false},
        {"row of another invoice", R"("provider":"facturama","mimeType":"application/pdf","pdfBase64":")" + pdf
                                       + R"(","invoice":{"Id":"inv-2","totalCents":1,"currency":"MXN","status":"issued"})", Format::pdf, false},
        {"row of this invoice", R"("provider":"facturama","mimeType":"application/pdf","pdfBase64":")" + pdf
                                    + R"(","invoice":{"Id":"inv-1","totalCents":1,"currency":"MXN","status":"issued"})", Format::pdf, true},
        {"xml after a byte order mark and blank lines", R"("provider":"facturama","mimeType":"application/xml","xmlBase64":")" + xmlWithBOM + '"', Format::xml, true},
        {"xml that begins with a brace", R"("provider":"facturama","mimeType":"application/xml","xmlBase64":")" + b64("{}") + '"', Format::xml, false},
        {"xml asked, only pdf sent", R"("provider":"facturama","mimeType":"application/xml","pdfBase64":")" + pdf + '"', Format::xml, false},
        {"json is no file", R"("provider":"facturama","mimeType":"application/json","pdfBase64":")" + pdf + '"', Format::json, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool accepted = true;
        try {
            const auto file = ZeltoConnectedInvoiceFile::fromResponse(reply(c.data), invoice(), "inv-1", Provider::facturama, c.format);
            EXPECT_EQ(file.format, c.format);
        } catch (const ZeltoConnectedInvoiceError& error) {
            EXPECT_EQ(error.kind(), ZeltoConnectedInvoiceError::Case::invalidResponse);
            accepted = false;
        }
        EXPECT_EQ(accepted, c.accepted);
    }
}

TEST(InvoiceFileTest, FileNames)
{
    const QByteArray pdf = reply(R"("provider":"facturama","mimeType":"application/pdf","pdfBase64":")" + b64("%PDF-1") + '"');
    // The reply stays the same throughout, so a difference in the name can come only from the row.
    const auto name = [&](const ZeltoConnectedInvoiceSummary& row) {
        return ZeltoConnectedInvoiceFile::fromResponse(pdf, row, "inv-1", Provider::facturama, Format::pdf).fileName;
    };
    EXPECT_EQ(name(invoice()), QStringLiteral("Factura-A-12-3.pdf"));
    EXPECT_EQ(name(invoice(QStringLiteral("Año-ñ_é"))), QStringLiteral("Factura-Año-ñ_é.pdf"));
    // The cut to 80 applies to the folio alone; prefix and extension come on top, 92 characters in
    // all.
    EXPECT_EQ(name(invoice(QString(100, u'x'))), QStringLiteral("Factura-") + QString(80, u'x') + QStringLiteral(".pdf"));
    // Without folio and number the name falls back to the id; once a number is set, it goes before
    // the id.
    auto numbered = invoice(std::nullopt);
    EXPECT_EQ(name(numbered), QStringLiteral("Factura-inv-1.pdf"));
    numbered.number = QStringLiteral("9");
    EXPECT_EQ(name(numbered), QStringLiteral("Factura-9.pdf"));
}

TEST(InvoiceCancellationTest, ReasonsAndSubstitutions)
{
    const QString message = QStringLiteral("Selecciona el motivo. El motivo 01 requiere el UUID que sustituye a la factura.");
    const QString uuid = QStringLiteral("6f1c2d3e-4a5b-4C6D-8e7f-0a1b2c3d4e5f");
    struct Case {
        const char* name;
        QString code, substitution;
        QString outcome;
    };
    // Code 01 needs a UUID, which is trimmed but keeps its mixed case. With 02 the text is dropped
    // even when it is a good UUID. The code itself is not trimmed, so " 02" is refused.
    const Case cases[] = {
        {"01 with a UUID in spaces", "01", "  " + uuid + "\n", "01 " + uuid},
        {"01 without text", "01", "", message},
        {"01 with no UUID", "01", "abc", message},
        {"02 drops the text", "02", uuid, "02 -"},
        {"04", "04", "", "04 -"},
        {"05", "05", "", message},
        {"1", "1", "", message},
        {"a code with a leading space", " 02", "", message},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString outcome;
        try {
            const auto made = ZeltoConnectedInvoiceCancellation::make(c.code, c.substitution);
            // The dash appears only when there is no substitution at all; an empty one would give
            // "02 " and fail the row.
            outcome = made.reasonCode + u' ' + made.substitutionUuid.value_or(QStringLiteral("-"));
        } catch (const ZeltoConnectedInvoiceError& error) {
            outcome = error.description();
        }
        EXPECT_EQ(outcome, c.outcome);
    }
}

}  // namespace
