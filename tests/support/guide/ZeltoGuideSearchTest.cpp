/*
 * Checks that searching the guide ignores capitals and accents, needs every term of the query, and
 * keeps catalogue order. Most checks flatten the chapters found into a list of lesson ids, so
 * comparing two lists tests both their content and their order. Searches are limited to one mode,
 * which is why the same word can find a lesson in one mode and nothing in another.
 */
#include <gtest/gtest.h>

#include <QStringList>

#include "support/guide/ZeltoGuideSearch.h"

namespace {

// Walks chapters and then lessons in the order given, without sorting or removing duplicates, so
// faults of either kind stay visible to the tests.
QStringList ids(const std::vector<ZeltoGuideChapter>& chapters)
{
    QStringList found;
    for (const ZeltoGuideChapter& chapter : chapters)
        for (const ZeltoGuideLesson& lesson : chapter.lessons)
            found.append(lesson.id);
    return found;
}

QStringList search(ZeltoGuideMode mode, const QString& query)
{
    return ids(ZeltoGuideSearch::chapters(mode, query));
}

TEST(ZeltoGuideSearchTest, FoldsAndSplitsTheQuery)
{
    const ZeltoGuideMode demo = ZeltoGuideMode::demonstration;
    const QStringList catalogo = search(demo, QStringLiteral("catalogo"));
    // The rows below use this list as their expected value; were it empty, they would pass on a
    // search that finds nothing.
    ASSERT_FALSE(catalogo.isEmpty());
    EXPECT_TRUE(catalogo.contains("register.add-items"));

    const QStringList all = search(demo, QString());
    const QStringList vc = search(demo, QStringLiteral("venta caja"));
    struct Case {
        const char* name;
        QString query;
        QStringList expected;
    };
    // Each row must give the same list as its plain form: a query of three spaces acts as no
    // query, and a tab or no-break space parts terms as a space does.
    const Case cases[] = {
        {"capitals and accent", QStringLiteral("CATÁLOGO"), catalogo},
        {"capital and accent", QStringLiteral("Catálogo"), catalogo},
        {"spaces only", QStringLiteral("   "), all},
        {"tab between terms", QStringLiteral("venta\tcaja"), vc},
        {"no-break space between terms", QStringLiteral("venta\u00A0caja"), vc},
        {"terms in the other order", QStringLiteral("caja venta"), vc},
        {"found only in other modes", QStringLiteral("cfdi"), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(search(demo, c.query), c.expected);
    }
    // The number of lessons demonstration offers. Adding or removing one there means changing this
    // count.
    EXPECT_EQ(all.size(), 37);
    // "venta caja" needs both words: fewer than either word alone.
    EXPECT_FALSE(vc.isEmpty());
    EXPECT_LT(vc.size(), search(demo, QStringLiteral("venta")).size());
    EXPECT_LT(vc.size(), search(demo, QStringLiteral("caja")).size());
    // The connected mode has the CFDI lesson that the demonstration lacks.
    EXPECT_EQ(search(ZeltoGuideMode::connected, QStringLiteral("cfdi")), QStringList{"sales.invoices"});
}

TEST(ZeltoGuideSearchTest, FindsKeywordsAndWordStarts)
{
    const QStringList sku = search(ZeltoGuideMode::demonstration, QStringLiteral("SKU"));
    EXPECT_TRUE(sku.contains("register.add-items"));
    EXPECT_TRUE(sku.contains("inventory.search"));

    const QStringList cobr = search(ZeltoGuideMode::demonstration, QStringLiteral("cobr"));
    // One loop covers hits and the single miss: the expected value is true for the checkout ids
    // and false for data.offline, which "cobr" must not find.
    for (const char* id : {"checkout.record-payment", "checkout.external", "checkout.split", "data.offline"})
        EXPECT_EQ(cobr.contains(id), QString::fromLatin1(id) != "data.offline") << id;
}

TEST(ZeltoGuideSearchTest, KeepsCatalogueOrderAndOnlyMatchingLessons)
{
    const auto chapters = ZeltoGuideSearch::chapters(ZeltoGuideMode::connected, QStringLiteral("saldo"));
    QStringList order;
    for (const ZeltoGuideChapter& chapter : chapters) {
        order.append(chapter.id);
        // A chapter whose lessons all fail to match must be left out, not returned empty.
        EXPECT_FALSE(chapter.lessons.empty());
    }
    EXPECT_EQ(order, (QStringList{"checkout", "sales", "cash", "customers"}));
    EXPECT_EQ(ids(chapters), (QStringList{"checkout.credit-and-delivery", "sales.pending", "cash.open-shift",
                                          "customers.account-credit"}));
}

}  // namespace

TEST(ZeltoGuideSearchTest, MigratingIsFoundInEveryMode)
{
    for (const ZeltoGuideMode mode : ZeltoGuideModes::allCases) {
        SCOPED_TRACE(std::string(ZeltoGuideModes::rawValue(mode)));
        // An unaccented verb and an accented, capitalised noun must both lead to the migration
        // lesson.
        for (const QString& query : {QStringLiteral("migrar"), QStringLiteral("Migración")}) {
            const auto found = ZeltoGuideSearch::chapters(mode, query);
            const bool migration = std::any_of(found.begin(), found.end(), [](const ZeltoGuideChapter& chapter) {
                return std::any_of(chapter.lessons.begin(), chapter.lessons.end(),
                                   [](const ZeltoGuideLesson& lesson) { return lesson.id == "data.migrate"; });
            });
            EXPECT_TRUE(migration) << query.toStdString();
        }
    }
}
