/*
 * Checks which scanned or typed texts are read as a local folio number and which give no value.
 */
#include <gtest/gtest.h>

#include "local/engine/ZeltoScanInput.h"

namespace {

TEST(ZeltoScanInputTest, ReadsLocalFolios)
{
    struct Case {
        const char* name;
        QString text;
        std::optional<int64_t> folio;
    };
    // Blanks around the text and one leading hash are dropped; what remains must be ASCII digits
    // with a value above zero. The twenty nines exceed the int64_t maximum, 9223372036854775807,
    // and must give no value instead of a wrapped number.
    const Case cases[] = {
        {"hash and padded number", QStringLiteral("#00012"), 12},
        {"padded number", QStringLiteral("00012"), 12},
        {"blanks and a line break around", QStringLiteral("  12\n"), 12},
        {"hash followed by zero", QStringLiteral("#0"), std::nullopt},
        {"lone hash", QStringLiteral("#"), std::nullopt},
        {"two hashes", QStringLiteral("##12"), std::nullopt},
        {"digits and a letter", QStringLiteral("12a"), std::nullopt},
        {"sign", QStringLiteral("+12"), std::nullopt},
        {"non-ASCII digits", QStringLiteral("١٢"), std::nullopt},
        {"inner blank", QStringLiteral("1 2"), std::nullopt},
        {"empty", QString(), std::nullopt},
        {"too long for a number", QStringLiteral("99999999999999999999"), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ZeltoScanInput::localFolio(c.text), c.folio);
    }
}
}  // namespace
