/*
 * Drives the printer service from its settings to its transports, with a USB bus and a clock under
 * the test's control. A configuration is set or saved first, then a ticket is sent or the
 * connection verified, and the test looks at the outcome, the last dispatch, the changed signal
 * and what reached the settings store. The store is handed in from outside, so a second service
 * built on it shows what was kept. An outcome tells two things apart besides its message: whether
 * paper may have come out, and whether the attempt succeeded.
 */
#include <QSignalSpy>
#include <QTemporaryDir>

#include "PrintingTestSupport.h"
#include "platform/ZeltoSettings.h"
#include "printing/ZeltoThermalPrinter.h"
#include "printing/ZeltoThermalTicket.h"
#include "printing/ZeltoThermalUSB.h"
#include "support/FakeClock.h"
#include "support/FakeUSBBus.h"

using namespace PrintingTest;
using ConnectedTest::await;
using ConnectedTest::Started;
using Outcome = ZeltoThermalPrinter::Outcome;
using Route = ZeltoPrinterConfiguration::Route;

namespace {

// The keys are the service's own constants, so these tests plant and read entries exactly where
// the service does.
const QString kDispatchKey = QString::fromLatin1(ZeltoThermalPrinter::kLastDispatchKey);
const QString kConfigurationKey = QString::fromLatin1(ZeltoPrinterConfiguration::kStorageKey);
const Outcome kSent{QStringLiteral("Datos enviados. Revisa el ticket en papel."), true, true};
const Outcome kBusy{QStringLiteral("Hay un envío en curso."), false, false};

// Marks the ESC/POS confirmation as given, because a configuration without it is refused before
// the transport is reached.
ZeltoPrinterConfiguration usbRoute(const QString& printerID)
{
    ZeltoPrinterConfiguration configuration;
    configuration.route = Route::usb;
    configuration.usbID = printerID;
    configuration.escPOSConfirmed = true;
    return configuration;
}

// The clock and the bus are declared before the printer because its constructor takes them from
// here, and members are built in order and destroyed in reverse. Moving the printer up would leave
// it using objects that do not exist yet. The first device entry, the serial port lister, is left
// empty since no test here uses a serial route.
struct Printer {
    explicit Printer(ZeltoSettingsStore& store) : printer(store, clock, ZeltoThermalPrinter::Devices{{}, &bus}) {}
    FakeClock clock;
    FakeUSBBus bus;
    ZeltoThermalPrinter printer;
};

// Asks the production code for the id instead of spelling it out, so the tests do not depend on
// its format. A device must already be on the bus, because front() needs at least one interface.
QString printerID(FakeUSBBus& bus)
{
    return ZeltoThermalUSB::printer(bus.interfaces()->front())->id;
}

}  // namespace

TEST(ZeltoThermalPrinter, RestoresItsConfigurationAndLastDispatch)
{
    ZeltoMemorySettingsStore store;
    const ZeltoThermalPrinter::Dispatch dispatch{QDateTime(QDate(2025, 3, 5), QTime(22, 7, 1, 500), QTimeZone::utc()),
                                                 Route::tcp, QStringLiteral("192.168.0.50:9100"),
                                                 QStringLiteral("Conexión verificada."), true};
    store.setValue(kDispatchKey, dispatch.encoded());
    store.setValue(kConfigurationKey, usbRoute(QStringLiteral("v1.1")).encoded());
    const ZeltoThermalPrinter printer(store);
    EXPECT_EQ(printer.configuration(), usbRoute(QStringLiteral("v1.1")));
    EXPECT_EQ(printer.lastDispatch(), dispatch);
    EXPECT_FALSE(printer.isBusy());
    EXPECT_TRUE(printer.isEnabled());
    // The date is written as seconds since the start of 2001 in UTC: 8829 days make 762825600, and
    // 22:07:01.5 adds 79621.5. Comparing parsed values leaves the key order free.
    EXPECT_EQ(parseJson(dispatch.encoded()),
              parseJson(R"({"date":762905221.5,"route":"tcp","target":"192.168.0.50:9100",)"
                        R"("message":"Conexión verificada.","accepted":true})"));

    // Lacks the "accepted" key. A dispatch that cannot be read counts as none, and the constructor
    // must leave the stored bytes as they are.
    const QByteArray damaged(R"({"date":762905221.5,"route":"tcp","target":"x","message":"y"})");
    store.setValue(kDispatchKey, damaged);
    const ZeltoThermalPrinter fresh(store);
    EXPECT_FALSE(fresh.lastDispatch());
    EXPECT_EQ(store.value(kDispatchKey).toByteArray(), damaged);

    ZeltoMemorySettingsStore empty;
    EXPECT_FALSE(ZeltoThermalPrinter(empty).isEnabled());
}

