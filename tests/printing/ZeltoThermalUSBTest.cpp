/*
 * Checks how a USB interface becomes a printer with an id and a name, how printers are listed, and
 * how a ticket reaches the device or fails with a named case. The tests alter devices made by
 * FakeUSBBus::printer and put them on a fake bus, so no hardware takes part. The id links the
 * steps: it is computed from an interface, and send looks for that id among what the bus shows
 * when it is called. Thrown errors pass through usbFailure, which turns them into values to
 * compare.
 */
#include "PrintingTestSupport.h"
#include "printing/ZeltoThermalUSB.h"
#include "support/FakeUSBBus.h"

using namespace PrintingTest;
using USBErrorCase = ZeltoThermalUSB::ErrorCase;

namespace {

// Gives the case of the error that call throws, or nothing if it returns normally, so a row can
// expect success with std::nullopt. Exceptions of other types are not caught here.
std::optional<USBErrorCase> usbFailure(const std::function<void()>& call)
{
    try {
        call();
    } catch (const ZeltoThermalUSB::Error& error) {
        return error.kind();
    }
    return std::nullopt;
}

// Encodes one text field of an expected id. The base64 alphabet has no dot, so the dots between
// fields stay unambiguous even when a text holds one.
QString b64(const char* text)
{
    return QString::fromLatin1(QByteArray(text).toBase64());
}

}  // namespace

