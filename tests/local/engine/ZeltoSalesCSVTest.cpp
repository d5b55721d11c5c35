/*
 * Checks the bytes of the sales export, from a single cell up to the file on disk. Small builders
 * make sales with fixed times and amounts, so whole files can be compared with literal text. The
 * tests cover quoting and the formula guard, the columns of a complete export, the UTF-8 encoding,
 * the empty list and the final write. Rows are separated by CRLF with none after the last, and the
 * file starts with a UTF-8 byte order mark.
 */
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "local/engine/ZeltoSalesCSV.h"
#include "platform/ZeltoFiles.h"

namespace {

// Built in UTC so that the expected timestamps do not depend on the time zone of the machine
// running the test.
ZeltoDate utc(int year, int month, int day, int hour, int minute, int second = 0, int millisecond = 0)
{
    return ZeltoDate::fromDateTime(
        QDateTime(QDate(year, month, day), QTime(hour, minute, second, millisecond), QTimeZone::utc()));
}

// A sale with a total of `totalCents` paid by `parts`.
ZeltoSale sale(int64_t number, const QString& customer, int64_t totalCents, ZeltoPayment payment, ZeltoDate createdAt)
{
    ZeltoSale result;
    result.id = QUuid::createUuid();
    result.order.number = number;
    result.order.customer.id = QStringLiteral("c-") + QString::number(number);
    result.order.customer.name = customer;
    // The total is split into two amounts whose sum is exact even when it does not divide by five,
    // because the first is what the integer division leaves: 123,456,789 gives 98,765,432 and
    // 24,691,357.
    result.totals.lines = {ZeltoTotals::Line{0, totalCents - totalCents / 5, totalCents / 5}};
    result.payment = std::move(payment);
    result.createdAt = createdAt;
    return result;
}

// Both amounts are the same, so no part involves change, and the reference stays empty.
ZeltoPaymentPart part(ZeltoTender tender, int64_t amount)
{
    return ZeltoPaymentPart{tender, amount, amount, QString()};
}

TEST(ZeltoSalesCSVTest, CellsAreQuotedEscapedAndDefusedAgainstFormulas)
{
    struct Case {
        const char* name;
        QString field;
        QString cell;
    };
    // Each cell is quoted, even an empty one. Spreadsheets can run text starting with =, +, - or @
    // as a formula, so an apostrophe goes inside the quotes, before the untouched field. Leading
    // spaces and line breaks do not hide the sign, and a leading tab or carriage return gets the
    // apostrophe even before plain text.
    const Case cases[] = {
        {"plain text", QStringLiteral("Café"), QStringLiteral("\"Café\"")},
        {"empty field", QString(), QStringLiteral("\"\"")},
        {"comma stays inside the quotes", QStringLiteral("Pérez, Lupe"), QStringLiteral("\"Pérez, Lupe\"")},
        {"quotes are doubled", QStringLiteral("Dijo \"hola\""), QStringLiteral("\"Dijo \"\"hola\"\"\"")},
        {"line breaks stay", QStringLiteral("uno\r\ndos\nres"), QStringLiteral("\"uno\r\ndos\nres\"")},
        {"equals sign", QStringLiteral("=SUMA(A1:A9)"), QStringLiteral("\"'=SUMA(A1:A9)\"")},
        {"plus sign", QStringLiteral("+52 55 1234"), QStringLiteral("\"'+52 55 1234\"")},
        {"minus sign", QStringLiteral("-Lupe"), QStringLiteral("\"'-Lupe\"")},
        {"at sign", QStringLiteral("@cmd"), QStringLiteral("\"'@cmd\"")},
        {"guard looks past spaces, apostrophe before them", QStringLiteral("  @x"), QStringLiteral("\"'  @x\"")},
        {"guard looks past a line break", QStringLiteral("\n=1"), QStringLiteral("\"'\n=1\"")},
        {"leading tab", QStringLiteral("\tabc"), QStringLiteral("\"'\tabc\"")},
        {"leading carriage return", QStringLiteral("\rabc"), QStringLiteral("\"'\rabc\"")},
        {"formula with quotes", QStringLiteral("=HYPERLINK(\"x\")"), QStringLiteral("\"'=HYPERLINK(\"\"x\"\")\"")},
        {"sign inside the text is harmless", QStringLiteral("a=b-c"), QStringLiteral("\"a=b-c\"")},
        {"only spaces", QStringLiteral("   "), QStringLiteral("\"   \"")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ZeltoSalesCSV::cell(c.field), c.cell);
    }
}

TEST(ZeltoSalesCSVTest, FileHoldsExactBytes)
{
    // Partly paid: 116.00 less 50.00 leaves 66.00 pending. The customer's name holds a comma,
    // quotes and a line break, all of which must stay inside one cell.
    ZeltoSale first = sale(42, QStringLiteral("Pérez, \"Lupe\"\nSucursal"), 11'600,
                           ZeltoPayment{ZeltoPayment::Method::cash, {part(ZeltoTender::cash, 5'000)}},
                           utc(2026, 3, 14, 17, 5, 9, 123));
    // The parts add up to 3.00 against a total of 2.50, so the pending amount must stop at 0.00
    // rather than go negative. The order number is written without thousands separators.
    ZeltoSale second = sale(1'234'567, QStringLiteral("=1+2"), 250,
                            ZeltoPayment{ZeltoPayment::Method::mixed,
                                         {part(ZeltoTender::card, 200), part(ZeltoTender::transfer, 100)}},
                            utc(2026, 3, 15, 5, 30));
    // Exported by its chosen sale date, not by when it was recorded.
    second.order.saleDate = utc(2026, 1, 2, 3, 4, 5);
    // A cancelled sale stays in the export: only its state column changes, and its amounts are
    // written as they were.
    second.cancellation = ZeltoSale::Cancellation{utc(2026, 3, 16, 0, 0), QStringLiteral("Error")};
    // A large amount and the last millisecond of the year: neither may be rounded, and the amount
    // carries no grouping.
    ZeltoSale third = sale(7, QStringLiteral("-Lupe"), 123'456'789,
                           ZeltoPayment{ZeltoPayment::Method::card, {part(ZeltoTender::card, 123'456'789)}},
                           utc(2026, 12, 31, 23, 59, 59, 999));

    // The byte order mark is added as raw bytes and the rest is encoded from text. The branch and
    // register columns hold fixed values here, since sale() sets neither.
    const QByteArray expected =
        QByteArray("\xEF\xBB\xBF")
        + QStringLiteral("\"Orden\",\"Fecha\",\"Cliente\",\"Sucursal\",\"Caja\",\"Estado\",\"Método\","
                         "\"Total MXN\",\"Pagado MXN\",\"Pendiente MXN\"\r\n"
                         "\"42\",\"2026-03-14T17:05:09.123Z\",\"Pérez, \"\"Lupe\"\"\nSucursal\",\"Centro\",\"Caja 01\","
                         "\"Pagada\",\"Efectivo\",\"116.00\",\"50.00\",\"66.00\"\r\n"
                         "\"1234567\",\"2026-01-02T03:04:05.000Z\",\"'=1+2\",\"Centro\",\"Caja 01\",\"Cancelada\","
                         "\"Pago mixto\",\"2.50\",\"3.00\",\"0.00\"\r\n"
                         "\"7\",\"2026-12-31T23:59:59.999Z\",\"'-Lupe\",\"Centro\",\"Caja 01\",\"Pagada\","
                         "\"Tarjeta\",\"1234567.89\",\"1234567.89\",\"0.00\"")
              .toUtf8();
    EXPECT_EQ(ZeltoSalesCSV({first, second, third}).data, expected);
}

TEST(ZeltoSalesCSVTest, CellBytesAreTheUtf8QtWritesForAnyText)
{
    struct Case {
        const char* name;
        QString field;
    };
    // The expected bytes come from QString::toUtf8 itself, so for a surrogate without its pair
    // whatever Qt writes is the reference. The last case is 5,000 characters of two bytes each, so
    // its encoded size is twice its length in characters.
    const Case cases[] = {
        {"two-byte letters", QStringLiteral("Jabón ñ")},
        {"three-byte signs", QStringLiteral("€ 5 — ok")},
        {"outside the basic plane", QStringLiteral("Pastel 🎂 con 𝄞")},
        {"lone high surrogate", QStringLiteral("a") + QChar(0xD83C) + QStringLiteral("b")},
        {"lone low surrogate", QChar(0xDF82) + QStringLiteral("b")},
        {"high surrogate at the end", QStringLiteral("a") + QChar(0xD83C)},
        {"longer than any first guess", QString(5'000, QChar(0x00E9))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Rows of two cells and one cell show that short rows are not padded. These fields contain
        // no quotes and start with no sign, so each cell is just the encoded field between quotes.
        EXPECT_EQ(ZeltoSalesCSV::file({{c.field, c.field}, {c.field}}),
                  "\xEF\xBB\xBF\"" + c.field.toUtf8() + "\",\"" + c.field.toUtf8() + "\"\r\n\"" + c.field.toUtf8()
                      + '"');
    }
}

TEST(ZeltoSalesCSVTest, EmptyListGivesByteOrderMarkAndHeaderOnly)
{
    // With no sales there is no line break after the header either, because breaks only go between
    // rows.
    EXPECT_EQ(ZeltoSalesCSV(std::vector<ZeltoSale>{}).data,
              QByteArray("\xEF\xBB\xBF") + QStringLiteral("\"Orden\",\"Fecha\",\"Cliente\",\"Sucursal\",\"Caja\","
                                                          "\"Estado\",\"Método\",\"Total MXN\",\"Pagado MXN\","
                                                          "\"Pendiente MXN\"")
                                               .toUtf8());
}

TEST(ZeltoSalesCSVTest, WriteReplacesTheFileWithExactlyTheData)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("ventas.csv"));
    // Puts a file at the path first, so that write() has to replace contents rather than create a
    // file.
    ZeltoFiles::replaceAtomically(path, QByteArray("old contents that are longer"));
    const ZeltoSalesCSV csv({sale(1, QStringLiteral("Ana"), 100,
                                  ZeltoPayment{ZeltoPayment::Method::cash, {part(ZeltoTender::cash, 100)}},
                                  utc(2026, 3, 14, 12, 0))});
    csv.write(path);
    // read() gives an optional, so a file that could not be read would show up here as a mismatch.
    EXPECT_EQ(ZeltoFiles::read(path, 1 << 20), csv.data);

    // A missing folder is not created: the failure reaches the caller as an exception.
    EXPECT_THROW(csv.write(folder.filePath(QStringLiteral("no-such-folder/ventas.csv"))), ZeltoFileError);
}

}  // namespace
