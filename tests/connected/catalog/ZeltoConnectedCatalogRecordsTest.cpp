/*
 * Checks how connected catalog records are decoded from JSON text, which values they accept, and
 * the rules for stock requests, stock replies and replenishment. Record tests pass their text
 * through one helper that turns the thrown error type into an outcome, so a table can tell a value
 * refused by a record's rule from JSON the reader could not take. Stock tests catch the errors
 * themselves, because those calls throw a different error type. The tests share no state, so they
 * can run in any order, and each table row is named in the failure trace.
 */
#include <functional>

#include <gtest/gtest.h>

#include "connected/catalog/ZeltoConnectedCatalogCategory.h"
#include "connected/catalog/ZeltoConnectedCatalogError.h"
#include "connected/catalog/ZeltoConnectedProductPage.h"
#include "connected/catalog/ZeltoConnectedShift.h"
#include "connected/catalog/ZeltoConnectedStockAvailability.h"
#include "connected/session/ZeltoConnectedError.h"
#include "domain/ZeltoInventorySummary.h"
#include "support/FakeServiceCatalog.h"

using ZeltoConnectedJson::fromJson;

namespace {

// The two failures are kept apart on purpose: invalidResponse is a catalog error thrown while
// decoding, readerFailure is a JsonError.
enum class Outcome { decoded, invalidResponse, readerFailure };

// Parsing and conversion both run inside the try, so malformed text and a missing or mistyped
// field end alike as readerFailure. The optional holds a record only when the outcome is decoded.
// An exception of another type is not caught here and fails the test.
template <typename T>
std::pair<Outcome, std::optional<T>> decode(const std::string& text)
{
    try {
        return {Outcome::decoded, fromJson<T>(parseJson(text))};
    } catch (const ZeltoConnectedCatalogError& error) {
        // The catch matches on type alone, so without this check a different catalog error would
        // pass as invalidResponse.
        EXPECT_EQ(error, ZeltoConnectedCatalogError::invalidResponse());
        return {Outcome::invalidResponse, std::nullopt};
    } catch (const JsonError&) {
        return {Outcome::readerFailure, std::nullopt};
    }
}

// Returned as text so that it can be spliced into a larger JSON literal by concatenation.
std::string productText()
{
    return writeJson(FakeServiceCatalog::product("p1", "Té", "T-1"));
}

TEST(ZeltoConnectedProductPage, PagingIsOptionalButPageCountIsNot)
{
    const std::string product = productText();
    struct Case {
        const char* name;
        std::string text;
        Outcome outcome;
        bool paged = false;
    };
    // A pageCount of 0 is enough for pagination to exist, while a pagination object without that
    // key fails the page instead of being ignored. One bad product likewise fails the whole page:
    // it is not skipped, even when a good one stands before it.
    const Case cases[] = {
        {"no meta", R"({"data": [)" + product + "]}", Outcome::decoded},
        {"meta without pagination", R"({"data": [], "meta": {}})", Outcome::decoded},
        {"pagination with page count", R"({"data": [], "meta": {"pagination": {"pageCount": 0}}})", Outcome::decoded, true},
        {"pagination without page count", R"({"data": [], "meta": {"pagination": {"page": 1}}})", Outcome::readerFailure},
        {"no data", R"({"meta": {}})", Outcome::readerFailure},
        {"one broken product", R"({"data": [)" + product + R"(, {"documentId": ""}]})", Outcome::readerFailure},
        {"one product of a negative price",
         R"({"data": [)" + writeJson(FakeServiceCatalog::product("p2", "B", "B", {{"price", JsonValue::number("-1")}}))
             + "]}",
         Outcome::invalidResponse},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto [outcome, page] = decode<ZeltoConnectedProductPage>(c.text);
        EXPECT_EQ(outcome, c.outcome);
        // Rows that fail to decode have no page, so their paged value is never compared.
        if (page) {
            EXPECT_EQ(page->pagination.has_value(), c.paged);
        }
    }
}

TEST(ZeltoConnectedCatalogCategory, DecodingKeysAndIdentityRule)
{
    // The argument lands inside the subcategories array. Only the record is returned and callers
    // dereference it at once, so the text passed in must decode.
    const auto category = [](const char* extra) {
        return decode<ZeltoConnectedCatalogCategory>(
                   std::string(R"({"id": 1, "documentId": "c1", "name": "Bebidas", "subcategories": [)") + extra + "]}")
            .second;
    };
    // The two spellings carry opposite values to show which one is read: is_global wins. The next
    // record has only isGlobal and still decodes, but the flag is not set by it.
    auto global = decode<ZeltoConnectedCatalogCategory>(
        R"({"id": 1, "documentId": "c1", "name": "B", "subcategories": [], "is_global": true, "isGlobal": false})");
    ASSERT_TRUE(global.second);
    EXPECT_EQ(global.second->isGlobal, true);
    auto productStyle =
        decode<ZeltoConnectedCatalogCategory>(R"({"id": 1, "documentId": "c1", "name": "B", "subcategories": [], "isGlobal": true})");
    ASSERT_TRUE(productStyle.second);
    EXPECT_FALSE(productStyle.second->isGlobal);
    EXPECT_TRUE(category("")->hasValidIdentity());
    // The subcategory with id 0 decodes without error. It is hasValidIdentity on the parent, whose
    // own identity is fine, that turns false.
    EXPECT_FALSE(category(R"({"id": 0, "documentId": "s", "name": "S"})")->hasValidIdentity());
    EXPECT_EQ(decode<ZeltoConnectedCatalogCategory>(R"({"id": 1, "documentId": "c1", "name": "B"})").first,
              Outcome::readerFailure);
    EXPECT_EQ(decode<ZeltoConnectedCatalogCategory>(
                  R"({"id": 1, "documentId": "c1", "name": "B", "subcategories": [], "branch": {}})")
                  .first,
              Outcome::readerFailure);

    using Category = ZeltoConnectedCatalogCategory;
    struct Case {
        const char* name;
        int64_t id;
        QString documentId;
        QString title;
        bool valid;
    };
    // The upper id bound is 2^53 - 1, beyond which a double no longer represents every integer
    // exactly. The document id is limited by encoded bytes, not characters: 64 characters of two
    // bytes make 128 and pass, 65 make 130 and fail.
    const Case cases[] = {
        {"id 1", 1, "c", "N", true},
        {"id 2^53 - 1", 9'007'199'254'740'991, "c", "N", true},
        {"id 0", 0, "c", "N", false},
        {"id 2^53", 9'007'199'254'740'992, "c", "N", false},
        {"128 ASCII characters", 1, QString(128, u'a'), "N", true},
        {"129 ASCII characters", 1, QString(129, u'a'), "N", false},
        {"64 two-byte characters", 1, QString(64, QChar(0x00F1)), "N", true},
        {"65 two-byte characters", 1, QString(65, QChar(0x00F1)), "N", false},
        {"empty document id", 1, "", "N", false},
        {"name of spaces", 1, "c", "   ", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Category::validIdentity(c.id, c.documentId, c.title), c.valid);
    }
}

TEST(ZeltoConnectedShift, DecodingAmountsRelationsAndTheOpenRule)
{
    // The extra text follows a complete member, so it must be empty or begin with a comma.
    const auto shift = [](const std::string& extra) {
        return decode<ZeltoConnectedShift>(R"({"documentId": "s1", "session_status": "open")" + extra + "}");
    };
    struct OpenCase {
        const char* name;
        std::string extra;
        bool open;
    };
    // A rejected approval leaves the shift open, while a pending one does not. The close payload
    // counts by presence, not content: an empty object blocks, and null is the same as leaving the
    // key out.
    const OpenCase openCases[] = {
        {"open, approval rejected", R"(, "approval_status": "rejected")", true},
        {"approval pending", R"(, "approval_status": "pending")", false},
        {"closing", R"(, "closure_status": "closing")", false},
        {"closure open", R"(, "closure_status": "open", "approval_status": "none")", true},
        {"close payload of an empty object", R"(, "pending_close_payload_json": {})", false},
        {"close payload null", R"(, "pending_close_payload_json": null)", true},
    };
    for (const auto& c : openCases) {
        SCOPED_TRACE(c.name);
        const auto decoded = shift(c.extra).second;
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->isOpen(), c.open);
    }
    // The status is compared with its case, so "Open" decodes but does not count as open.
    EXPECT_FALSE(decode<ZeltoConnectedShift>(R"({"documentId": "s1", "session_status": "Open"})").second->isOpen());
    EXPECT_EQ(decode<ZeltoConnectedShift>(R"({"documentId": "", "session_status": "open"})").first,
              Outcome::invalidResponse);

    struct AmountCase {
        const char* name;
        std::string value;
        Outcome outcome;
        std::optional<int64_t> cents = std::nullopt;
    };
    // The same bad amount fails differently by its JSON type: "-5" as text is an invalidResponse,
    // -5 as a number is a readerFailure. The row with leading zeros has more digits than an
    // int64_t can hold, yet gives 150000, so text must not be refused for its length alone. Null
    // decodes to no amount, which is distinct from zero.
    const AmountCase amounts[] = {
        {"a number", "150000", Outcome::decoded, 150000},
        {"digits as text", R"("150000")", Outcome::decoded, 150000},
        {"digits with leading zeros", R"("0000000000000000000000150000")", Outcome::decoded, 150000},
        {"null", "null", Outcome::decoded, std::nullopt},
        {"a minus sign", R"("-5")", Outcome::invalidResponse},
        {"a decimal separator", R"("1.5")", Outcome::invalidResponse},
        {"an empty text", R"("")", Outcome::invalidResponse},
        {"above the largest, as text", R"("1000000000001")", Outcome::invalidResponse},
        {"a negative number", "-5", Outcome::readerFailure},
        {"a fraction", "1.5", Outcome::readerFailure},
        {"above the largest, as a number", "1000000000001", Outcome::readerFailure},
        {"a boolean", "true", Outcome::readerFailure},
    };
    for (const auto& c : amounts) {
        SCOPED_TRACE(c.name);
        const auto [outcome, decoded] = shift(R"(, "opening_cash_cents": )" + c.value);
        EXPECT_EQ(outcome, c.outcome);
        if (decoded) {
            EXPECT_EQ(decoded->openingCashCents, c.cents);
        }
    }

    // A relation may come flat or wrapped in data and attributes. In the wrapped form documentId
    // sits beside attributes but the branch lies inside it, and both forms must give the same ids.
    const auto flat = shift(R"(, "register": {"documentId": "R", "branch": {"documentId": "B"}})").second;
    const auto wrapped =
        shift(R"(, "register": {"data": {"documentId": "R", "attributes": {"branch": {"data": {"documentId": "B"}}}}})")
            .second;
    ASSERT_TRUE(flat && wrapped);
    for (const auto& s : {*flat, *wrapped}) {
        EXPECT_EQ(s.registerID, QStringLiteral("R"));
        EXPECT_EQ(s.registerBranchID, QStringLiteral("B"));
    }
    EXPECT_EQ(shift(R"(, "branch": "B")").first, Outcome::readerFailure);
}

TEST(ZeltoConnectedStockAvailability, RequestLimits)
{
    QStringList five;
    for (int i = 0; i < 500; ++i)
        five.append(QStringLiteral("p%1").arg(i));
    struct Case {
        const char* name;
        QStringList ids;
        bool accepted;
    };
    // The extra id differs from all the others, so that row fails on the count and not as a
    // duplicate.
    const Case cases[] = {
        {"500 distinct ids", five, true},
        {"501 ids", five + QStringList{"extra"}, false},
        {"no ids", {}, false},
        {"an id twice", {"a", "a"}, false},
        {"128 bytes", {QString(128, u'x')}, true},
        {"129 bytes", {QString(129, u'x')}, false},
        {"letters, digits, dash and underscore", {"A-1_b"}, true},
        {"a blank", {"A 1"}, false},
        {"a letter outside ASCII", {QStringLiteral("Ñ1")}, false},
        {"empty", {""}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            const QByteArray body = ZeltoConnectedStockAvailability::request(c.ids);
            // Reached only when request did not throw, so a row that should be refused but is
            // accepted fails here. The catch below covers the opposite case.
            EXPECT_TRUE(c.accepted);
            EXPECT_TRUE(body.startsWith(R"({"productDocumentIds":[")"));
        } catch (const ZeltoConnectedError& error) {
            EXPECT_FALSE(c.accepted);
            EXPECT_EQ(error, ZeltoConnectedError::invalidResponse());
        }
    }
    // Ids keep the order they were given in; they are not sorted.
    EXPECT_EQ(ZeltoConnectedStockAvailability::request({"b", "a"}), QByteArray(R"({"productDocumentIds":["b","a"]})"));
}

TEST(ZeltoConnectedStockAvailability, ReplyIsCheckedAgainstTheRequest)
{
    enum class Result { map, invalidResponse, readerFailure };
    struct Case {
        const char* name;
        const char* reply;
        Result result;
        size_t entries = 0;
    };
    // The ids asked for are a and b. A reply may leave some out, even both, but may not add or
    // repeat one. Of the three figures only the physical one may be negative. In the row with
    // three entries the last has to be a repeat or an unknown id, as only two were asked.
    const Case cases[] = {
        {"empty list", R"({"products": []})", Result::map, 0},
        {"negative physical figure", R"({"products": [{"productDocumentId": "a", "physicalQuantity": -2, "reservedQuantity": 0, "availableQuantity": 0}]})",
         Result::map, 1},
        {"negative available figure", R"({"products": [{"productDocumentId": "a", "availableQuantity": -1}]})",
         Result::invalidResponse},
        {"negative reserved figure", R"({"products": [{"productDocumentId": "a", "reservedQuantity": -1}]})",
         Result::invalidResponse},
        {"an id twice", R"({"products": [{"productDocumentId": "a"}, {"productDocumentId": "a"}]})",
         Result::invalidResponse},
        {"an id not asked", R"({"products": [{"productDocumentId": "a"}, {"productDocumentId": "z"}]})",
         Result::invalidResponse},
        {"more entries than ids", R"({"products": [{"productDocumentId": "a"}, {"productDocumentId": "b"}, {"productDocumentId": "a"}]})",
         Result::invalidResponse},
        {"no products key", R"({})", Result::readerFailure},
        {"an entry without its id", R"({"products": [{"physicalQuantity": 1}]})", Result::readerFailure},
        {"a fractional figure", R"({"products": [{"productDocumentId": "a", "physicalQuantity": 1.5}]})",
         Result::readerFailure},
        {"not JSON", "products", Result::readerFailure},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            const auto map = ZeltoConnectedStockAvailability::response(c.reply, {"a", "b"});
            EXPECT_EQ(c.result, Result::map);
            EXPECT_EQ(map.size(), c.entries);
        } catch (const ZeltoConnectedError& error) {
            EXPECT_EQ(c.result, Result::invalidResponse);
            EXPECT_EQ(error, ZeltoConnectedError::invalidResponse());
        } catch (const JsonError&) {
            EXPECT_EQ(c.result, Result::readerFailure);
        }
    }
    // The figures are physical, reserved and available, in that order. A missing reserved figure
    // gives the unconfirmed text even though the other two are known, whereas a missing available
    // figure changes nothing, since the text does not show it.
    EXPECT_EQ((ZeltoConnectedStockAvailability{"a", 5, std::nullopt, 5}).detail(),
              QStringLiteral("Disponibilidad sin confirmar"));
    EXPECT_EQ((ZeltoConnectedStockAvailability{"a", 0, 0, std::nullopt}).detail(), QStringLiteral("0 físicas · 0 reservadas"));
    EXPECT_EQ((ZeltoConnectedStockAvailability{"a", 1200, 3, 1197}).detail(),
              QStringLiteral("1,200 físicas · 3 reservadas"));
}

TEST(ZeltoInventorySummary, ReorderPointBeforeMinimum)
{
    struct Case {
        const char* name;
        int64_t stock;
        std::optional<int64_t> minimum;
        std::optional<int64_t> reorderPoint;
        bool needs;
    };
    // The reorder point is inclusive, so stock 0 at point 0 needs replenishment. When set it
    // replaces the minimum: stock 5 is above point 3, so the answer is no although the minimum is
    // 10. A point of -1 counts as not set, and 5 is then measured against 10. With neither set,
    // even negative stock asks for nothing.
    const Case cases[] = {
        {"at the reorder point", 0, std::nullopt, 0, true},
        {"above the reorder point, below the minimum", 5, 10, 3, false},
        {"negative reorder point falls back to the minimum", 5, 10, -1, true},
        {"nothing set", -3, std::nullopt, std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ZeltoInventorySummary::needsReplenishment(c.stock, c.minimum, c.reorderPoint), c.needs);
    }
}

}  // namespace
