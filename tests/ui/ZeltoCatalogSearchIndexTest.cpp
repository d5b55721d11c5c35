/*
 * Checks that a search index kept up to date by replace, insert and erase answers like one built
 * from the same keys by update, and that matches are exact wherever a text lies. The first test
 * applies one change to both a key list and an index, then compares the index with a fresh one,
 * with and without a filter. The second states the expected positions outright. Positions in the
 * key list are what the index takes and returns, so both must change in step.
 */
#include <functional>

#include "ui/ZeltoCatalogSearchIndex.h"

#include <gtest/gtest.h>

namespace {

using Key = ZeltoCatalogSearchIndex::Key;

std::vector<Key> shelf()
{
    // Seven names for thirty articles, so each recurs with a different number joined on: article 6
    // is "Codo de cobre6" with barcode "7500006", article 13 "Codo de cobre13". Accents and Ñ are
    // there for the unaccented queries to meet.
    const char* names[] = {"Café americano", "Cerámica esmaltada", "Té verde", "Pijas para tablaroca", "Ñandú",
                           "Cinta métrica", "Codo de cobre"};
    std::vector<Key> keys;
    for (int number = 0; number < 30; ++number)
        keys.push_back({QStringLiteral("k%1").arg(number), QString::fromUtf8(names[number % 7]) + QString::number(number),
                        QStringLiteral("SKU-%1").arg(number), QStringLiteral("750%1").arg(number, 4, 10, QLatin1Char('0'))});
    return keys;
}

const QStringList& queries()
{
    // From broad to narrow: "75000" is in all thirty barcodes of the shelf, "cobre6" only in the
    // name of article 6, "zz" in none. The line break in "a\nsku" must not let a query reach from
    // one text into the next.
    static const QStringList made = {QStringLiteral("c"),       QStringLiteral("CE"),   QStringLiteral("ceramica"),
                                     QStringLiteral("té"),      QStringLiteral("nandu"), QStringLiteral("sku-2"),
                                     QStringLiteral("75000"),   QStringLiteral("1"),     QStringLiteral("verde1"),
                                     QStringLiteral("a\nsku"),  QStringLiteral("cobre6"), QStringLiteral("zz")};
    return made;
}

// An index changed article by article finds what one made anew finds.
TEST(ZeltoCatalogSearchIndexTest, ChangesArticleByArticleFindWhatAFreshIndexFinds)
{
    using Change = std::function<void(ZeltoCatalogSearchIndex&, std::vector<Key>&)>;
    struct Case {
        const char* name;
        Change change;
    };
    const Key added{QStringLiteral("nuevo"), QStringLiteral("Cerámica nueva"), QStringLiteral("NUE-1"),
                    QStringLiteral("7509999")};
    const Case cases[] = {
        {"texts replaced in the middle",
         [&](auto& index, auto& keys) {
             // The id stays while the three texts change, and the barcode becomes empty, so the
             // article also loses a text.
             keys[12] = {keys[12].id, QStringLiteral("Codo galvanizado"), QStringLiteral("X-1"), QString()};
             index.replace(12, keys[12]);
         }},
        {"the last article's texts lengthened",
         [&](auto& index, auto& keys) {
             keys.back().barcode += QStringLiteral("123456789");
             index.replace(uint32_t(keys.size() - 1), keys.back());
         }},
        {"an article put first",
         [&](auto& index, auto& keys) {
             keys.insert(keys.begin(), added);
             index.insert(0, added);
         }},
        {"an article put in the middle",
         [&](auto& index, auto& keys) {
             keys.insert(keys.begin() + 15, added);
             index.insert(15, added);
         }},
        {"an article put last",
         [&](auto& index, auto& keys) {
             keys.push_back(added);
             // The key is already in the list here, so size() - 1 is the position just past the
             // old last article: 30 for a shelf of thirty.
             index.insert(uint32_t(keys.size() - 1), added);
         }},
        {"the first article taken away",
         [&](auto& index, auto& keys) {
             keys.erase(keys.begin());
             index.erase(0);
         }},
        {"an article in the middle taken away",
         [&](auto& index, auto& keys) {
             keys.erase(keys.begin() + 7);
             index.erase(7);
         }},
        {"the last article taken away",
         [&](auto& index, auto& keys) {
             keys.pop_back();
             // After pop_back() the size equals the position that was removed: 29 of the former
             // thirty.
             index.erase(uint32_t(keys.size()));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Key> keys = shelf();
        ZeltoCatalogSearchIndex index;
        index.update(keys);
        // Every change starts from a newly filled shelf and index, so no case depends on the one
        // before it.
        c.change(index, keys);
        ZeltoCatalogSearchIndex fresh;
        fresh.update(keys);
        ASSERT_EQ(index.size(), fresh.size());
        for (const QString& query : queries()) {
            SCOPED_TRACE(query.toStdString());
            EXPECT_EQ(index.matches(query), fresh.matches(query));
            // The filter is asked about positions, so after an insertion or removal it also shows
            // whether later articles were renumbered: the one at 16 moves to 17 when another is
            // put first.
            const auto odd = [](uint32_t position) { return position % 2 == 1; };
            EXPECT_EQ(index.matches(query, odd), fresh.matches(query, odd));
        }
    }
}

// The scans compare eight characters at a time: a query is found at every
// place of those steps, up to the very last characters of the catalog, and
// never across two texts of an article.
TEST(ZeltoCatalogSearchIndexTest, AQueryIsFoundWhereverItFallsAndNeverAcrossTexts)
{
    for (int offset = 0; offset < 20; ++offset) {
        SCOPED_TRACE(offset);
        const QString padding(offset, u'x');
        ZeltoCatalogSearchIndex index;
        // Article 1 has the padded text in its name, with further articles after it; article 2 has
        // it in its barcode, the last text of the last article, so "kj" ends the catalog at every
        // offset.
        index.update({{QStringLiteral("a"), QStringLiteral("nada"), QString(), QString()},
                      {QStringLiteral("b"), padding + QStringLiteral("qw"), QString(), QString()},
                      {QStringLiteral("c"), QStringLiteral("otro"), QStringLiteral("ZZ"), padding + QStringLiteral("kj")}});
        EXPECT_EQ(index.matches(QStringLiteral("qw")), std::vector<uint32_t>{1});
        EXPECT_EQ(index.matches(QStringLiteral("q")), std::vector<uint32_t>{1});
        // With offset 0 there is no padding, so no "x" stands before "qw" and nothing may be
        // found.
        EXPECT_EQ(index.matches(QStringLiteral("xqw")), offset > 0 ? std::vector<uint32_t>{1} : std::vector<uint32_t>{});
        EXPECT_EQ(index.matches(QStringLiteral("kj")), std::vector<uint32_t>{2});
        EXPECT_EQ(index.matches(QStringLiteral("j")), std::vector<uint32_t>{2});
        // The SKU ends where the barcode begins: "zz" then "x…" or "kj".
        EXPECT_EQ(index.matches(QStringLiteral("zzk")), std::vector<uint32_t>{});
    }
}

}  // namespace
