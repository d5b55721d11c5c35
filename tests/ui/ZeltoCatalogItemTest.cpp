/*
 * Checks the rules a catalog item applies to itself: its availability text and icon, whether one
 * more unit may be added, the help on its add button, and how its picture text is classified. The
 * answers come from the item's own fields, except that the help also takes whether the order
 * accepts additions. The tests set those fields directly and need no widget.
 */
#include <gtest/gtest.h>

#include "ui/ZeltoCatalogItem.h"

// What is left is stock minus the quantity already in the order: 5 in stock with 4 ordered reads
// as one available, and 5 with 5 or 7 ordered reads as no more units. Stock of zero or less has
// its own text, whatever the setting that allows selling without stock.
TEST(ZeltoCatalogItemTest, AvailabilityIconAdditionAndHelpFollowStockAndTheOrder)
{
    struct Case {
        const char* name;
        bool isService;
        std::optional<int64_t> stock;
        int64_t inOrder;
        bool allowsOutOfStock;
        bool canAdd;
        QString availability;
        QString icon;
        bool allowsAddition;
        QString help;
    };
    // The help of every case in which one more unit can be added and the order is open.
    const QString add = QStringLiteral("Agregar a la orden");
    // A quantity of 9,998 still takes one more and 9,999 does not, for services and untracked
    // articles alike, which have no stock to stop them. In the two locked cases the lock's help
    // wins, even over the quantity limit, while allowsAddition keeps answering for the item alone:
    // true with 5 in stock, false at 9,999.
    const Case cases[] = {
        {"service", true, std::nullopt, 3, false, true, QStringLiteral("Servicio"),
         QStringLiteral("wrench.and.screwdriver"), true, add},
        {"service one below the limit", true, std::nullopt, 9'998, false, true, QStringLiteral("Servicio"),
         QStringLiteral("wrench.and.screwdriver"), true, add},
        {"service at the limit", true, std::nullopt, 9'999, false, true, QStringLiteral("Servicio"),
         QStringLiteral("wrench.and.screwdriver"), false, QStringLiteral("Cantidad máxima por artículo")},
        {"untracked", false, std::nullopt, 0, false, true, QStringLiteral("Sin control de stock"),
         QStringLiteral("shippingbox"), true, add},
        {"untracked at the limit", false, std::nullopt, 9'999, false, true, QStringLiteral("Sin control de stock"),
         QStringLiteral("shippingbox"), false, QStringLiteral("Cantidad máxima por artículo")},
        {"zero stock", false, 0, 0, false, true, QStringLiteral("Agotado"), QStringLiteral("minus.circle"), false,
         QStringLiteral("Agotado")},
        {"zero stock, out of stock allowed", false, 0, 0, true, true, QStringLiteral("Agotado"),
         QStringLiteral("minus.circle"), true, add},
        {"negative stock", false, -2, 0, false, true, QStringLiteral("Agotado"), QStringLiteral("minus.circle"), false,
         QStringLiteral("Agotado")},
        {"one left", false, 5, 4, false, true, QStringLiteral("1 disponible"), QStringLiteral("checkmark.circle"), true,
         add},
        {"two left", false, 5, 3, false, true, QStringLiteral("2 disponibles"), QStringLiteral("checkmark.circle"),
         true, add},
        {"all in the order", false, 5, 5, false, true, QStringLiteral("Sin más unidades"),
         QStringLiteral("minus.circle"), false, QStringLiteral("Sin más unidades")},
        {"more in the order than in stock", false, 5, 7, false, true, QStringLiteral("Sin más unidades"),
         QStringLiteral("minus.circle"), false, QStringLiteral("Sin más unidades")},
        {"order locked", false, 5, 0, false, false, QStringLiteral("5 disponibles"), QStringLiteral("checkmark.circle"),
         true, QStringLiteral("La orden está bloqueada")},
        {"order locked at the limit", true, std::nullopt, 9'999, false, false, QStringLiteral("Servicio"),
         QStringLiteral("wrench.and.screwdriver"), false, QStringLiteral("La orden está bloqueada")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZeltoCatalogItem item;
        item.isService = c.isService;
        item.stock = c.stock;
        item.quantityInOrder = c.inOrder;
        item.allowsOutOfStock = c.allowsOutOfStock;
        EXPECT_EQ(item.availability(), c.availability);
        EXPECT_EQ(item.availabilityIcon(), c.icon);
        EXPECT_EQ(item.allowsAddition(), c.allowsAddition);
        EXPECT_EQ(item.addHelp(c.canAdd), c.help);
    }
}

TEST(ZeltoCatalogItemTest, QuantityLabelCountsTheUnitsInTheOrder)
{
    ZeltoCatalogItem item;
    item.quantityInOrder = 3;
    EXPECT_EQ(item.quantityLabel(), QStringLiteral("3 en orden"));
}

// The prefix must stand at the very start; the same text further in makes the whole string a
// picture name. Either way the value keeps the text unchanged.
TEST(ZeltoCatalogItemTest, LocalPictureTextIsARasterOnlyWhenItStartsAsADataURL)
{
    struct Case {
        const char* name;
        QString text;
        ZeltoCatalogImageSource::Kind kind;
    };
    const Case cases[] = {
        {"data URL", QStringLiteral("data:image/png;base64,AAAA"), ZeltoCatalogImageSource::Kind::localRaster},
        {"picture name", QStringLiteral("cafe-americano"), ZeltoCatalogImageSource::Kind::asset},
        {"data URL further in", QStringLiteral("foto data:image/png;base64,AAAA"),
         ZeltoCatalogImageSource::Kind::asset},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ZeltoCatalogImageSource source = ZeltoCatalogImageSource::local(c.text);
        EXPECT_EQ(source.kind, c.kind);
        EXPECT_EQ(source.value, c.text);
    }
}
