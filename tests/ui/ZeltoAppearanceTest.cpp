/*
 * Checks how stored appearance text is read: an exact, case-sensitive match gives its case, and
 * other or absent text falls back to system instead of failing.
 */
#include <gtest/gtest.h>

#include "ui/ZeltoAppearance.h"

TEST(ZeltoAppearance, StoredTextReadsAsItsCaseAndAnythingElseAsSystem)
{
    struct Case {
        const char* name;
        QString stored;
        ZeltoAppearance expected;
    };
    const Case cases[] = {
        {"system", QStringLiteral("Sistema"), ZeltoAppearance::system},
        {"light", QStringLiteral("Claro"), ZeltoAppearance::light},
        {"dark", QStringLiteral("Oscuro"), ZeltoAppearance::dark},
        {"other case", QStringLiteral("claro"), ZeltoAppearance::system},
        {"English", QStringLiteral("Dark"), ZeltoAppearance::system},
        {"absent", QString(), ZeltoAppearance::system},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ZeltoAppearances::fromStored(c.stored), c.expected);
    }
    // Each case must survive the trip to its raw value and back, or a saved choice would read as
    // something else.
    for (const ZeltoAppearance appearance : ZeltoAppearances::allCases)
        EXPECT_EQ(fromRaw<ZeltoAppearance>(rawValue(appearance)), appearance);
}
