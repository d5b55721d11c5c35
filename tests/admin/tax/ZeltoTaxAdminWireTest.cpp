#include <gtest/gtest.h>

#include "admin/tax/ZeltoTaxAdminWire.h"

namespace {

TEST(ZeltoTaxAdminWireTest, ServiceTimestampsReadWithOrWithoutFraction)
{
    struct Case {
        const char* text;
        // Milliseconds since 1970, or -1 for no date.
        qint64 expected;
    };
    const Case cases[] = {
        {"2025-01-31T06:00:00Z", 1738303200000},
        {"2025-01-31T06:00:00.250Z", 1738303200250},
        {"2025-01-31T00:00:00-0600", 1738303200000},
        {"2025-01-31T12:30:00+0630", 1738303200000},
        {"", -1},
        {"2025-01-31", -1},
        {"2025-01-31 06:00:00Z", -1},
        {"2025-01-31T06:00:00", -1},
        {"2025-01-31T06:00:00.Z", -1},
        {"2025-02-30T06:00:00Z", -1},
        {"2025-01-31T24:00:00Z", -1},
        {" 2025-01-31T06:00:00Z", -1},
        {"2025-01-31T06:00:00Zjunk", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto date = ZeltoTaxAdminWire::date(QString::fromLatin1(c.text));
        EXPECT_EQ(date ? date->toMSecsSinceEpoch() : -1, c.expected);
    }
}

}  // namespace
