/*
 * Checks how a sale request, its payment references and a transfer proof become bytes, and how
 * stored bytes are read back. Requests built as structs are encoded, compared byte for byte and
 * read back into an equal struct. Stored bodies start from one that is accepted and change one
 * thing at a time, so the change explains the refusal. Proof files are written to a temporary
 * folder and recognised by content, and refusals are compared by their exact Spanish text.
 */
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "connected/sale/wire/SaleWireMoney.h"
#include "connected/sale/wire/ZeltoConnectedSaleWire.h"
#include "connected/sale/wire/ZeltoConnectedSaleWireError.h"
#include "connected/sale/wire/ZeltoConnectedTransferAttachment.h"
#include "connected/session/ZeltoConnectedError.h"
#include "domain/ZeltoError.h"

namespace {

// A stored cash sale of one coffee, with `changes` set on it.
QByteArray sale(const char* changes = "{}")
{
    // The base body must itself be accepted, or the refusals below would prove nothing: one line
    // of 3500 cents, 35 in cash and an expected total of 3500 agree.
    JsonValue json = parseJson(std::string_view(
        R"({"lines":[{"id":7,"sku":"CAF","name":"Café","price":3500,"qty":1,"taxCategory":"standard"}],)"
        R"("payments":[{"method":"cash","amount":35}],"expectedTotalCents":3500,)"
        R"("expectedQuoteHash":"bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb",)"
        R"("notes":"","idempotencyKey":"sale-key-0001","cod":false,"allowOutOfStock":false})"));
    const JsonValue set = parseJson(std::string_view(changes));
    // A key replaces the whole top-level value, so a case that changes one payment has to write
    // out the full payments list.
    for (const auto& [key, value] : set.object())
        json.set(key, value);
    return writeJsonBytes(json);
}

TEST(ZeltoConnectedSaleWire, StoredBodiesAreReReadStrictly)
{
    struct Case {
        const char* name;
        QByteArray body;
        // Handed to the reader beside the body and must agree with it: the base body has
        // allowOutOfStock false, so true is refused.
        bool stockException;
        bool accepted;
    };
    const QString line = R"({"id":7,"sku":"CAF","name":"Café","price":3500,"qty":1,"taxCategory":"standard"})";
    // Repeats one line to reach the limit of 200. Those 200 lines add up to 700,000 cents against
    // an expected total of 3500 and are still accepted, so reading a stored body does not compare
    // the two.
    const auto lines = [&](int count) -> QByteArray {
        return QByteArray("{\"lines\":[") + QStringList(count, line).join(',').toUtf8() + "]}";
    };
    // Amounts must come to whole cents: 12.345 would be 1234.5 and 10.505 would be 1050.5.
    // Payments may stay below the total, as the card with 1050 of 3500 cents does, but 36 makes
    // 3600 and goes over. The two cash payments add up to exactly 35, which leaves the repeated
    // method as the reason for their refusal.
    const Case cases[] = {
        {"as stored", sale(), false, true},
        {"a key beside the request's", sale(R"({"extra":1})"), false, false},
        {"a key beside a line's", sale(R"({"lines":[{"id":7,"sku":"C","name":"Café","price":3500,"qty":1,"taxCategory":"standard","x":1}]})"), false, false},
        {"a key beside a payment's", sale(R"({"payments":[{"method":"cash","amount":35,"x":1}]})"), false, false},
        {"a customer with another key", sale(R"({"customer":{"documentId":"cus-1","name":"Ana"}})"), false, false},
        {"a null customer", sale(R"({"customer":null})"), false, true},
        {"another stock exception", sale(), true, false},
        {"a key of 7 bytes", sale(R"({"idempotencyKey":"1234567"})"), false, false},
        {"a key with a blank", sale(R"({"idempotencyKey":"sale key 01"})"), false, false},
        {"a hash with a capital", sale(R"({"expectedQuoteHash":"Bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb"})"), false, false},
        {"200 lines", sale(lines(200).constData()), false, true},
        {"201 lines", sale(lines(201).constData()), false, false},
        {"two payments in cash", sale(R"({"payments":[{"method":"cash","amount":20},{"method":"cash","amount":15}]})"), false, false},
        {"cash marked confirmed", sale(R"({"payments":[{"method":"cash","amount":35,"confirmed":false}]})"), false, false},
        {"an amount of 12.345", sale(R"({"payments":[{"method":"cash","amount":12.345}]})"), false, false},
        {"payments above the total", sale(R"({"payments":[{"method":"cash","amount":36}]})"), false, false},
        {"store credit without customer", sale(R"({"payments":[{"method":"store_credit","amount":35}]})"), false, false},
        {"an amount of 10.505", sale(R"({"payments":[{"method":"cash","amount":10.505}]})"), false, false},
        {"a card paid in part", sale(R"({"payments":[{"method":"card","amount":10.5,"transactionId":"AUTH-1","confirmed":true}]})"), false, true},
        {"an untrimmed reference", sale(R"({"payments":[{"method":"card","amount":10.5,"transactionId":" AUTH-1","confirmed":true}]})"), false, false},
        {"a card proof", sale(R"({"payments":[{"method":"card","amount":10.5,"transactionId":"AUTH-1","confirmed":true,"attachmentId":4}]})"), false, false},
        {"a transfer proof of 0", sale(R"({"payments":[{"method":"transfer","amount":10.5,"transactionId":"SPEI-1","confirmed":true,"attachmentId":0}]})"), false, false},
        {"a payment key named twice", sale(R"({"payments":[{"method":"cash","amount":35,"amount":1}]})"), false, false},
        {"not JSON", "{", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.accepted) {
            EXPECT_NO_THROW(ZeltoConnectedSaleWire::intent(c.body, c.stockException));
        } else {
            // Written out instead of EXPECT_THROW because the text is checked too: broken JSON,
            // unknown keys and money rules must all give the same message.
            try {
                ZeltoConnectedSaleWire::intent(c.body, c.stockException);
                ADD_FAILURE() << "accepted";
            } catch (const ZeltoConnectedSaleWireError& error) {
                EXPECT_EQ(error.description(), "Zelto no pudo verificar la solicitud de venta guardada.");
            }
        }
    }
}

ZeltoConnectedSaleCreateRequest cashSale()
{
    ZeltoConnectedSaleCreateRequest request;
    request.lines = {{7, "CAF/1", "Café", 1250, 1, "standard", std::nullopt, std::nullopt}};
    request.payments = {{"cash", SaleWireMoney::amount(1250), std::nullopt, std::nullopt, std::nullopt}};
    request.expectedTotalCents = 1250;
    request.expectedQuoteHash = QString(64, 'a');
    request.notes = "Mesa 4/terraza";
    request.idempotencyKey = "zelto:abc12345";
    return request;
}

TEST(ZeltoConnectedSaleWire, BodiesHaveOneByteForm)
{
    // The figures agree and must keep doing so when edited, as the bytes are read back below: 2 ×
    // 1999 less the discount of 100 is 3898, and so is 1898 + 2000.
    ZeltoConnectedSaleCreateRequest full = cashSale();
    full.customer = ZeltoConnectedSaleCreateRequest::Customer{"cus-9"};
    full.lines = {{-3, "TE", "Té", 1999, 2, "standard", 100, 800}};
    full.payments = {{"card", SaleWireMoney::amount(1898), "AUTH-77", true, std::nullopt},
                     {"transfer", SaleWireMoney::amount(2000), "SPEI/123", true, 55}};
    full.expectedTotalCents = 3898;
    full.notes = "";
    full.discountApprovalId = "apr-1";
    const QByteArray hash(64, 'a');
    struct Case {
        const char* name;
        ZeltoConnectedSaleCreateRequest request;
        QByteArray bytes;
    };
    // The expected bytes fix the form: keys in alphabetical order at every level, no blanks
    // between tokens, slashes escaped, accented letters as plain UTF-8, and absent optionals left
    // out instead of written as null. Empty notes are still written.
    const Case cases[] = {
        {"cash", cashSale(),
         R"({"allowOutOfStock":false,"cod":false,"expectedQuoteHash":")" + hash
             + R"(","expectedTotalCents":1250,"idempotencyKey":"zelto:abc12345","lines":[{"id":7,"name":"Café","price":1250,)"
               R"("qty":1,"sku":"CAF\/1","taxCategory":"standard"}],"notes":"Mesa 4\/terraza","payments":[{"amount":12.5,"method":"cash"}]})"},
        {"every optional", full,
         R"({"allowOutOfStock":false,"cod":false,"customer":{"documentId":"cus-9"},"discountApprovalId":"apr-1","expectedQuoteHash":")"
             + hash
             + R"(","expectedTotalCents":3898,"idempotencyKey":"zelto:abc12345","lines":[{"costCents":800,"discountCents":100,"id":-3,)"
               R"("name":"Té","price":1999,"qty":2,"sku":"TE","taxCategory":"standard"}],"notes":"","payments":[{"amount":18.98,)"
               R"("confirmed":true,"method":"card","transactionId":"AUTH-77"},{"amount":20,"attachmentId":55,"confirmed":true,)"
               R"("method":"transfer","transactionId":"SPEI\/123"}]})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray bytes = ZeltoConnectedSaleWire::encode(c.request);
        EXPECT_EQ(bytes.toStdString(), c.bytes.toStdString());
        EXPECT_EQ(ZeltoConnectedSaleWire::encode(c.request), bytes);
        // The false has to match the allowOutOfStock in the bytes, or the reader would refuse
        // them.
        EXPECT_EQ(ZeltoConnectedSaleWire::intent(bytes, false), c.request);
    }
}

TEST(ZeltoConnectedSaleWire, AmountsAreWrittenFromCents)
{
    // Trailing zeros are dropped, so 1250 cents gives 12.5 and 100 gives 1, and the largest amount
    // must appear as plain digits without an exponent.
    const std::pair<int64_t, const char*> cases[] = {
        {1250, "12.5"}, {100, "1"}, {1, "0.01"}, {1999, "19.99"}, {1'000'000'000'000, "10000000000"}};
    for (const auto& [cents, text] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(SaleWireMoney::amount(cents).toString(), text);
        EXPECT_EQ(SaleWireMoney::cents(SaleWireMoney::amount(cents)), cents);
    }
}

TEST(ZeltoConnectedSaleWire, ReferencesAreTrimmedAndPrintable)
{
    struct Case {
        const char* name;
        QString reference;
        const char* method;
        bool valid;
    };
    // The method sets the upper length, 100 for a card and 64 for a transfer. Blanks around the
    // text are forgiven here, while a stored body with an untrimmed reference is refused, so
    // trimming has to happen before storing. The tag character takes two UTF-16 units in a
    // QString, so looking at single units would miss its category.
    const Case cases[] = {
        {"3 characters", "A12", "card", true},
        {"2 characters", "A1", "card", false},
        {"100 for a card", QString(100, 'x'), "card", true},
        {"101 for a card", QString(101, 'x'), "card", false},
        {"64 for a transfer", QString(64, 'x'), "transfer", true},
        {"65 for a transfer", QString(65, 'x'), "transfer", false},
        {"spaces around are trimmed", "  SPEI-123  ", "transfer", true},
        {"a tab inside (Cc)", "SPEI\t123", "transfer", false},
        {"a zero-width space inside (Cf)", QString::fromUtf8("SPEI\u200B123"), "transfer", false},
        {"a right-to-left mark (Cf)", QString::fromUtf8("AUT\u200F99"), "card", false},
        {"a tag character beyond the first plane (Cf)", QString::fromUcs4(U"AUT\U000E0041" "99"), "card", false},
        {"accented letters", QString::fromUtf8("Autorización 7"), "card", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ZeltoConnectedSaleWire::validReference(c.reference, c.method), c.valid);
    }
}

TEST(ZeltoConnectedTransferAttachment, FilesByTheirFirstBytes)
{
    QTemporaryDir folder;
    // The name is a hash of the contents without an extension, so only the bytes can tell the
    // type. The QFile closes when the lambda returns, before the attachment reads the file.
    const auto file = [&](const QByteArray& bytes) {
        const QString path = folder.path() + "/f" + QString::number(qHash(bytes));
        QFile out(path);
        out.open(QIODevice::WriteOnly);
        out.write(bytes);
        return QUrl::fromLocalFile(path);
    };
    const QString size = "El comprobante debe pesar entre 1 byte y 8 MB.";
    const QString type = "Selecciona un comprobante PDF, JPEG, PNG, WebP, GIF o AVIF válido de hasta 8 MB.";
    struct Case {
        const char* name;
        QUrl url;
        QString failure;
        QByteArray fileName;
        QByteArray contentType;
    };
    // Literals with zero bytes need an explicit length, or they would end at the first zero. The
    // AVIF literal is split because the f after the hex escape would be read as one more hex
    // digit. The oversized file has 5 + 8,388,604 = 8,388,609 bytes and starts like a PDF, so only
    // its size can refuse it.
    const Case cases[] = {
        {"PDF", file("%PDF-1.7 x"), "", "comprobante.pdf", "application/pdf"},
        {"JPEG", file("\xFF\xD8\xFF\xE0 x"), "", "comprobante.jpg", "image/jpeg"},
        {"GIF", file("GIF89a x"), "", "comprobante.gif", "image/gif"},
        {"WebP", file(QByteArray("RIFF\x10\0\0\0WEBPVP8 ", 16)), "", "comprobante.webp", "image/webp"},
        {"AVIF", file(QByteArray("\0\0\0\x1C" "ftypavif", 12)), "", "comprobante.avif", "image/avif"},
        {"text", file("hola"), type, "", ""},
        {"empty", file(""), size, "", ""},
        {"8 MB and one byte", file("%PDF-" + QByteArray(8'388'604, 'x')), size, "", ""},
        {"a folder", QUrl::fromLocalFile(folder.path()), size, "", ""},
        {"no such file", QUrl::fromLocalFile(folder.path() + "/none"), size, "", ""},
        {"a device", QUrl::fromLocalFile("/dev/null"), size, "", ""},
        {"a link to a proof", [&] {
             const QUrl target = file("%PDF-1.7 link");
             QFile::link(target.toLocalFile(), folder.path() + "/link.pdf");
             return QUrl::fromLocalFile(folder.path() + "/link.pdf");
         }(), size, "", ""},
        {"a web address", QUrl("https://example.mx/a.pdf"), "Quembino devolvió una respuesta que Zelto no pudo verificar.", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            const ZeltoConnectedTransferAttachment attachment(c.url);
            EXPECT_EQ(c.failure, "");
            // The boundary is taken from the content type, so the body is checked against the one
            // announced there. The file name in the part follows the detected type, not the name
            // on disk.
            const QByteArray boundary = attachment.contentType.mid(QByteArray("multipart/form-data; boundary=").size());
            EXPECT_TRUE(attachment.contentType.startsWith("multipart/form-data; boundary=Zelto-"));
            const QByteArray head = "--" + boundary + "\r\nContent-Disposition: form-data; name=\"files\"; filename=\""
                + c.fileName + "\"\r\nContent-Type: " + c.contentType + "\r\n\r\n";
            const QByteArray tail = "\r\n--" + boundary + "--\r\n";
            EXPECT_TRUE(attachment.body.startsWith(head));
            EXPECT_TRUE(attachment.body.endsWith(tail));
        } catch (const ZeltoError& error) {
            EXPECT_EQ(error.description(), c.failure);
        } catch (const ZeltoConnectedError& error) {
            EXPECT_EQ(error.description(), c.failure);
        }
    }
}

}  // namespace