TEST(ZeltoThermalPrinter, PublishesOnlyChangedConfigurations)
{
    ZeltoMemorySettingsStore store;
    ZeltoThermalPrinter printer(store);
    QSignalSpy changed(&printer, &ZeltoThermalPrinter::changed);
    // Equal to the configuration the service starts with on an empty store, so nothing changes and
    // no signal is due.
    printer.setConfiguration(ZeltoPrinterConfiguration());
    EXPECT_EQ(changed.count(), 0);
    printer.setConfiguration(usbRoute(QStringLiteral("v1.1")));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(printer.isEnabled());
    // Setting a configuration applies it to this service only; writing it to the store is left to
    // save().
    EXPECT_FALSE(store.contains(kConfigurationKey));
}

TEST(ZeltoThermalPrinter, SavesThroughTheSettingsFileAndRefusesInvalidSetups)
{
    QTemporaryDir folder;
    const QString file = folder.path() + QStringLiteral("/zelto.conf");
    ZeltoPrinterConfiguration tcp;
    tcp.route = Route::tcp;
    // The surrounding space and line break must be gone from both the configuration in use and the
    // one read back from the file.
    tcp.host = QStringLiteral(" 192.168.0.50\n");
    tcp.escPOSConfirmed = true;
    {
        ZeltoQSettingsStore store(file);
        ZeltoThermalPrinter printer(store);
        QSignalSpy changed(&printer, &ZeltoThermalPrinter::changed);
        printer.save(tcp);
        EXPECT_EQ(printer.configuration().host, QStringLiteral("192.168.0.50"));
        EXPECT_EQ(printer.configuration().targetKey(), QStringLiteral("192.168.0.50:9100"));
        EXPECT_EQ(changed.count(), 1);

        ZeltoPrinterConfiguration unconfirmed = tcp;
        unconfirmed.escPOSConfirmed = false;
        // The port is changed along with the missing confirmation, so a refused save that still
        // took over part of the configuration would show up as 9200.
        unconfirmed.port = 9200;
        EXPECT_EQ(failureOf([&] { printer.save(unconfirmed); }),
                  QStringLiteral("Confirma que la impresora acepta tickets ESC/POS."));
        EXPECT_EQ(printer.configuration().port, 9100);
        EXPECT_EQ(changed.count(), 1);
    }
    // The first store and its printer ended with the block above, so this one has just the file to
    // learn the configuration from.
    ZeltoQSettingsStore reopened(file);
    ZeltoPrinterConfiguration expected = tcp;
    expected.host = QStringLiteral("192.168.0.50");
    EXPECT_EQ(ZeltoThermalPrinter(reopened).configuration(), expected);
}

