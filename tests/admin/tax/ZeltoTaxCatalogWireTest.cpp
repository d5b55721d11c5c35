/*
 * Pins the text that tax catalog requests and replies have on the wire: request targets, the JSON
 * bodies built from a draft, the decoding of replies, and the comparison of a decoded row with the
 * intent that asked for it. Cases sit in tables, and one helper turns a thrown failure into its
 * message, so a case can expect either a result or a refusal. Rows for the comparison go through
 * the reply decoder instead of being filled in by hand, which ties the two halves together. Each
 * test builds its own data, so the tests can run in any order.
 */
#include <functional>

#include <QUuid>

#include <gtest/gtest.h>

#include "admin/tax/ZeltoTaxAdminFailure.h"
#include "admin/tax/ZeltoTaxCatalogDraft.h"
#include "admin/tax/ZeltoTaxCatalogReply.h"
#include "admin/tax/ZeltoTaxCatalogResource.h"
#include "admin/tax/ZeltoTaxCatalogRow.h"

namespace {

using TaxCatalogResource = ZeltoTaxCatalogResource;
using Row = ZeltoTaxCatalogRow;
namespace Resources = ZeltoTaxCatalogResources;

// The tests compare these texts with the thrown message letter for letter, so a change of wording
// has to be made here as well.
const QString kInvalid = QStringLiteral("La clasificación o su sucursal no son válidas.");
const QString kDescription = QStringLiteral("Revisa la sucursal y la descripción de hasta 255 caracteres.");
const QString kName = QStringLiteral("Revisa el nombre. El máximo es 100 caracteres.");
const QString kParent = QStringLiteral("Selecciona una categoría de esta sucursal.");
const QString kFormat = QStringLiteral("El formato recibido de Quembino no es válido.");

// The message of the failure `action` throws (carrying neither status nor
// code), or "" when it succeeds.
QString refusalCatalogWire(const std::function<void()>& action)
{
    // Only ZeltoTaxAdminFailure is caught. Any other exception passes through to GoogleTest and
    // fails the test, so a decoder that lets a foreign exception out is not mistaken for a proper
    // refusal.
    try {
        action();
        return {};
    } catch (const ZeltoTaxAdminFailure& failure) {
        // These are EXPECT and not ASSERT because a fatal assertion returns without a value, which
        // does not compile in a function that returns a QString.
        EXPECT_FALSE(failure.status().has_value());
        EXPECT_FALSE(failure.code().has_value());
        return failure.message();
    }
}

Row category(const char* id)
{
    // Only the id and the name are set; the payload cases need no more from a parent category than
    // an id to look for.
    Row row;
    row.documentId = QString::fromLatin1(id);
    row.name = QStringLiteral("Bebidas");
    return row;
}

Row decodedRow(const char* json)
{
    // The row is wrapped as {"data":...} and read by the same decoder as a real reply. If the
    // decoder finds no row, value() throws and the test fails there instead of comparing an empty
    // row.
    return ZeltoTaxCatalogReply::record(QByteArray(R"({"data":)") + json + "}").data.value();
}

TEST(TaxCatalogWireTest, LevelsNameTheirPathLabelAndJournalSection)
{
    EXPECT_EQ(Resources::rawValue(TaxCatalogResource::categories), "categories");
    EXPECT_EQ(Resources::label(TaxCatalogResource::subcategories), "Subcategorías");
    EXPECT_EQ(Resources::journalKey(TaxCatalogResource::categories), "catalog-categories");
    EXPECT_EQ(Resources::journalKey(TaxCatalogResource::subcategories), "catalog-subcategories");
    // The journal key is the path name with "catalog-" in front. The bare "subcategories" is a
    // valid path name but no journal key, so the two look-ups cannot stand in for each other.
    EXPECT_EQ(Resources::fromJournalKey(QStringLiteral("catalog-subcategories")), TaxCatalogResource::subcategories);
    EXPECT_EQ(Resources::fromJournalKey(QStringLiteral("subcategories")), std::nullopt);
    EXPECT_EQ(Resources::fromRaw(QStringLiteral("categories")), TaxCatalogResource::categories);
}

TEST(TaxCatalogWireTest, TargetsKeepTheirQueryOrderAndRefuseWhatIsNoID)
{
    const std::optional<QString> none;
    // An id may be 200 bytes long. This one is accepted as it stands, and the same letters with
    // one more "a" make 201 and are refused.
    const QString letters(200, QLatin1Char('a'));
    struct Case {
        const char* name;
        TaxCatalogResource resource;
        std::optional<QString> branch;
        std::optional<QString> document;
        std::optional<QString> parent;
        std::optional<int> page;
        // One field serves both results, since a target starts with "/api/" and cannot be confused
        // with a message.
        QString expected;  // a target, or the refusal
    };
    // Pages run from 1 to 1000, so 0 and 1001 are refused on either side. A missing part and an
    // empty one differ: none leaves the part out of the target, while QString() fills the optional
    // with an empty id, which is refused. The order of the query is fixed, with the branch first,
    // then the parent, then the page. A parent is valid for subcategories only, and "all" passes
    // as a branch here although a draft refuses it.
    const Case cases[] = {
        {"categories page 1", TaxCatalogResource::categories, QStringLiteral("branch-1"), none, none, 1,
         QStringLiteral("/api/mobile/pos/categories?branch=branch-1&page=1&pageSize=200&includeProducts=0")},
        {"page 1000", TaxCatalogResource::categories, QStringLiteral("b"), none, none, 1000,
         QStringLiteral("/api/mobile/pos/categories?branch=b&page=1000&pageSize=200&includeProducts=0")},
        {"subcategories in order", TaxCatalogResource::subcategories, QStringLiteral("b"), none, QStringLiteral("cat_1"), 2,
         QStringLiteral("/api/mobile/pos/subcategories?branch=b&categoryDocumentId=cat_1&page=2&pageSize=200")},
        {"create: bare path", TaxCatalogResource::subcategories, none, none, none, std::nullopt,
         QStringLiteral("/api/mobile/pos/subcategories")},
        {"a record alone", TaxCatalogResource::categories, none, QStringLiteral("cat-9"), none, std::nullopt,
         QStringLiteral("/api/mobile/pos/categories/cat-9")},
        {"update", TaxCatalogResource::categories, QStringLiteral("branch-1"), QStringLiteral("cat-9"), none, std::nullopt,
         QStringLiteral("/api/mobile/pos/categories/cat-9?branch=branch-1")},
        {"look-up", TaxCatalogResource::subcategories, QStringLiteral("all"), QStringLiteral("sub-1"), none, std::nullopt,
         QStringLiteral("/api/mobile/pos/subcategories/sub-1?branch=all")},
        {"200 ASCII letters", TaxCatalogResource::categories, none, letters, none, std::nullopt,
         QStringLiteral("/api/mobile/pos/categories/") + letters},
        {"page 0", TaxCatalogResource::categories, QStringLiteral("b"), none, none, 0, kInvalid},
        {"page 1001", TaxCatalogResource::categories, QStringLiteral("b"), none, none, 1001, kInvalid},
        {"a parent for categories", TaxCatalogResource::categories, none, none, QStringLiteral("cat-1"), std::nullopt, kInvalid},
        {"a blank", TaxCatalogResource::categories, QStringLiteral("branch 1"), none, none, 1, kInvalid},
        {"a dot", TaxCatalogResource::categories, none, QStringLiteral("cat.1"), none, std::nullopt, kInvalid},
        {"an accent", TaxCatalogResource::subcategories, none, none, QStringLiteral("categoría"), 1, kInvalid},
        {"201 bytes", TaxCatalogResource::categories, none, letters + QLatin1Char('a'), none, std::nullopt, kInvalid},
        {"empty", TaxCatalogResource::categories, QString(), none, none, std::nullopt, kInvalid},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString target;
        // The target is assigned only when path() returns. After a refusal it is still empty and
        // the message is compared in its place.
        const QString refused =
            refusalCatalogWire([&] { target = Resources::path(c.resource, c.branch, c.document, c.parent, c.page); });
        EXPECT_EQ(refused.isEmpty() ? target : refused, c.expected);
    }
}

TEST(TaxCatalogWireTest, PayloadsAreTheSortedBodyOrTheirRefusal)
{
    const QString astral = QString::fromUtf8("\xF0\x9F\x8D\xB9");  // one character, two UTF-16 units
    // 98 letters and a character of two UTF-16 units give 100 units, though they are 99 characters
    // and 102 bytes of UTF-8. The name passes. With one more letter it is 101 units but exactly
    // 100 characters, and it is refused, so the limit counts UTF-16 units.
    const QString name100 = QString(98, QLatin1Char('n')) + astral;
    // The categories a subcategory may choose its parent from. A draft naming cat-1 is accepted
    // against this list; cat-2, or an empty list, gives the parent refusal.
    const std::vector<Row> categories{category("cat-1")};
    struct Case {
        const char* name;
        TaxCatalogResource resource;
        ZeltoTaxCatalogDraft draft;
        QString branch;
        std::vector<Row> categories;
        QByteArray body;  // empty: refused with `refused`
        QString refused;
    };
    // The members of a body come in alphabetical order and without spaces, so the bytes can be
    // compared directly. Name and description are trimmed first: "  Bebidas \n" is sent as
    // "Bebidas", and a name of three spaces is refused as empty. The first draft carries a parent
    // although it is for a category, and its body leaves that parent out. An empty description is
    // sent as "" and not dropped.
    const Case cases[] = {
        {"a category: four members, trimmed", TaxCatalogResource::categories, {QStringLiteral("  Bebidas \n"), QStringLiteral(" Frías "), true, QStringLiteral("cat-1")},
         QStringLiteral("branch-1"), {},
         R"({"branchDocumentId":"branch-1","description":"Frías","is_global":true,"name":"Bebidas"})", {}},
        {"a subcategory: five members", TaxCatalogResource::subcategories, {QStringLiteral("Refrescos"), QString(), false, QStringLiteral("cat-1")},
         QStringLiteral("branch-1"), categories,
         R"({"branchDocumentId":"branch-1","categoryDocumentId":"cat-1","description":"","is_global":false,"name":"Refrescos"})",
         {}},
        {"100 units with an astral character", TaxCatalogResource::categories, {name100, QString(), false, {}},
         QStringLiteral("b"), {},
         QByteArray(R"({"branchDocumentId":"b","description":"","is_global":false,"name":")") + name100.toUtf8() + "\"}", {}},
        {"101 units", TaxCatalogResource::categories, {name100 + QLatin1Char('n'), QString(), false, {}}, QStringLiteral("b"), {}, {}, kName},
        {"only spaces", TaxCatalogResource::categories, {QStringLiteral("   "), QString(), false, {}}, QStringLiteral("b"), {}, {}, kName},
        {"description of 255", TaxCatalogResource::categories, {QStringLiteral("A"), QString(255, QLatin1Char('d')), false, {}},
         QStringLiteral("b"), {},
         QByteArray(R"({"branchDocumentId":"b","description":")") + QByteArray(255, 'd') + R"(","is_global":false,"name":"A"})",
         {}},
        {"description of 256", TaxCatalogResource::categories, {QStringLiteral("A"), QString(256, QLatin1Char('d')), false, {}},
         QStringLiteral("b"), {}, {}, kDescription},
        {"branch all", TaxCatalogResource::categories, {QStringLiteral("A"), QString(), false, {}}, QStringLiteral("all"), {}, {}, kDescription},
        {"branch not an id", TaxCatalogResource::categories, {QStringLiteral("A"), QString(), false, {}}, QStringLiteral("b 1"), {}, {}, kDescription},
        {"a subcategory with no categories", TaxCatalogResource::subcategories, {QStringLiteral("A"), QString(), false, QStringLiteral("cat-1")},
         QStringLiteral("b"), {}, {}, kParent},
        {"a subcategory of another branch's category", TaxCatalogResource::subcategories, {QStringLiteral("A"), QString(), false, QStringLiteral("cat-2")},
         QStringLiteral("b"), categories, {}, kParent},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray body;
        // After a refusal the body keeps its initial empty value, so the second check also proves
        // that nothing was produced along with the message.
        const QString refused = refusalCatalogWire([&] { body = c.draft.payload(c.resource, c.branch, c.categories); });
        EXPECT_EQ(refused, c.refused);
        EXPECT_EQ(body, c.body);
    }
}

TEST(TaxCatalogWireTest, ARowMatchesOnlyTheRecordItsIntentWouldMake)
{
    ZeltoTaxAdminIntent create;
    create.id = QUuid::createUuid();
    create.resource = QStringLiteral("catalog-subcategories");
    create.method = QStringLiteral("POST");
    create.body = R"({"branchDocumentId":"branch-1","categoryDocumentId":"cat-1","description":"","is_global":false,"name":"Refrescos"})";
    // The baseline lists ids a created record cannot have. With sub-1 in it, a row sub-2 can be
    // the new record, while a row sub-1 with the same contents cannot.
    create.baseline = {QStringLiteral("sub-1")};
    // The copy keeps the baseline with sub-1 in it, and the update still matches a row with that
    // id. For a PUT the document id decides, not the baseline.
    ZeltoTaxAdminIntent update = create;
    update.method = QStringLiteral("PUT");
    update.documentID = QStringLiteral("sub-1");
    // This body names no category, which is why a row under cat-9 still matches the update.
    update.body = R"({"branchDocumentId":"branch-1","description":"Frías","is_global":true,"name":"Refrescos"})";
    // The null description has to count as equal to the "" in the intent's body.
    const char* created = R"({"documentId":"sub-2","name":"Refrescos","description":null,"is_global":false,
                              "branch":{"documentId":"branch-1"},"category":{"documentId":"cat-1"}})";
    struct Case {
        const char* name;
        // A reference, so both intents must outlive the table; they are locals declared before it.
        const ZeltoTaxAdminIntent& intent;
        const char* row;
        bool matches;
    };
    // The comparison is exact. "refrescos" is not "Refrescos", and "Frías " with a space at its
    // end is not "Frías". A missing is_global does not count as false, even when the intent asked
    // for false. A create needs both the branch and the category in the row, while the update
    // matches without a branch.
    const Case cases[] = {
        {"the created record, description absent", create, created, true},
        {"is_global absent", create,
         R"({"documentId":"sub-2","name":"Refrescos","branch":{"documentId":"branch-1"},"category":{"documentId":"cat-1"}})", false},
        {"an id of the baseline", create,
         R"({"documentId":"sub-1","name":"Refrescos","is_global":false,"branch":{"documentId":"branch-1"},"category":{"documentId":"cat-1"}})",
         false},
        {"no branch", create, R"({"documentId":"sub-2","name":"Refrescos","is_global":false,"category":{"documentId":"cat-1"}})", false},
        {"another branch", create,
         R"({"documentId":"sub-2","name":"Refrescos","is_global":false,"branch":{"documentId":"branch-2"},"category":{"documentId":"cat-1"}})",
         false},
        {"no category", create, R"({"documentId":"sub-2","name":"Refrescos","is_global":false,"branch":{"documentId":"branch-1"}})", false},
        {"another category", create,
         R"({"documentId":"sub-2","name":"Refrescos","is_global":false,"branch":{"documentId":"branch-1"},"category":{"documentId":"cat-3"}})",
         false},
        {"another case", create,
         R"({"documentId":"sub-2","name":"refrescos","is_global":false,"branch":{"documentId":"branch-1"},"category":{"documentId":"cat-1"}})",
         false},
        {"an id that is no id", create,
         R"({"documentId":"sub 2","name":"Refrescos","is_global":false,"branch":{"documentId":"branch-1"},"category":{"documentId":"cat-1"}})",
         false},
        {"the update, any category, no branch needed", update,
         R"({"documentId":"sub-1","name":"Refrescos","description":"Frías","is_global":true,"category":{"documentId":"cat-9"}})", true},
        {"the update on another id", update,
         R"({"documentId":"sub-3","name":"Refrescos","description":"Frías","is_global":true})", false},
        {"the update with another description", update,
         R"({"documentId":"sub-1","name":"Refrescos","description":"Frías ","is_global":true})", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(decodedRow(c.row).matches(c.intent, QStringLiteral("branch-1")), c.matches);
    }
    // Here the description is absent from both the body and the row, and that is no match: an
    // intent has to state its description before a row can agree with it.
    ZeltoTaxAdminIntent noDescription = update;
    noDescription.body = R"({"branchDocumentId":"branch-1","is_global":false,"name":"Refrescos"})";
    EXPECT_FALSE(decodedRow(R"({"documentId":"sub-1","name":"Refrescos","is_global":false})").matches(noDescription, "branch-1"));
    // The body is valid JSON but a list, not an object. The answer has to be false and not an
    // exception, which would end the test.
    ZeltoTaxAdminIntent broken = update;
    broken.body = "[1]";
    EXPECT_FALSE(decodedRow(R"({"documentId":"sub-1","name":"Refrescos","is_global":true})").matches(broken, "branch-1"));
}

TEST(TaxCatalogWireTest, RepliesDecodeWholeOrNotAtAll)
{
    // Unknown members such as "extra" are ignored. The nested s1 has no name and is accepted,
    // because a reference needs its id alone, while a row of the list itself is refused without a
    // name.
    const ZeltoTaxCatalogReply::Listing listing = ZeltoTaxCatalogReply::listing(
        R"({"data":[{"documentId":"c1","name":"A","extra":1,"subcategories":[{"documentId":"s1"}]}],
            "meta":{"pagination":{"page":1,"pageCount":3,"total":401}}})");
    // Fatal on purpose, because the checks below index the first row.
    ASSERT_EQ(listing.data.size(), 1u);
    EXPECT_EQ(listing.pageCount, 3);
    EXPECT_EQ(listing.data[0].subcategories->at(0).documentId, "s1");
    // A missing page count is allowed and stays empty. One of the wrong type, such as "2" in
    // quotes, makes the whole reply invalid, as the table below shows.
    EXPECT_EQ(ZeltoTaxCatalogReply::listing(R"({"data":[],"meta":{}})").pageCount, std::nullopt);
    const ZeltoTaxCatalogReply::Deletion deletion =
        ZeltoTaxCatalogReply::deletion(R"({"deleted":true,"data":{"documentId":"c1"}})");
    EXPECT_TRUE(deletion.deleted);
    EXPECT_EQ(deletion.documentId, "c1");
    EXPECT_EQ(ZeltoTaxCatalogReply::record(R"({"missing":true})").missing, true);
    EXPECT_FALSE(ZeltoTaxCatalogReply::record(R"({"missing":true})").data.has_value());

