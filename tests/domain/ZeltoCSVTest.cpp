/*
 * Checks the cell text a CSV writer produces, one table entry per kind of value. Each entry writes
 * through a fresh writer with one open row, and the bytes after the byte order mark are compared
 * whole, so quotes, commas and the apostrophe that defuses a formula all count. Numbers go through
 * the integer and amount calls and come out unquoted; texts come out quoted. The last test keeps
 * the mark and writes two rows to pin the separators.
 */
#include <functional>

#include <gtest/gtest.h>

#include "domain/ZeltoCSV.h"

// The writer's cells as a spreadsheet meets them: numbers the program wrote
// stay bare numbers, whatever their sign; text that could start a formula
// is still defused, whatever it looks like.

namespace {

using Writer = ZeltoCSV::Writer;
using Guard = Writer::Guard;

// The one line `write` makes, past the byte order mark.
QByteArray line(const std::function<void(Writer&)>& write, Guard guard = Guard::signsAndControls)
{
    Writer writer(0, guard);
    // A row has to be open before `write` adds cells. The slice below drops the three bytes EF BB
    // BF that take() returns in front of the content.
    writer.row();
    write(writer);
    return writer.take().sliced(3);
}

TEST(ZeltoCSVTest, NumbersStayBareNumbersAndTextThatCouldBeAFormulaIsDefused)
{
    struct Case {
        const char* name;
        std::function<void(Writer&)> write;
        QByteArray cell;
    };
    // Amounts are in hundredths: 1250 gives 12.50. For -5 the whole part is -5 / 100 = 0, which
    // has no sign, so the minus of -0.05 has to be written separately. INT64_MIN is listed because
    // its positive counterpart does not fit in 64 bits.
    const Case cases[] = {
        {"a negative count", [](Writer& w) { w.cell(int64_t(-3)); }, "-3"},
        {"zero", [](Writer& w) { w.cell(int64_t(0)); }, "0"},
        {"the largest count", [](Writer& w) { w.cell(INT64_MAX); }, "9223372036854775807"},
        {"the smallest count", [](Writer& w) { w.cell(INT64_MIN); }, "-9223372036854775808"},
        {"a decimal amount", [](Writer& w) { w.amount(1'250); }, "12.50"},
        {"a negative amount under a peso", [](Writer& w) { w.amount(-5); }, "-0.05"},
        {"a negative amount", [](Writer& w) { w.amount(-123'456); }, "-1234.56"},
        {"no amount", [](Writer& w) { w.amount(0); }, "0.00"},
        {"a number written as text is text", [](Writer& w) { w.cell(u"-3"); }, "\"'-3\""},
        {"an equals sign", [](Writer& w) { w.cell(u"=SUMA(A1)"); }, "\"'=SUMA(A1)\""},
        {"a plus sign", [](Writer& w) { w.cell(u"+52"); }, "\"'+52\""},
        {"a minus sign", [](Writer& w) { w.cell(u"-2+3+cmd|' /C calc'!A0"); }, "\"'-2+3+cmd|' /C calc'!A0\""},
        {"an at sign", [](Writer& w) { w.cell(u"@SUMA(1)"); }, "\"'@SUMA(1)\""},
        {"a sign past blanks", [](Writer& w) { w.cell(u"  =1"); }, "\"'  =1\""},
        {"a leading tab", [](Writer& w) { w.cell(u"\t=1"); }, "\"'\t=1\""},
        {"a leading carriage return", [](Writer& w) { w.cell(u"\r=1"); }, "\"'\r=1\""},
        {"plain text", [](Writer& w) { w.cell(u"Café"); }, "\"Caf\xC3\xA9\""},
        {"numbers and text side by side",
         [](Writer& w) {
             w.cell(u"Té");
             w.cell(int64_t(-3));
             w.amount(-1'250);
             w.cell(u"=1");
         },
         "\"T\xC3\xA9\",-3,-12.50,\"'=1\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(line(c.write), c.cell);
    }
}

TEST(ZeltoCSVTest, AFileThatKeepsControlsAsTypedStillWritesBareNumbersAndDefusesSigns)
{
    // With signsOnly a leading tab gets no apostrophe, while a leading minus in text still does.
    EXPECT_EQ(line([](Writer& w) { w.cell(u"\tTab"); }, Guard::signsOnly), "\"\tTab\"");
    EXPECT_EQ(line([](Writer& w) { w.cell(u"-Tab"); }, Guard::signsOnly), "\"'-Tab\"");
    EXPECT_EQ(line([](Writer& w) { w.cell(int64_t(-7)); }, Guard::signsOnly), "-7");
    EXPECT_EQ(line([](Writer& w) { w.amount(-7); }, Guard::signsOnly), "-0.07");
}

TEST(ZeltoCSVTest, RowsOfBareNumbersKeepTheirSeparators)
{
    Writer writer;
    writer.row();
    writer.cell(int64_t(1));
    writer.amount(2);
    writer.row();
    writer.cell(int64_t(-1));
    // The line break comes between rows and not after the last one, and the first cell of a row
    // has no comma before it.
    EXPECT_EQ(writer.take(), QByteArray("\xEF\xBB\xBF" "1,0.02\r\n-1"));
}

}  // namespace