// Runs one failed attempt per row on a new store. The recorded flag separates the system route,
// which sends nothing itself, from the others, where even a refusal by validation replaces the
// last dispatch.
TEST(ZeltoThermalPrinter, RecordsEveryTransportAttemptButNeverTheSystemRoute)
{
    struct Case {
        const char* name;
        ZeltoPrinterConfiguration configuration;
        QByteArray ticket;
        Outcome outcome;
        bool recorded;
    };
    ZeltoPrinterConfiguration unconfirmed = usbRoute(QStringLiteral("v1.x"));
    unconfirmed.escPOSConfirmed = false;
    ZeltoPrinterConfiguration tcp;
    tcp.route = Route::tcp;
    tcp.host = QStringLiteral("127.0.0.1");
    // The ticket rows that use this address expect the message about the ticket's format, so the
    // bytes have to be judged before the state of the connection can matter.
    tcp.port = 9;
    tcp.escPOSConfirmed = true;
    const QString invalidTicket = QStringLiteral("El ticket térmico no tiene un formato ESC/POS válido.");
    // The text "\x1b" is split from "A text" because a hex escape takes in as many hex digits as
    // follow, and A is one. The row of 65,537 bytes is one past the largest ticket accepted.
    const std::vector<Case> cases{
        {"the system route",
         ZeltoPrinterConfiguration(),
         ticketOf(10),
         {QStringLiteral("Elige un destino en el diálogo de impresión del sistema."), false, false},
         false},
        {"a refusal by validation",
         unconfirmed,
         ticketOf(10),
         {QStringLiteral("Confirma que la impresora acepta tickets ESC/POS."), false, false},
         true},
        {"a 2-byte ticket", tcp, QByteArray("\x1b@"), {invalidTicket, false, false}, true},
        {"a ticket not starting with ESC @",
         tcp,
         QByteArray("\x1b"
                    "A text\n"),
         {invalidTicket, false, false},
         true},
        {"a ticket of 65,537 bytes", tcp, ticketOf(65'537), {invalidTicket, false, false}, true},
        {"a USB printer that is not attached",
         usbRoute(QStringLiteral("v1.gone")),
         ticketOf(10),
         {QStringLiteral(
              "Conecta y enciende la impresora USB seleccionada. Si cambió de puerto, vuelve a seleccionarla."),
          false, false},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZeltoMemorySettingsStore store;
        Printer setup(store);
        setup.printer.setConfiguration(c.configuration);
        EXPECT_EQ(await(setup.printer.send(c.ticket)), c.outcome);
        EXPECT_FALSE(setup.printer.isBusy());
        // Checks the store as well as the service, since a dispatch written but not published
        // would come back at the next start.
        if (!c.recorded) {
            EXPECT_FALSE(setup.printer.lastDispatch());
            EXPECT_FALSE(store.contains(kDispatchKey));
            continue;
        }
        // Compares the date too, which works because the fake clock stands still between the send
        // and this line.
        const ZeltoThermalPrinter::Dispatch expected{setup.clock.now(), c.configuration.route,
                                                     c.configuration.targetKey(), c.outcome.message, false};
        EXPECT_EQ(setup.printer.lastDispatch(), expected);
        EXPECT_EQ(ZeltoThermalDispatch::decoded(store.value(kDispatchKey).toByteArray()), expected);
    }
}

TEST(ZeltoThermalPrinter, SendsOneTicketAtATime)
{
    ZeltoMemorySettingsStore store;
    Printer setup(store);
    setup.bus.add(FakeUSBBus::printer(QStringLiteral("1-1.4"), QStringLiteral("Generic"), QStringLiteral("POS-80")));
    setup.printer.setConfiguration(usbRoute(printerID(setup.bus)));
    // Keeps the first write waiting inside the bus, which holds the service in its busy state for
    // as long as the test needs.
    setup.bus.hold();
    // Created after setConfiguration(), whose own signal would otherwise raise the final count
    // from 3 to 4.
    QSignalSpy changed(&setup.printer, &ZeltoThermalPrinter::changed);

    Started<Outcome> first(setup.printer.send(ticketOf(40)));
    // Asserted, because the checks below mean nothing unless the first ticket is really in flight.
    ASSERT_TRUE(setup.bus.waitForHeldWrite());
    EXPECT_TRUE(setup.printer.isBusy());
    EXPECT_EQ(await(setup.printer.send(ticketOf(30))), kBusy);
    EXPECT_EQ(await(setup.printer.verifyConnection()), kBusy);
    // The two refused calls must not be recorded, and the first has no result yet.
    EXPECT_FALSE(setup.printer.lastDispatch());

    setup.bus.release();
    EXPECT_EQ(first.result(), kSent);
    EXPECT_FALSE(setup.printer.isBusy());
    ASSERT_EQ(setup.bus.writes().size(), 1u);
    EXPECT_EQ(setup.bus.writes()[0].second, ticketOf(40));
    EXPECT_EQ(setup.printer.lastDispatch()->message, kSent.message);
    EXPECT_TRUE(setup.printer.lastDispatch()->accepted);
    // Busy, then idle with the dispatch recorded.
    EXPECT_EQ(changed.count(), 3);
}

TEST(ZeltoThermalPrinter, VerifiesWithoutPrintingOrRecording)
{
    ZeltoMemorySettingsStore store;
    Printer setup(store);
    setup.bus.add(FakeUSBBus::printer(QStringLiteral("1-2"), QStringLiteral("Generic"), QStringLiteral("POS-58")));
    setup.printer.setConfiguration(usbRoute(printerID(setup.bus)));
    EXPECT_EQ(await(setup.printer.verifyConnection()), (Outcome{QStringLiteral("Conexión verificada."), false, true}));
    EXPECT_TRUE(setup.bus.writes().empty());
    // Verifying opens the printer for real, so it also has to close it again.
    EXPECT_EQ(setup.bus.openConnections(), 0);
    EXPECT_FALSE(setup.printer.lastDispatch());
}

TEST(ZeltoThermalPrinter, OnlyAnUncertainTransportFailureMayHavePrinted)
{
    struct Case {
        const char* name;
        std::function<void(FakeUSBBus::Device&)> change;
        Outcome outcome;
    };
    // Once a write has begun, its failure leaves open what was printed; a printer that never
    // opened received nothing. The second field of the outcome carries that difference, and a user
    // decides by it whether to repeat the ticket.
    const std::vector<Case> cases{
        {"the write is not confirmed",
         [](auto& d) { d.writes = false; },
         {QStringLiteral("El envío USB quedó sin confirmar. Revisa el papel antes de repetirlo."), true, false}},
        {"the printer cannot be opened",
         [](auto& d) { d.opens = false; },
         {QStringLiteral("Zelto no pudo abrir la impresora USB. Comprueba que esté libre."), false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZeltoMemorySettingsStore store;
        Printer setup(store);
        FakeUSBBus::Device device = FakeUSBBus::printer(QStringLiteral("1-3"), {}, QStringLiteral("POS-80"));
        c.change(device);
        setup.bus.add(device);
        setup.printer.setConfiguration(usbRoute(printerID(setup.bus)));
        EXPECT_EQ(await(setup.printer.send(ticketOf(20))), c.outcome);
    }
}

TEST(ZeltoThermalPrinter, TheCarriedOverUSBSetupPrintsToTheKnownModel)
{
    ZeltoMemorySettingsStore store;
    // Must be stored before the printer is built, because the constructor is what turns the old
    // key into a configuration.
    store.setValue(QString::fromLatin1(ZeltoPrinterConfiguration::kLegacyUSBKey), true);
    Printer setup(store);
    // Another printer comes first on the bus, so taking the first one found would send the ticket
    // to 1-1. Both are attached after the service was built, which shows that the model is looked
    // up when sending.
    setup.bus.add(FakeUSBBus::printer(QStringLiteral("1-1"), {}, QStringLiteral("POS-80")));
    setup.bus.add(FakeUSBBus::printer(QStringLiteral("1-2"), {}, QStringLiteral("TECH CLA58 "), 0x6868, 0x0200, 2));
    EXPECT_EQ(setup.printer.configuration(), ZeltoPrinterConfiguration::legacyUSB());
    EXPECT_EQ(await(setup.printer.send(ZeltoThermalTicket::test())), kSent);
    ASSERT_EQ(setup.bus.writes().size(), 1u);
    EXPECT_EQ(setup.bus.writes()[0].first, QStringLiteral("1-2"));
}