    // The decoded values are dropped, since only the throw counts. One wrong member is enough to
    // refuse the whole reply; no partial result comes back.
    const struct {
        const char* name;
        std::function<void()> decode;
    } refused[] = {
        {"no data", [] { ZeltoTaxCatalogReply::listing(R"({"meta":{}})"); }},
        {"a row without a name", [] { ZeltoTaxCatalogReply::listing(R"({"data":[{"documentId":"c1"}]})"); }},
        {"a reference without its id", [] { ZeltoTaxCatalogReply::listing(R"({"data":[{"documentId":"c1","name":"A","branch":{}}]})"); }},
        {"is_global as text", [] { ZeltoTaxCatalogReply::listing(R"({"data":[{"documentId":"c1","name":"A","is_global":"true"}]})"); }},
        {"a page count as text", [] { ZeltoTaxCatalogReply::listing(R"({"data":[],"meta":{"pagination":{"pageCount":"2"}}})"); }},
        {"a cut reply", [] { ZeltoTaxCatalogReply::record("{\"data\":"); }},
        {"a list", [] { ZeltoTaxCatalogReply::record("[]"); }},
        {"a deletion without data", [] { ZeltoTaxCatalogReply::deletion(R"({"deleted":true})"); }},
        {"missing as text", [] { ZeltoTaxCatalogReply::record(R"({"missing":"no"})"); }},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        // All of these share one message, whichever part of the reply was wrong.
        EXPECT_EQ(refusalCatalogWire(c.decode), kFormat);
    }
}

}  // namespace
