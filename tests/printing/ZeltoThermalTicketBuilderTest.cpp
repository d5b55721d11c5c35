/*
 * Checks how a receipt profile is validated and measured, how the ticket builder lays out and
 * encodes text, and how amounts, dates and logos are turned into printable form. Most tests fill a
 * builder, call finish to get raw ESC/POS bytes, then either compare those bytes directly or
 * decode them back into rows and commands. Refusals are compared by their exact Spanish message
 * through failureOf, with kNoFailure standing for an accepted input. The limits are probed at the
 * last accepted value and the first refused one, so a changed bound shows up here.
 */
#include <QBuffer>
#include <QImage>

#include "PrintingTestSupport.h"
#include "printing/ZeltoThermalTicket.h"
#include "printing/ZeltoThermalTicketBuilder.h"

using namespace PrintingTest;
using Kind = EscPosItem::Kind;

namespace {

const QString kTooLong =
    QStringLiteral("El comprobante supera el largo permitido del ticket térmico. Puedes guardarlo como PDF.");

ZeltoThermalProfile withColumns(int64_t columns)
{
    ZeltoThermalProfile profile;
    profile.columns = columns;
    return profile;
}

// Passing nullopt to finish means nothing is appended after the text. The rows are read back from
// the finished bytes, so a layout case covers wrapping, encoding and decoding together.
QStringList rowsOf(const ZeltoThermalTicketBuilder& builder)
{
    return decode(builder.finish(std::nullopt)).lines();
}

// The picture is solid black so that a correct raster has its first eight dots set. The buffer
// must be opened for writing before save, or no PNG bytes would reach it.
QString pngBase64(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::black);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return QString::fromLatin1(buffer.data().toBase64());
}

}  // namespace

TEST(ZeltoThermalProfile, RefusesEachOutOfRangeSettingWithItsMessage)
{
    struct Case {
        const char* name;
        std::function<void(ZeltoThermalProfile&)> change;
        QString message;
    };
    const QString roll = QStringLiteral("El ancho del rollo debe estar entre 20 y 1000 mm.");
    const QString printable = QStringLiteral("El ancho imprimible debe ir de 10 mm hasta el ancho del rollo.");
    const QString columns = QStringLiteral("El ticket debe tener entre 8 y 512 columnas.");
    const QString index = QStringLiteral("El índice de la página de códigos debe estar entre 0 y 255.");
    const QString feed = QStringLiteral("El avance de papel debe estar entre 0 y 10 líneas.");
    // Each entry changes a default profile just past one bound, such as 19.9 against a minimum of
    // 20. The last entry puts the settings on their upper limits together; its printable width of
    // 1000 is valid because the roll is widened to 1000 as well, since the printable limit follows
    // the roll and is not a fixed number.
    const std::vector<Case> cases{
        {"roll 19.9 mm", [](auto& p) { p.rollWidthMM = 19.9; }, roll},
        {"roll 1001 mm", [](auto& p) { p.rollWidthMM = 1001; }, roll},
        {"printable 9.9 mm", [](auto& p) { p.printableWidthMM = 9.9; }, printable},
        {"printable wider than the roll", [](auto& p) { p.printableWidthMM = 80.5; }, printable},
        {"7 columns", [](auto& p) { p.columns = 7; }, columns},
        {"513 columns", [](auto& p) { p.columns = 513; }, columns},
        {"table 256", [](auto& p) { p.codePageIndex = 256; }, index},
        {"table -1", [](auto& p) { p.codePageIndex = -1; }, index},
        {"feed 11", [](auto& p) { p.feedLines = 11; }, feed},
        {"feed -1", [](auto& p) { p.feedLines = -1; }, feed},
        {"everything at its limit",
         [](auto& p) {
             p.rollWidthMM = 1000;
             p.printableWidthMM = 1000;
             p.columns = 512;
             p.codePageIndex = 255;
             p.feedLines = 10;
         },
         kNoFailure},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZeltoThermalProfile profile;
        c.change(profile);
        EXPECT_EQ(failureOf([&] { profile.validate(); }), c.message);
    }
    // Seven columns is refused by validate, as the table above shows, yet validatePaper accepts
    // the same profile. The paper check must therefore stay independent of the column setting.
    ZeltoThermalProfile paperOnly;
    paperOnly.columns = 7;
    EXPECT_EQ(failureOf([&] { paperOnly.validatePaper(); }), kNoFailure);
}

