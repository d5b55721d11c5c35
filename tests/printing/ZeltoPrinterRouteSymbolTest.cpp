/*
 * Checks the symbol that shows which printer route is in use. The first test makes the symbol
 * once, then saves one route after another through the printer object and reads the symbol's names
 * after each save. The second draws the same icon whole and in bands and compares the pixels.
 */
#include "PrintingTestSupport.h"
#include "platform/ZeltoSettings.h"
#include "printing/ZeltoPrinterRouteSymbol.h"
#include "printing/ZeltoPrintingWidgets.h"
#include "support/BusyFillThreads.h"
#include "ui/ZeltoPaintBands.h"

TEST(ZeltoPrinterRouteSymbol, NamesEachRouteAndFollowsEverySave)
{
    ZeltoMemorySettingsStore settings;
    ZeltoThermalPrinter printer(settings);
    ZeltoPrinterRouteSymbol symbol(printer);
    EXPECT_EQ(symbol.toolTip(), QStringLiteral("Impresión del sistema"));
    EXPECT_FALSE(symbol.pixmap().isNull());

    struct Case {
        ZeltoPrinterConfiguration::Route route;
        const char* label;
    };
    // The symbol starts on the system route, so that route comes last: in first place it would
    // pass even if the symbol never followed a save.
    const Case cases[] = {
        {ZeltoPrinterConfiguration::Route::raw, "Cola del sistema · ESC/POS RAW"},
        {ZeltoPrinterConfiguration::Route::usb, "USB directo · ESC/POS"},
        {ZeltoPrinterConfiguration::Route::tcp, "Red TCP · ESC/POS"},
        {ZeltoPrinterConfiguration::Route::serial, "USB serial o Bluetooth · ESC/POS"},
        {ZeltoPrinterConfiguration::Route::system, "Impresión del sistema"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ZeltoPrinterConfiguration configuration;
        configuration.route = c.route;
        configuration.queue = QStringLiteral("raw58");
        configuration.usbID = QStringLiteral("1-1");
        configuration.host = QStringLiteral("192.168.1.20");
        configuration.serialID = QStringLiteral("/dev/ttyUSB0");
        configuration.escPOSConfirmed = true;
        printer.save(configuration);
        EXPECT_EQ(symbol.toolTip(), QString::fromUtf8(c.label));
        EXPECT_EQ(symbol.accessibleName(), QString::fromUtf8(c.label));
    }
}

// The register's toolbar makes the symbol as it is built: a few rows at a
// time, so that no fill waits for Qt's fill threads, with the pixels of the
// symbol drawn whole.
TEST(ZeltoPrinterRouteSymbol, ThePrinterIsDrawnWithoutQtsFillThreadsWithThePixelsOfItsDrawingWhole)
{
    // The toolbar draws it in the placeholder colour, which is see-through.
    const QColor ink(60, 60, 67, 150);
    QIcon whole;
    {
        // The guard lasts until the end of this block, so the icon made further down is drawn in
        // bands again.
        const ZeltoPaintBands::WholeForTesting drawnWhole;
        whole = ZeltoPrintingWidgets::printerIcon(ink);
    }
    // Made after the whole drawing, so that the banded one alone has to do without the threads.
    BusyFillThreads pool;
    const QIcon banded = ZeltoPrintingWidgets::printerIcon(ink);
    EXPECT_TRUE(pool.released());
    // Both icons are rendered at each size, so a difference that shows at one scale is not missed.
    for (const int side : {16, 32}) {
        SCOPED_TRACE(side);
        EXPECT_EQ(banded.pixmap(side, side).toImage(), whole.pixmap(side, side).toImage());
    }
}
