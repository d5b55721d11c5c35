/*
 * Pins how category and subcategory names on products turn into one tree with stable identifiers.
 * The first test fixes the folded key and two derived identifiers as literal values. The second
 * gives visible() a state with a stored category, five catalog products and a held order, then
 * reads back names, order and identifiers. Both expect the same two literals, which ties the
 * identifiers in the tree to legacyID.
 */
#include <gtest/gtest.h>

#include "local/engine/LocalTestSupport.h"
#include "local/engine/ZeltoLocalClassification.h"

namespace {

// QUuid::toString writes lower case, so this raises it to match the literals. The same text goes
// into the string a subcategory identifier is derived from, so its form matters beyond display.
QString canonical(const QUuid& id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

ZeltoProduct classified(const char* id, const QString& category, const QString& subcategory = {})
{
    ZeltoProduct product = LocalTest::product(id, id, 100, 1);
    product.category = category;
    if (!subcategory.isEmpty()) {
        product.inventoryDetails = ZeltoProductInventoryDetails();
        product.inventoryDetails->subcategory = subcategory;
    }
    return product;
}

// Stored documents carry identifiers derived from these keys: they may never
// change.
TEST(ZeltoLocalClassificationTest, KeysAndDerivedIdentifiersStayAsStored)
{
    EXPECT_EQ(ZeltoLocalClassification::key(QStringLiteral(" BEBÍDAS ")), QStringLiteral("bebidas"));
    EXPECT_EQ(ZeltoLocalClassification::key(QStringLiteral("Niño")), QStringLiteral("nino"));
    const QUuid category = ZeltoLocalClassification::legacyID(QStringLiteral("zelto-local-category:bebidas"));
    EXPECT_EQ(canonical(category), QStringLiteral("022E9520-D612-7C7F-9304-DD3BC0AC2120"));
    // The parent's identifier is part of the derived string, so equal subcategory names under two
    // categories come out as different entries.
    EXPECT_EQ(canonical(ZeltoLocalClassification::legacyID(QStringLiteral("zelto-local-subcategory:")
                                                              + canonical(category) + QStringLiteral(":frias"))),
              QStringLiteral("BB486DA8-EF51-C621-22F2-404706121B46"));
}

TEST(ZeltoLocalClassificationTest, TheVisibleTreeAddsWhatProductsNameOnceAndFirstWritingWins)
{
    ZeltoDemoState state;
    ZeltoLocalCategory stored{QUuid::createUuid(), QStringLiteral("Panadería"), QStringLiteral("Horno"),
                              {{QUuid::createUuid(), QStringLiteral("Dulce"), {}}}};
    state.localCategories = std::vector{stored};
    // Product a adds Bebidas, trimmed, with Frías. Product b folds to the same two keys and adds
    // nothing. Product c matches the stored Panadería and Dulce, d has a blank category so its
    // subcategory is dropped too, and e adds Salada under the stored category.
    state.catalog = {classified("a", QStringLiteral(" Bebidas "), QStringLiteral("Frías")),
                     classified("b", QStringLiteral("BEBÍDAS"), QStringLiteral("frias")),
                     classified("c", QStringLiteral("panaderia"), QStringLiteral("DULCE")),
                     classified("d", QStringLiteral("   "), QStringLiteral("Suelta")),
                     classified("e", QStringLiteral("Panadería"), QStringLiteral("Salada"))};
    // Only a held order still names this one.
    ZeltoOrder held;
    held.lines = {ZeltoOrderLine{classified("f", QStringLiteral("Frutas"), QStringLiteral("Frías")), 1, {}}};
    state.heldOrders = {held};

    const std::vector<ZeltoLocalCategory> tree = ZeltoLocalClassification::visible(state);
    // Stored categories come first, then new ones in the order they are first named, with the
    // catalog ahead of held orders.
    ASSERT_EQ(tree.size(), 3u);
    EXPECT_EQ(tree[0].name, QStringLiteral("Panadería"));
    EXPECT_EQ(tree[0].id, stored.id);
    ASSERT_EQ(tree[0].subcategories.size(), 2u);
    EXPECT_EQ(tree[0].subcategories[0], stored.subcategories[0]);
    EXPECT_EQ(tree[0].subcategories[1].name, QStringLiteral("Salada"));
    EXPECT_EQ(tree[1].name, QStringLiteral("Bebidas"));
    EXPECT_EQ(canonical(tree[1].id), QStringLiteral("022E9520-D612-7C7F-9304-DD3BC0AC2120"));
    ASSERT_EQ(tree[1].subcategories.size(), 1u);
    EXPECT_EQ(tree[1].subcategories[0].name, QStringLiteral("Frías"));
    EXPECT_EQ(canonical(tree[1].subcategories[0].id), QStringLiteral("BB486DA8-EF51-C621-22F2-404706121B46"));
    EXPECT_EQ(tree[2].name, QStringLiteral("Frutas"));
    // The same subcategory name under another category is another entry.
    ASSERT_EQ(tree[2].subcategories.size(), 1u);
    EXPECT_NE(tree[2].subcategories[0].id, tree[1].subcategories[0].id);

    // The same document gives the same tree.
    EXPECT_EQ(ZeltoLocalClassification::visible(state), tree);
}

}  // namespace
