#include <gtest/gtest.h>

#include "printing/ZeltoThermalDispatch.h"

namespace {

// What the settings give back is a whole dispatch or none: a missing key, a
// route the printer does not have, or a date no dispatch can have (and no
// count of milliseconds can hold) is none.
TEST(ZeltoThermalDispatch, StoredBytesAreAWholeDispatchOrNone)
{
    struct Case {
        const char* name;
        const char* date;
        const char* route;
        bool read;
    };
    const Case cases[] = {
        {"a dispatch", "762905221.5", "tcp", true},
        {"a thousand years on", "32350000000", "serial", true},
        {"a route it does not have", "762905221.5", "fax", false},
        {"a date past a count of milliseconds", "1e300", "tcp", false},
        {"as far back", "-1e300", "tcp", false},
        {"further than any dispatch", "1.5e11", "tcp", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray stored = QByteArray(R"({"date":)") + c.date + R"(,"route":")" + c.route
                                  + R"(","target":"192.168.0.50:9100","message":"Conexión verificada.","accepted":true})";
        const std::optional<ZeltoThermalDispatch> dispatch = ZeltoThermalDispatch::decoded(stored);
        EXPECT_EQ(dispatch.has_value(), c.read);
        if (dispatch) {
            EXPECT_EQ(ZeltoThermalDispatch::decoded(dispatch->encoded()), dispatch) << "written back as read";
        }
    }
    EXPECT_FALSE(ZeltoThermalDispatch::decoded(R"({"date":762905221.5,"route":"tcp","target":"x","message":"y"})"));
}

}  // namespace
