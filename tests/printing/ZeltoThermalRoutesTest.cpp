/*
 * Sends one receipt through the whole printer service once per route and compares what came out at
 * the other end, byte for byte. A row pairs a function that fills in the route's configuration
 * with one that fetches the received bytes, so the loop is the same for each transport: save,
 * verify, send, compare. The receivers live outside the loop, while the service and its settings
 * are built anew for each row.
 */
#include <iostream>

#include "PrintingTestSupport.h"
#include "platform/ZeltoSettings.h"
#include "printing/ZeltoThermalPrinter.h"
#include "printing/ZeltoThermalTicket.h"
#include "printing/ZeltoThermalUSB.h"
#include "support/FakeClock.h"
#include "support/FakeUSBBus.h"
#include "support/LoopbackPrinter.h"
#include "support/PrivateCupsd.h"
#include "support/PtyPair.h"

using namespace PrintingTest;
using ConnectedTest::await;
using Route = ZeltoPrinterConfiguration::Route;

// Every route of the printer service hands the receiver exactly the ticket's
// bytes: a raw queue of a real CUPS server, a network printer on loopback, a
// serial line (a pseudo-terminal) and a USB printer on a bus of the test's own.
TEST(ZeltoThermalRoutes, EachRouteDeliversExactlyTheTicket)
{
    ZeltoSale made = sale({ZeltoOrderLine{product(QStringLiteral("Café de olla"), 3800), 2, std::nullopt}});
    made.businessName = QStringLiteral("Café Tacuba");
    const QByteArray ticket = ZeltoThermalTicket::receipt(made, profile80(), QTimeZone("America/Mexico_City"));
    // Pins the receipt down to print data, with no command that would open the cash drawer.
    ASSERT_EQ(decode(ticket).count(EscPosItem::Kind::drawerKick), 0);

    PrivateCupsd cups;
    LoopbackPrinter queuePrinter;
    LoopbackPrinter networkPrinter;
    PtyPair serialPrinter;
    FakeUSBBus usb;
    usb.add(FakeUSBBus::printer(QStringLiteral("1-1.4"), QStringLiteral("Epson"), QStringLiteral("TM-T20")));
    const QString serialPath = serialPrinter.path();

    // The functions capture the receivers by reference and run inside the loop, so a row can use a
    // port or an id that is only looked up then.
    struct Row {
        const char* name;
        std::function<void(ZeltoPrinterConfiguration&)> route;
        std::function<QByteArray()> received;
    };
    const std::vector<Row> rows{
        {"raw queue",
         [&](auto& c) {
             c.route = Route::raw;
             c.queue = QStringLiteral("raw58");
         },
         [&] {
             queuePrinter.waitForFinishedConnections(1);
             return queuePrinter.received();
         }},
        {"network",
         [&](auto& c) {
             c.route = Route::tcp;
             c.host = QStringLiteral("127.0.0.1");
             c.port = networkPrinter.port();
         },
         [&] {
             networkPrinter.waitForFinishedConnections(1);
             return networkPrinter.received();
         }},
        {"serial",
         [&](auto& c) {
             c.route = Route::serial;
             c.serialID = serialPath;
         },
         [&] { return serialPrinter.read(ticket.size()); }},
        {"direct USB",
         [&](auto& c) {
             c.route = Route::usb;
             c.usbID = ZeltoThermalUSB::printers(usb).front().id;
         },
         [&] { return usb.writes().empty() ? QByteArray() : usb.writes().front().second; }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Made a std::string so that the text is compared and not two pointers. Leaving the row
        // with continue instead of skipping the test keeps the other routes covered where CUPS
        // cannot run; where it can run, a server that failed to start is an error.
        if (row.name == std::string("raw queue")) {
            if (!PrivateCupsd::canRun()) {
                std::cout << "raw queue left out: " << cups.unavailableReason().toStdString() << '\n';
                continue;
            }
            ASSERT_TRUE(cups.isRunning()) << cups.unavailableReason().toStdString();
            ASSERT_TRUE(cups.addRawQueue(QStringLiteral("raw58"), queuePrinter.port()));
        }
        ZeltoMemorySettingsStore store;
        FakeClock clock;
        // The serial transport refuses a path its lister does not name, so the pseudo-terminal is
        // presented as an attached USB port.
        ZeltoThermalPrinter printer(store, clock,
                                    ZeltoThermalPrinter::Devices{[&] {
                                                                     return std::vector<ZeltoThermalSerial::Port>{
                                                                         {serialPath, QStringLiteral("pts"),
                                                                          ZeltoThermalSerial::Port::Kind::usb}};
                                                                 },
                                                                 &usb});
        ZeltoPrinterConfiguration configuration;
        configuration.escPOSConfirmed = true;
        row.route(configuration);
        // Saving validates, so the confirmation and the row's own fields have to be set by now.
        printer.save(configuration);
        EXPECT_EQ(await(printer.verifyConnection()).message, QStringLiteral("Conexión verificada."));
        EXPECT_EQ(
            await(printer.send(ticket)),
            (ZeltoThermalPrinter::Outcome{QStringLiteral("Datos enviados. Revisa el ticket en papel."), true, true}));
        // The connection was verified before the ticket was sent, so this also shows that
        // verifying put no bytes of its own on the line.
        EXPECT_EQ(row.received(), ticket);
        EXPECT_EQ(printer.lastDispatch()->target, configuration.targetKey());
    }
}
