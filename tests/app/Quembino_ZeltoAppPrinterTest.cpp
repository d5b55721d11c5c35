/*
 * Checks that the program builds its receipt printer from the settings store it is given, returns
 * the same object when asked twice, and writes a saved configuration back to that store.
 */
#include <gtest/gtest.h>

#include "app/AppTestSupport.h"
#include "app/Quembino_ZeltoApp.h"
#include "platform/ZeltoSettings.h"
#include "printing/ZeltoThermalPrinter.h"

TEST(Quembino_ZeltoApp, MakesTheOneReceiptPrinterFromItsSettingsStore)
{
    ZeltoMemorySettingsStore defaults;
    ZeltoPrinterConfiguration stored;
    stored.route = ZeltoPrinterConfiguration::Route::raw;
    stored.queue = QStringLiteral("raw58");
    stored.escPOSConfirmed = true;
    // Must be stored before the program is constructed, since the printer is expected to start
    // with this configuration and enabled.
    defaults.setValue(QString::fromLatin1(ZeltoPrinterConfiguration::kStorageKey), stored.encoded());
    RecordingOpener opener;
    Quembino_ZeltoApp app(defaults, {QStringLiteral("zelto")}, opener.opener());

    ZeltoThermalPrinter& printer = app.thermalPrinter();
    EXPECT_EQ(&printer, &app.thermalPrinter());
    EXPECT_EQ(printer.configuration(), stored);
    EXPECT_TRUE(printer.isEnabled());

    // What it saves lands in the same store.
    ZeltoPrinterConfiguration tcp = stored;
    tcp.route = ZeltoPrinterConfiguration::Route::tcp;
    tcp.host = QStringLiteral("192.168.0.50");
    printer.save(tcp);
    EXPECT_EQ(ZeltoPrinterConfiguration::stored(defaults), tcp);
}