TEST(ZeltoThermalProfile, DerivesWidthColumnsAndDotsFromTheRoll)
{
    // The expected values agree with 8 dots per millimetre and 12 dots per column: 72 mm gives 576
    // dots and 48 columns, 48 mm gives 384 dots and 32 columns. Changing one of these derivations
    // without the others would break this agreement.
    EXPECT_EQ(profile80().effectivePrintableWidthMM(), 72);
    EXPECT_EQ(profile80().effectiveColumns(), 48);
    EXPECT_EQ(profile80().printableDots(), 576);
    EXPECT_EQ(profile58().effectivePrintableWidthMM(), 48);
    EXPECT_EQ(profile58().effectiveColumns(), 32);
    EXPECT_EQ(profile58().printableDots(), 384);
    // A 20 mm roll is the narrowest that validates, and its derived printable width is exactly the
    // 10 mm minimum, so the smallest roll remains usable without setting a printable width by
    // hand.
    ZeltoThermalProfile narrow;
    narrow.rollWidthMM = 20;
    EXPECT_EQ(narrow.effectivePrintableWidthMM(), 10);
    EXPECT_EQ(ZeltoThermalProfile::legacy().effectiveColumns(), 32);
}

TEST(ZeltoThermalTicketBuilder, LaysOutCentredRowsAndWrappedText)
{
    struct Case {
        const char* name;
        int64_t columns;
        std::function<void(ZeltoThermalTicketBuilder&)> fill;
        QStringList rows;
    };
    // Expected spacing is worked out by hand. The title has 13 characters, so (48 - 13) / 2 gives
    // 17 leading spaces and no trailing ones. On 20 columns, "$5.00" and one separating space
    // leave 14 for the label, which is exactly "natural grande". On 16 columns, a ten-character
    // right text would leave 5, under the minimum of 8, so it moves to its own row. With 12
    // columns, a space at index 2 comes before a third of the line and is ignored as a break.
    const std::vector<Case> cases{
        {"centred title on 48 columns",
         48,
         [](auto& b) { b.center(QStringLiteral("NOTA DE VENTA")); },
         {QString(17, u' ') + QStringLiteral("NOTA DE VENTA")}},
        {"amount against the last column",
         32,
         [](auto& b) { b.row(QStringLiteral("Total"), QStringLiteral("$10.00")); },
         {QStringLiteral("Total") + QString(21, u' ') + QStringLiteral("$10.00")}},
        {"a long label wraps; its last line carries the amount",
         20,
         [](auto& b) { b.row(QStringLiteral("Agua mineral natural grande"), QStringLiteral("$5.00")); },
         {QStringLiteral("Agua mineral"), QStringLiteral("natural grande $5.00")}},
        {"a right text leaving under 8 columns goes on rows of its own",
         16,
         [](auto& b) { b.row(QStringLiteral("Referencia"), QStringLiteral("ABCDEFGHIJ")); },
         {QStringLiteral("Referencia"), QStringLiteral("ABCDEFGHIJ")}},
        {"a word longer than the line is cut hard",
         8,
         [](auto& b) { b.text(QStringLiteral("ABCDEFGHIJKL")); },
         {QStringLiteral("ABCDEFGH"), QStringLiteral("IJKL")}},
        {"a space before a third of the line is no break",
         12,
         [](auto& b) { b.text(QStringLiteral("ab cdefghijklmnop")); },
         {QStringLiteral("ab cdefghijk"), QStringLiteral("lmnop")}},
        {"the last space that fits breaks the line",
         12,
         [](auto& b) { b.text(QStringLiteral("uno dos tres cuatro")); },
         {QStringLiteral("uno dos tres"), QStringLiteral("cuatro")}},
        {"tabs and controls print as spaces",
         20,
         [](auto& b) {
             // The literal is split after \x01 because a hexadecimal escape consumes all the hex
             // digits that follow it, and "c" is one. Joined together it would be a single
             // different character and the case would lose its control character.
             b.text(
                 QStringLiteral("a\tb\x01"
                                "c"));
         },
         {QStringLiteral("a b c")}},
        {"line feeds split, empty text is one empty row",
         20,
         [](auto& b) {
             // The two consecutive line feeds must keep an empty row between the words, and the
             // separate call with an empty string must add one more, giving four rows in total.
             b.text(QStringLiteral("uno\n\ndos"));
             b.text(QString());
         },
         {QStringLiteral("uno"), QString(), QStringLiteral("dos"), QString()}},
        {"a divider spans the columns", 10, [](auto& b) { b.divider(); }, {QString(10, u'-')}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZeltoThermalProfile profile = withColumns(c.columns);
        // Without this, the closing paper feed would add line feeds after the text, which could
        // blur the comparison with the exact rows of a case, above all the one that ends in an
        // empty row.
        profile.feedLines = 0;
        ZeltoThermalTicketBuilder builder(profile);
        c.fill(builder);
        EXPECT_EQ(rowsOf(builder), c.rows);
    }
}

TEST(ZeltoThermalTicketBuilder, EncodesTextInTheProfilesCodePage)
{
    struct Case {
        const char* name;
        ZeltoThermalProfile::CodePage codePage;
        QString text;
        QByteArray bytes;
    };
    using CodePage = ZeltoThermalProfile::CodePage;
    // The two code pages differ at byte D5, so the euro and the dotless i are tried on both: each
    // prints on one page and becomes a question mark on the other. The last text is the letter a
    // followed by a combining accent; it must come out as the single byte A0, not as a letter and
    // a question mark.
    const std::vector<Case> cases{
        {"ascii drops accents", CodePage::ascii, QStringLiteral("áñÑ"), "anN"},
        {"ascii has no Spanish punctuation or euro", CodePage::ascii, QStringLiteral("¿¡€"), "???"},
        {"cp858 prints the euro at D5", CodePage::cp858, QStringLiteral("€ñ¿"), "\xD5\xA4\xA8"},
        {"cp850 has no euro; its D5 is the dotless i", CodePage::cp850, QStringLiteral("€ı"), "?\xD5"},
        {"cp858 has no dotless i", CodePage::cp858, QStringLiteral("ı×"), "?\x9E"},
        {"decomposed text is composed first", CodePage::cp858, QStringLiteral("a\u0301"), "\xA0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZeltoThermalProfile profile;
        profile.codePage = c.codePage;
        const ZeltoThermalTicketBuilder builder(profile);
        EXPECT_EQ(builder.encode(ZeltoThermalTicketBuilder::sanitize(c.text)), c.bytes);
    }
}

TEST(ZeltoThermalTicketBuilder, FramesTheBodyWithTheProfilesCommands)
{
    ZeltoThermalTicketBuilder builder(profile80());
    builder.bold(true);
    builder.text(QStringLiteral("Hola"));
    builder.bold(false);
    const QByteArray ticket = builder.finish(std::nullopt);
    // The explicit length is needed because the commands contain zero bytes, at which a plain C
    // string would end. The sequence is reset, print area width, code table, font and left
    // justification. The width is sent low byte first: 0x40 + 2 × 256 = 576 dots, matching this
    // profile.
    EXPECT_TRUE(
        ticket.startsWith(QByteArray("\x1b@\x1dW\x40\x02\x1bt\x13\x1bM\x00\x1b"
                                     "a\x00",
                                     15)));
    // The tail fixes the order: the text and its line feed, bold off, three feeds, then the cut.
    // The feeds must come before the cut so that the last printed rows clear the blade.
    EXPECT_TRUE(
        ticket.endsWith(QByteArray("Hola\n\x1b"
                                   "E\x00\n\n\n\x1dV\x00",
                                   14)));

    // Here the settings differ from those checked above as raw bytes. With setPrintArea off the
    // width command must disappear altogether, the chosen table index must be sent as given, and
    // the partial cut must carry the value 1 where the full cut carries 0.
    ZeltoThermalProfile partial = profile58();
    partial.codePage = ZeltoThermalProfile::CodePage::cp850;
    partial.codePageIndex = 7;
    partial.cut = ZeltoThermalProfile::Cut::partial;
    partial.setPrintArea = false;
    const EscPosTicket decoded = decode(ZeltoThermalTicketBuilder(partial).finish(std::nullopt));
    EXPECT_EQ(decoded.count(Kind::printAreaWidth), 0);
    EXPECT_EQ(decoded.first(Kind::codeTable)->value, 7);
    EXPECT_EQ(decoded.first(Kind::cut)->value, 1);
    EXPECT_EQ(decoded.trailingFeeds(), 3);
}

TEST(ZeltoThermalTicketBuilder, LegacyProfileSendsNoExtraCommandsAndStaysShort)
{
    // Bold and the trailing bytes given to finish are both dropped without an error, so callers
    // need no special path for this profile. What is left is the reset, the text and three line
    // feeds, with no cut.
    ZeltoThermalTicketBuilder builder(ZeltoThermalProfile::legacy());
    builder.bold(true);
    builder.text(QStringLiteral("Uno"));
    const QByteArray ticket =
        builder.finish(QByteArray("\x1b"
                                  "a\x01",
                                  3));
    EXPECT_EQ(ticket, QByteArray("\x1b@Uno\n\n\n"));

    // The accepted length is far shorter here than for other profiles: 180 rows of one character
    // pass and the next one is refused, with the same message as for an oversized ticket.
    ZeltoThermalTicketBuilder rows(ZeltoThermalProfile::legacy());
    for (int i = 0; i < 180; ++i)
        rows.text(QStringLiteral("x"));
    EXPECT_EQ(failureOf([&] { rows.text(QStringLiteral("x")); }), kTooLong);
}

TEST(ZeltoThermalTicketBuilder, RefusesTextsAndTicketsBeyondTheLimits)
{
    // One builder is used throughout, so the refusals must leave it intact. If the two oversized
    // texts had been partly added, the row count below would fall short of 1,393.
    ZeltoThermalTicketBuilder builder(profile80());
    EXPECT_EQ(failureOf([&] { builder.text(QString(65'501, u'a')); }), kTooLong);
    EXPECT_EQ(failureOf([&] { builder.row(QStringLiteral("a"), QString(65'501, u'b')); }), kTooLong);
    // Rows of 46 characters and a line feed: the 1,394th would reach 65,500 bytes.
    int rows = 0;
    while (failureOf([&] { builder.text(QString(46, u'x')); }) == kNoFailure)
        ++rows;
    // Each row costs 47 bytes, so 1,393 rows take 65,471 and one more would bring the text to
    // 65,518, past the limit.
    EXPECT_EQ(rows, 1393);
    // The trailing bytes count towards the ticket's size, so a body that is nearly full refuses
    // them. The next call shows that this failure is not final: the same builder still finishes
    // without them, which lets a caller drop a logo and keep the ticket.
    EXPECT_EQ(failureOf([&] { builder.finish(QByteArray(400, 'L')); }), kTooLong);
    EXPECT_EQ(failureOf([&] { builder.finish(std::nullopt); }), kNoFailure);
}

TEST(ZeltoThermalTicket, FormatsAmountsAndDatesByHand)
{
    // Amounts are whole cents. The sign goes before the currency symbol, and cents are padded, so
    // -5 becomes -$0.05. The largest accepted amount is 10^12 cents; one cent more is refused
    // instead of being printed.
    EXPECT_EQ(ZeltoThermalTicket::currency(123456), QStringLiteral("$1,234.56"));
    EXPECT_EQ(ZeltoThermalTicket::currency(-123456), QStringLiteral("-$1,234.56"));
    EXPECT_EQ(ZeltoThermalTicket::currency(-5), QStringLiteral("-$0.05"));
    EXPECT_EQ(ZeltoThermalTicket::currency(0), QStringLiteral("$0.00"));
    EXPECT_EQ(ZeltoThermalTicket::currency(1'000'000'000'000), QStringLiteral("$10,000,000,000.00"));
    EXPECT_EQ(failureOf([] { ZeltoThermalTicket::currency(1'000'000'000'001); }),
              QStringLiteral("El ticket contiene un importe no válido."));

    // The instants are given in UTC and must be shown in the zone passed in, six hours behind on
    // these dates: 22:07 becomes 4:07 p.m. and 06:05 becomes 00:05, which is written as 12:05 a.m.
    // and not as hour zero.
    const QTimeZone mexico("America/Mexico_City");
    const QDateTime afternoon(QDate(2025, 3, 5), QTime(22, 7), QTimeZone::utc());
    EXPECT_EQ(ZeltoThermalTicket::dateTime(afternoon, mexico), QStringLiteral("05/03/25, 4:07 p.m."));
    const QDateTime midnight(QDate(2025, 3, 6), QTime(6, 5), QTimeZone::utc());
    EXPECT_EQ(ZeltoThermalTicket::dateTime(midnight, mexico), QStringLiteral("06/03/25, 12:05 a.m."));
}

TEST(ZeltoThermalTicket, ScalesLogosDownToTheRasterLimits)
{
    struct Case {
        const char* name;
        int width;
        int height;
        ZeltoThermalProfile profile;
        int bytesPerRow;
        int rows;
    };
    // The logo must fit 384 × 192 dots with its proportions kept. A 1000 × 1000 picture is bound
    // by height and becomes 192 × 192, or 24 bytes a row. At 2000 × 100 the width binds, and 19.2
    // rows become 19. A width of 100 dots needs 12.5 bytes, rounded up to 13.
    const std::vector<Case> cases{
        {"a large square logo on 80 mm", 1000, 1000, profile80(), 24, 192},
        {"a small logo is never enlarged", 100, 20, profile80(), 13, 20},
        {"a wide logo keeps within 384 dots", 2000, 100, profile80(), 48, 19},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<QByteArray> raster =
            ZeltoThermalTicket::rasterLogo(pngBase64(c.width, c.height), c.profile);
        ASSERT_TRUE(raster);
        const EscPosTicket decoded = decode(*raster);
        const EscPosItem* image = decoded.first(Kind::raster);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->value, c.bytesPerRow);
        EXPECT_EQ(image->rows, c.rows);
        // Black everywhere it was drawn.
        EXPECT_EQ(uchar(image->bytes[0]), 0xFF);
        EXPECT_EQ(decoded.first(Kind::justification)->value, 1);
    }
    // A picture that cannot be read gives an empty result and no failure, so a bad logo does not
    // have to stop a ticket.
    EXPECT_FALSE(ZeltoThermalTicket::rasterLogo(QStringLiteral("not a picture"), profile80()));
}