TEST(ZeltoThermalUSB, DescribesEachPrinterInterface)
{
    struct Row {
        const char* name;
        std::function<void(FakeUSBBus::Device&)> change;
        std::optional<ZeltoThermalUSB::Printer> printer;
    };
    // The id joins its parts with dots: numbers in decimal, then place, serial number, vendor and
    // product in base64. A missing text leaves its field empty but keeps its dot, so without a
    // serial number two dots stand between place and vendor. The first row reports the serial
    // number with blanks around it, which must be removed.
    const QString id = QStringLiteral("v1.1046.20497.1.0.0.2.") + b64("path:1-1.4") + u'.' + b64("SN-1") + u'.'
                       + b64("Generic") + u'.' + b64("POS-80");
    const std::vector<Row> rows{
        {"a printer with every text", [](auto& d) { d.interface.serialNumber = QStringLiteral(" SN-1\n"); },
         ZeltoThermalUSB::Printer{id, QStringLiteral("Generic POS-80"), QStringLiteral("1-1.4"), false}},
        {"a product name that holds the vendor's",
         [](auto& d) {
             // The product already contains the vendor, ignoring case, so the name stays "Generic
             // POS-80" instead of naming the vendor twice. The id still keeps both texts as
             // reported.
             d.interface.vendorName = QStringLiteral("generic");
             d.interface.productName = QStringLiteral("Generic POS-80");
         },
         ZeltoThermalUSB::Printer{QStringLiteral("v1.1046.20497.1.0.0.2.") + b64("path:1-1.4") + u".." + b64("generic")
                                      + u'.' + b64("Generic POS-80"),
                                  QStringLiteral("Generic POS-80"), QStringLiteral("1-1.4"), false}},
        {"no texts at all",
         [](auto& d) {
             // With neither text, the name is made from the vendor and product numbers in
             // hexadecimal, 0FE6:811E, while the id has them in decimal, 4070 and 33054.
             d.interface.vendorName.clear();
             d.interface.productName.clear();
             d.interface.vendorID = 0x0FE6;
             d.interface.productID = 0x811E;
         },
         ZeltoThermalUSB::Printer{QStringLiteral("v1.4070.33054.1.0.0.2.") + b64("path:1-1.4") + u"...",
                                  QStringLiteral("Impresora USB 0FE6:811E"), QStringLiteral("1-1.4"), false}},
        {"a location number names the port",
         [](auto& d) {
             // A location number other than 0 wins over the path, which the device still has. It
             // is written in hexadecimal, and the port: tag keeps it apart from a path in the id.
             d.interface.locationID = 0x14100000;
             d.interface.vendorName.clear();
         },
         ZeltoThermalUSB::Printer{
             QStringLiteral("v1.1046.20497.1.0.0.2.") + b64("port:14100000") + u".." + u'.' + b64("POS-80"),
             QStringLiteral("POS-80"), QStringLiteral("14100000"), false}},
        {"a location of 0 falls back to the path", [](auto& d) { d.interface.locationID = 0; },
         ZeltoThermalUSB::Printer{QStringLiteral("v1.1046.20497.1.0.0.2.") + b64("path:1-1.4") + u".." + b64("Generic")
                                      + u'.' + b64("POS-80"),
                                  QStringLiteral("Generic POS-80"), QStringLiteral("1-1.4"), false}},
        {"the known model, its name trimmed",
         [](auto& d) {
             d.interface.vendorID = 0x6868;
             d.interface.productID = 0x0200;
             d.interface.vendorName.clear();
             d.interface.productName = QStringLiteral("TECH CLA58   ");
         },
         ZeltoThermalUSB::Printer{
             QStringLiteral("v1.26728.512.1.0.0.2.") + b64("path:1-1.4") + u"..." + b64("TECH CLA58"),
             QStringLiteral("TECH CLA58"), QStringLiteral("1-1.4"), true}},
        {"not a printer", [](auto& d) { d.interface.interfaceClass = 8; }, std::nullopt},
        {"not a printer subclass", [](auto& d) { d.interface.interfaceSubClass = 2; }, std::nullopt},
        {"protocol 3", [](auto& d) { d.interface.interfaceProtocol = 3; }, std::nullopt},
        {"configuration 0", [](auto& d) { d.interface.configurationValue = 0; }, std::nullopt},
        {"vendor 0", [](auto& d) { d.interface.vendorID = 0; }, std::nullopt},
        {"no device", [](auto& d) { d.interface.onDevice = false; }, std::nullopt},
        {"no topology", [](auto& d) { d.interface.path.clear(); }, std::nullopt},
        {"a number beyond 32 bits", [](auto& d) { d.interface.interfaceNumber = int64_t(1) << 33; }, std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        FakeUSBBus::Device device =
            FakeUSBBus::printer(QStringLiteral("1-1.4"), QStringLiteral("Generic"), QStringLiteral("POS-80"));
        row.change(device);
        EXPECT_EQ(ZeltoThermalUSB::printer(device.interface), row.printer);
    }
    // The optional from printer() is dereferenced directly, so the arguments must describe an
    // interface that it accepts.
    const auto known = [](int64_t protocol, const char* product) {
        FakeUSBBus::Device device =
            FakeUSBBus::printer(QStringLiteral("1-1"), {}, QString::fromLatin1(product), 0x6868, 0x0200, protocol);
        return ZeltoThermalUSB::printer(device.interface)->isKnownCompatible;
    };
    // Case does not matter in the model name. Matching vendor and product numbers are not enough:
    // the mark is also withheld from a name that contains CLA58 but goes on with another word.
    EXPECT_TRUE(known(2, "mp58c6"));
    EXPECT_FALSE(known(1, "CLA58"));
    EXPECT_FALSE(known(2, "CLA58 PRO"));
}

TEST(ZeltoThermalUSB, ListsUniquePrintersInNameOrder)
{
    FakeUSBBus bus;
    bus.add(FakeUSBBus::printer(QStringLiteral("1-3"), {}, QStringLiteral("Impresora 10")));
    bus.add(FakeUSBBus::printer(QStringLiteral("1-2"), {}, QStringLiteral("impresora 2")));
    // Two identical printers without serial numbers: told apart by their port.
    bus.add(FakeUSBBus::printer(QStringLiteral("1-5"), {}, QStringLiteral("Caja")));
    bus.add(FakeUSBBus::printer(QStringLiteral("1-4"), {}, QStringLiteral("Caja")));
    // One printer that shows its interface twice.
    bus.add(FakeUSBBus::printer(QStringLiteral("2-1"), {}, QStringLiteral("Doble")));
    // Both entries give the same id, so neither is listed: an id must lead to exactly one
    // interface.
    bus.add(FakeUSBBus::printer(QStringLiteral("2-1"), {}, QStringLiteral("Doble")));
    FakeUSBBus::Device storage = FakeUSBBus::printer(QStringLiteral("3-1"), {}, QStringLiteral("Memoria"));
    storage.interface.interfaceClass = 8;
    bus.add(storage);

    QStringList listed;
    for (const ZeltoThermalUSB::Printer& printer : ZeltoThermalUSB::printers(bus))
        listed << printer.name + QStringLiteral(" · ") + printer.location;
    EXPECT_EQ(listed, QStringList({QStringLiteral("Caja · 1-4"), QStringLiteral("Caja · 1-5"),
                                   QStringLiteral("impresora 2 · 1-2"), QStringLiteral("Impresora 10 · 1-3")}));
    // The list leaves the doubled printer out, so its id is taken from the bus: index 4 is the
    // fifth device added, the first of the pair. Sending to it must be refused, not settled by
    // picking one.
    const QString doubled = ZeltoThermalUSB::printer(bus.interfaces()->at(4))->id;
    EXPECT_EQ(usbFailure([&] { ZeltoThermalUSB::send(ticketOf(10), doubled, bus); }), USBErrorCase::ambiguous);
}

TEST(ZeltoThermalUSB, WritesTheWholeTicketToTheOneOutputPipe)
{
    FakeUSBBus bus;
    bus.add(FakeUSBBus::printer(QStringLiteral("1-1"), QStringLiteral("Generic"), QStringLiteral("POS-80")));
    const QString id = ZeltoThermalUSB::printers(bus).front().id;
    // This is the largest ticket accepted, since 65,537 bytes are refused below. It must reach the
    // bus as one write, not in pieces.
    ZeltoThermalUSB::send(ticketOf(65'536), id, bus);
    ASSERT_EQ(bus.writes().size(), 1u);
    EXPECT_EQ(bus.writes()[0].second, ticketOf(65'536));
    EXPECT_EQ(bus.openConnections(), 0);
    ZeltoThermalUSB::verifyConnection(id, bus);
    // Still one write: checking the connection sends nothing to the printer.
    EXPECT_EQ(bus.writes().size(), 1u);
    EXPECT_EQ(usbFailure([&] { ZeltoThermalUSB::verifyConnection(bus); }), USBErrorCase::disconnected);
}

TEST(ZeltoThermalUSB, RefusesWithTheCaseOfWhatFailed)
{
    struct Row {
        const char* name;
        std::function<void(FakeUSBBus&, FakeUSBBus::Device&)> change;
        QByteArray ticket;
        std::optional<USBErrorCase> failure;
    };
    using Endpoint = ZeltoThermalUSBBus::Endpoint;
    // The ticket is checked first, so a bad one gives invalidTicket even where enumeration would
    // fail. The literal before A12 is split because a hexadecimal escape takes in all the hex
    // digits that follow it, and A, 1 and 2 are such digits; @ is not, so the other tickets need
    // no split.
    const std::vector<Row> rows{
        {"2 bytes", [](auto&, auto&) {}, QByteArray("\x1b@"), USBErrorCase::invalidTicket},
        {"65,537 bytes", [](auto&, auto&) {}, ticketOf(65'537), USBErrorCase::invalidTicket},
        {"not ESC @", [](auto&, auto&) {},
         QByteArray("\x1b"
                    "A12"),
         USBErrorCase::invalidTicket},
        {"the bus is not touched for a bad ticket", [](auto& b, auto&) { b.setEnumerationFails(true); },
         QByteArray("\x1b@"), USBErrorCase::invalidTicket},
        {"the bus cannot be enumerated", [](auto& b, auto&) { b.setEnumerationFails(true); }, ticketOf(10),
         USBErrorCase::discoveryFailed},
        {"moved to another port", [](auto&, auto& d) { d.interface.path = QStringLiteral("1-9"); }, ticketOf(10),
         USBErrorCase::disconnected},
        {"held by another program", [](auto&, auto& d) { d.opens = false; }, ticketOf(10), USBErrorCase::interfaceUnavailable},
        {"two bulk outputs",
         [](auto&, auto& d) {
             // As the rows use it, an endpoint holds its direction (0 out, 1 in), a number, its
             // transfer type (2 bulk, 3 interrupt) and its packet size. Two bulk outputs leave no
             // single pipe to choose, so nothing is written.
             d.endpoints = std::vector<Endpoint>{{0, 1, 2, 64}, {0, 3, 2, 64}};
         },
         ticketOf(10), USBErrorCase::outputUnavailable},
        {"an output of packet size 0",
         [](auto&, auto& d) {
             d.endpoints = std::vector<Endpoint>{{0, 1, 2, 0}};
         },
         ticketOf(10), USBErrorCase::outputUnavailable},
        {"input only",
         [](auto&, auto& d) {
             d.endpoints = std::vector<Endpoint>{{1, 2, 2, 64}};
         },
         ticketOf(10), USBErrorCase::outputUnavailable},
        {"no endpoints", [](auto&, auto& d) { d.endpoints = std::vector<Endpoint>{}; }, ticketOf(10),
         USBErrorCase::outputUnavailable},
        {"endpoints unreadable", [](auto&, auto& d) { d.endpoints.reset(); }, ticketOf(10), USBErrorCase::outputUnavailable},
        {"an interrupt output beside the bulk one",
         [](auto&, auto& d) {
             // The interrupt output comes first and must be passed over for the single bulk one,
             // so this send succeeds.
             d.endpoints = std::vector<Endpoint>{{0, 2, 3, 8}, {0, 1, 2, 64}};
         },
         ticketOf(10), std::nullopt},
        {"the write times out", [](auto&, auto& d) { d.writes = false; }, ticketOf(10), USBErrorCase::uncertain},
    };
    // The id comes from the unchanged device, so the row that moves the printer to 1-9 sends to an
    // id that still names 1-1.
    const QString id =
        ZeltoThermalUSB::printer(FakeUSBBus::printer(QStringLiteral("1-1"), {}, QStringLiteral("POS-80")).interface)
            ->id;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        FakeUSBBus bus;
        FakeUSBBus::Device device = FakeUSBBus::printer(QStringLiteral("1-1"), {}, QStringLiteral("POS-80"));
        row.change(bus, device);
        bus.add(device);
        EXPECT_EQ(usbFailure([&] { ZeltoThermalUSB::send(row.ticket, id, bus); }), row.failure);
        EXPECT_EQ(bus.openConnections(), 0);
        // A write is recorded exactly when the send succeeds. The fake bus records none for the
        // timed-out write either, though its error says that paper may have come out.
        EXPECT_EQ(bus.writes().empty(), row.failure.has_value());
    }
    EXPECT_TRUE(ZeltoThermalUSB::Error(USBErrorCase::uncertain).mayHavePrinted());
    EXPECT_FALSE(ZeltoThermalUSB::Error(USBErrorCase::interfaceUnavailable).mayHavePrinted());
    FakeUSBBus broken;
    broken.setEnumerationFails(true);
    // Listing throws instead of returning an empty list, which would look like a computer with no
    // printers.
    EXPECT_EQ(usbFailure([&] { ZeltoThermalUSB::printers(broken); }), USBErrorCase::discoveryFailed);
    EXPECT_EQ(ZeltoThermalUSB::Error(USBErrorCase::discoveryFailed).description(),
              QStringLiteral("El sistema no pudo consultar las impresoras USB."));
}
