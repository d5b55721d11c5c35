/*
 * Checks how a paper width typed by hand becomes a number and how a stored width becomes text
 * again. The first table feeds text to parse and expects a width or nothing. The second sends
 * widths through editable and display, then gives the editable text back to parse, which ties both
 * directions together.
 */
#include <gtest/gtest.h>

#include "printing/ZeltoPaperWidthInput.h"

TEST(ZeltoPaperWidthInput, ParsesMillimetresWithEitherSeparator)
{
    struct Case {
        const char* text;
        std::optional<double> width;
    };
    // Blanks around the number are dropped but not inside it, and a separator needs digits on both
    // sides: "  80 \n" is 80, while "5 7", "57." and ".5" give nothing.
    const Case cases[] = {
        {"57,5", 57.5}, {"57.5", 57.5}, {"  80 \n", 80}, {"057", 57}, {"0", 0},
        {"57.", std::nullopt}, {".5", std::nullopt}, {"1.2.3", std::nullopt}, {"1,000.5", std::nullopt},
        {"-58", std::nullopt}, {"", std::nullopt}, {"5 7", std::nullopt}, {"5e1", std::nullopt},
        {"+58", std::nullopt}, {"٥٨", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ZeltoPaperWidthInput::parse(QString::fromUtf8(c.text)), c.width);
    }
    // Digits beyond any double are refused rather than read as infinity.
    EXPECT_EQ(ZeltoPaperWidthInput::parse(QString(400, u'9')), std::nullopt);
}

TEST(ZeltoPaperWidthInput, WritesWidthsBackWithoutNoise)
{
    struct Case {
        double width;
        const char* editable;
        const char* display;
    };
    // In the fourth row display rounds to 0.3, while editable keeps the 17 digits that parse needs
    // to get the same double back.
    const Case cases[] = {
        {80, "80", "80"}, {57.5, "57.5", "57.5"}, {1000, "1000", "1000"}, {0.1 + 0.2, "0.30000000000000004", "0.3"},
        {47.125, "47.125", "47.125"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        EXPECT_EQ(ZeltoPaperWidthInput::editable(c.width), QString::fromUtf8(c.editable));
        EXPECT_EQ(ZeltoPaperWidthInput::display(c.width), QString::fromUtf8(c.display));
        // What fills an input reads back as the same width.
        EXPECT_EQ(ZeltoPaperWidthInput::parse(ZeltoPaperWidthInput::editable(c.width)), c.width);
    }
}
