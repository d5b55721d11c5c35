/*
 * Checks the stock query from both ends without any network: the body built for a list of article
 * ids, the reply parsed against that same list, and the text shown for one article's figures. A
 * request that breaks a limit throws before any body exists. A reply yields a map keyed by id, or
 * throws as a whole, so one bad row discards the good ones too.
 */
#include <gtest/gtest.h>

#include "connected/catalog/ZeltoConnectedStockAvailability.h"
#include "connected/session/ZeltoConnectedError.h"

namespace {

using Stock = ZeltoConnectedStockAvailability;

// Ids differ and stay short, so 501 of them can fail only for their count, not as duplicates or
// for length.
QStringList ids(int count)
{
    QStringList list;
    for (int i = 0; i < count; ++i)
        list.append(QStringLiteral("prod-%1").arg(i));
    return list;
}

TEST(ZeltoConnectedStockAvailability, RequestLimits)
{
    struct Case {
        const char* name;
        QStringList ids;
        bool accepted;
    };
    const Case cases[] = {
        {"500 ids", ids(500), true},
        {"501 ids", ids(501), false},
        {"no id", {}, false},
        {"an id twice", {"prod-1", "prod-1"}, false},
        {"128 bytes", {QString(128, 'a')}, true},
        {"129 bytes", {QString(129, 'a')}, false},
        {"letters, digits, hyphen, underscore", {"A-1_b"}, true},
        {"a blank", {"A 1"}, false},
        {"a letter outside ASCII", {QString::fromUtf8("Ñ1")}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.accepted) {
            // Parsed back rather than compared as text: one key alone, and as many ids as were
            // given.
            const JsonValue body = parseJson(Stock::request(c.ids));
            EXPECT_EQ(body.object().size(), 1u);
            EXPECT_EQ(body.find("productDocumentIds")->array().size(), size_t(c.ids.size()));
        } else {
            EXPECT_THROW(Stock::request(c.ids), ZeltoConnectedError);
        }
    }
    EXPECT_EQ(Stock::request({"b", "a"}), QByteArray(R"({"productDocumentIds":["b","a"]})")) << "in the caller's order";
}

TEST(ZeltoConnectedStockAvailability, ReplyIsTakenWholeOrRefused)
{
    const QStringList asked{"p1", "p2"};
    EXPECT_TRUE(Stock::response(R"({"products":[]})", asked).empty());
    const auto map = Stock::response(
        R"({"products":[{"productDocumentId":"p1","physicalQuantity":-2,"reservedQuantity":0,"availableQuantity":0}],"extra":1})", asked);
    // An asked id the reply leaves out, here p2, is simply absent from the map. Unknown keys are
    // ignored, and physical stock may be negative.
    ASSERT_EQ(map.size(), 1u);
    EXPECT_EQ(map.at("p1"), (Stock{"p1", -2, 0, 0}));

    // Well-formed rows that break a rule: a negative available or reserved quantity, a repeated
    // id, an id not asked for.
    for (const char* refused : {R"({"products":[{"productDocumentId":"p1","availableQuantity":-1}]})",
                                R"({"products":[{"productDocumentId":"p1","reservedQuantity":-1}]})",
                                R"({"products":[{"productDocumentId":"p1"},{"productDocumentId":"p1"}]})",
                                R"({"products":[{"productDocumentId":"p3"}]})",
                                R"({"products":[{"productDocumentId":"p1"},{"productDocumentId":"p2"},{"productDocumentId":"p3"}]})"}) {
        SCOPED_TRACE(refused);
        EXPECT_THROW(Stock::response(refused, asked), ZeltoConnectedError);
    }
    // A wrong shape throws the parser's own error type instead, also for a fractional quantity.
    for (const char* unreadable : {"[]", R"({"items":[]})", R"({"products":[{"physicalQuantity":1}]})",
                                   R"({"products":[{"productDocumentId":"p1","physicalQuantity":1.5}]})"}) {
        SCOPED_TRACE(unreadable);
        EXPECT_THROW(Stock::response(unreadable, asked), JsonError);
    }
}

TEST(ZeltoConnectedStockAvailability, Detail)
{
    // One missing figure is enough to withhold the other two.
    EXPECT_EQ((Stock{"p", 5, std::nullopt, 5}).detail(), "Disponibilidad sin confirmar");
    EXPECT_EQ((Stock{"p", 0, 0, 0}).detail(), QString::fromUtf8("0 físicas · 0 reservadas"));
    EXPECT_EQ((Stock{"p", 1200, 3, 1197}).detail(), QString::fromUtf8("1,200 físicas · 3 reservadas"));
}

}  // namespace
