/*
 * Turns the interfaces a bus enumerates into selectable printers and writes tickets to one of
 * them. The id that printer() builds is the only link between a listing and a later call:
 * verifyConnection() and send() enumerate again and look for the interface whose rebuilt id is
 * equal, or for the known model. Both go through withPrinter(), which finds the interface, opens
 * it, picks its output endpoint and then runs the given action. Each step that fails throws Error
 * with a case of its own.
 */
#include "printing/ZeltoThermalUSB.h"

#include <algorithm>
#include <functional>
#include <map>

#include <QStringList>

#include "printing/ZeltoThermalNames.h"

using namespace std::chrono_literals;

namespace ZeltoThermalUSB {

namespace {

constexpr int64_t kPrinterClass = 7;
constexpr int64_t kPrinterSubClass = 1;
constexpr int64_t kKnownVendor = 0x6868;
constexpr int64_t kKnownProduct = 0x0200;
constexpr int64_t kKnownProtocol = 2;
constexpr auto kWriteTimeout = 5000ms;

[[noreturn]] void failThermalUSB(ErrorCase kind)
{
    throw Error(kind);
}

// A number counts only as an unsigned 32-bit value.
std::optional<int64_t> number(const std::optional<int64_t>& value)
{
    // Both ends of the range count: 0 and 0xFFFFFFFF pass, -1 and 0x100000000 are treated like an
    // absent value. This keeps the uint32_t cast in topology() lossless.
    if (!value || *value < 0 || *value > 0xFFFF'FFFFLL)
        return std::nullopt;
    return value;
}

// An absent value lies in no range, so a descriptor field that could not be read rejects the
// interface instead of passing as 0.
bool within(const std::optional<int64_t>& value, int64_t low, int64_t high)
{
    const std::optional<int64_t> read = number(value);
    return read && *read >= low && *read <= high;
}

// Base64 uses no ".", so a text can never be mistaken for the separator between the parts of an
// id: "a.b" becomes "YS5i". An empty text stays an empty part.
QString encodedComponent(const QString& text)
{
    return QString::fromLatin1(text.toUtf8().toBase64());
}

struct Topology {
    QString id;
    QString label;
};

// Prefers the port's location number and falls back to the path when that number is absent, out of
// range or 0. The prefixes keep the two kinds of place apart inside the id.
std::optional<Topology> topology(const ZeltoThermalUSBBus::Interface& interface)
{
    const std::optional<int64_t> location = number(interface.locationID);
    if (location && *location != 0) {
        // Padded to eight digits, so 0x1410 reads "00001410".
        const QString hex = QStringLiteral("%1").arg(uint32_t(*location), 8, 16, QLatin1Char('0')).toUpper();
        return Topology{QStringLiteral("port:") + hex, hex};
    }
    if (interface.path.isEmpty())
        return std::nullopt;
    // The label is the last path segment: "/a/b" shows as "b", while "1-1.4" has no slash and
    // shows whole. A path of slashes alone leaves no segment and is shown as it is.
    const QStringList parts = interface.path.split(u'/', Qt::SkipEmptyParts);
    return Topology{QStringLiteral("path:") + interface.path, parts.isEmpty() ? interface.path : parts.last()};
}

// Puts the vendor before the product unless the product already contains it in any letter case:
// "ABC" and "abc P1" give "abc P1". With both texts empty the hexadecimal ids stand in, as in
// "Impresora USB 6868:0200".
QString displayName(const QString& vendor, const QString& product, int64_t vendorID, int64_t productID)
{
    QString name;
    if (!vendor.isEmpty() && !product.contains(vendor, Qt::CaseInsensitive)) {
        QStringList parts;
        // An empty product also reaches this branch; skipping it avoids a trailing space after the
        // vendor.
        for (const QString& part : {vendor, product})
            if (!part.isEmpty())
                parts << part;
        name = parts.join(u' ');
    } else {
        name = product;
    }
    if (name.isEmpty())
        name = QStringLiteral("Impresora USB %1:%2")
                   .arg(QStringLiteral("%1").arg(vendorID, 4, 16, QLatin1Char('0')).toUpper(),
                        QStringLiteral("%1").arg(productID, 4, 16, QLatin1Char('0')).toUpper());
    return name;
}

// The three numbers alone do not suffice: the whole product name must match too, whatever its
// case. The caller passes it trimmed, since surrounding spaces would break the comparison.
bool knownCompatible(int64_t vendorID, int64_t productID, int64_t protocol, const QString& product)
{
    const QString upper = product.toUpper();
    return vendorID == kKnownVendor && productID == kKnownProduct && protocol == kKnownProtocol
           && (upper == QLatin1String("CLA58") || upper == QLatin1String("TECH CLA58")
               || upper == QLatin1String("MP58C6"));
}

// Only a bus that cannot be enumerated throws here. An empty list is a valid answer, which
// findInterface() later reports as disconnected.
std::vector<ZeltoThermalUSBBus::Interface> enumerate(ZeltoThermalUSBBus& bus)
{
    std::optional<std::vector<ZeltoThermalUSBBus::Interface>> found = bus.interfaces();
    if (!found)
        failThermalUSB(ErrorCase::discoveryFailed);
    return std::move(*found);
}

// Rebuilds the Printer of each interface from its present descriptors and asks the matcher about
// it. The search goes on after the first match, because a second one must end in ambiguous rather
// than in a ticket on whichever printer came first.
ZeltoThermalUSBBus::Interface findInterface(ZeltoThermalUSBBus& bus, const std::function<bool(const Printer&)>& matches)
{
    std::optional<ZeltoThermalUSBBus::Interface> chosen;
    for (ZeltoThermalUSBBus::Interface& interface : enumerate(bus)) {
        const std::optional<Printer> candidate = printer(interface);
        if (!candidate || !matches(*candidate))
            continue;
        if (chosen)
            failThermalUSB(ErrorCase::ambiguous);
        // Moving out is fine here: the candidate was built before, and the loop keeps the
        // enumerated list alive to its end.
        chosen = std::move(interface);
    }
    if (!chosen)
        failThermalUSB(ErrorCase::disconnected);
    return std::move(*chosen);
}

// Demands exactly one bulk endpoint towards the printer. Other endpoints, such as the bulk input
// of a bidirectional printer, are passed over.
ZeltoThermalUSBBus::Endpoint outputPipe(ZeltoThermalUSBBus::Connection& connection)
{
    const std::optional<std::vector<ZeltoThermalUSBBus::Endpoint>> endpoints = connection.endpoints();
    if (!endpoints || endpoints->empty())
        failThermalUSB(ErrorCase::outputUnavailable);
    std::optional<ZeltoThermalUSBBus::Endpoint> candidate;
    for (const ZeltoThermalUSBBus::Endpoint& endpoint : *endpoints) {
        if (endpoint.direction != 0 || endpoint.transferType != 2)
            continue;
        // Endpoint 0 is reserved for control transfers, and a packet size of 0 can carry nothing.
        // A second bulk output is refused as well, since nothing here could tell which one prints.
        if (endpoint.number == 0 || endpoint.maximumPacketSize == 0 || candidate)
            failThermalUSB(ErrorCase::outputUnavailable);
        candidate = endpoint;
    }
    if (!candidate)
        failThermalUSB(ErrorCase::outputUnavailable);
    return *candidate;
}

// Opens the matching printer and hands its output endpoint to `use`; the
// interface is closed again on every path.
void withPrinter(ZeltoThermalUSBBus& bus, const std::function<bool(const Printer&)>& matches,
                 const std::function<void(ZeltoThermalUSBBus::Connection&, const ZeltoThermalUSBBus::Endpoint&)>& use)
{
    const ZeltoThermalUSBBus::Interface interface = findInterface(bus, matches);
    const std::unique_ptr<ZeltoThermalUSBBus::Connection> connection = bus.open(interface);
    if (!connection)
        failThermalUSB(ErrorCase::interfaceUnavailable);
    // The endpoint is looked up before the action runs, so even an action that does nothing has
    // proved the printer usable.
    use(*connection, outputPipe(*connection));
}

std::function<bool(const Printer&)> byID(const QString& printerID)
{
    // The id is captured by value, so the matcher does not depend on the caller's string.
    return [printerID](const Printer& printer) { return printer.id == printerID; };
}

bool isKnown(const Printer& printer)
{
    return printer.isKnownCompatible;
}

void writeUSB(ZeltoThermalUSBBus& bus, const QByteArray& ticket, const std::function<bool(const Printer&)>& matches)
{
    // Checked before the bus is touched, so a malformed ticket neither opens a printer nor sends a
    // byte.
    if (!ZeltoThermalTicketRule::accepts(ticket))
        failThermalUSB(ErrorCase::invalidTicket);
    withPrinter(bus, matches,
                [&](ZeltoThermalUSBBus::Connection& connection, const ZeltoThermalUSBBus::Endpoint& pipe) {
                    // A failed write may still have delivered part of the ticket. It is therefore
                    // reported as uncertain and not repeated here, which could print twice.
                    if (!connection.write(pipe, ticket, kWriteTimeout))
                        failThermalUSB(ErrorCase::uncertain);
                });
}

// The action of verifyConnection(): withPrinter() has done all the checking by the time it is
// called.
void noWrite(ZeltoThermalUSBBus::Connection&, const ZeltoThermalUSBBus::Endpoint&) {}

}  // namespace

QString describe(ErrorCase kind)
{
    switch (kind) {
    case ErrorCase::invalidTicket:
        return QStringLiteral("El ticket térmico no tiene un formato ESC/POS válido.");
    case ErrorCase::discoveryFailed:
        return QStringLiteral("El sistema no pudo consultar las impresoras USB.");
    case ErrorCase::disconnected:
        return QStringLiteral(
            "Conecta y enciende la impresora USB seleccionada. Si cambió de puerto, vuelve a seleccionarla.");
    case ErrorCase::ambiguous:
        return QStringLiteral(
            "Zelto encontró varias interfaces para esta selección. Vuelve a elegir la impresora USB.");
    case ErrorCase::interfaceUnavailable:
        return QStringLiteral("Zelto no pudo abrir la impresora USB. Comprueba que esté libre.");
    case ErrorCase::outputUnavailable:
        return QStringLiteral("La impresora no expone una única salida USB de impresión compatible.");
    case ErrorCase::uncertain:
        return QStringLiteral("El envío USB quedó sin confirmar. Revisa el papel antes de repetirlo.");
    }
    // Reached only by a value outside the enumerators; the text is then null.
    return {};
}

std::optional<Printer> printer(const ZeltoThermalUSBBus::Interface& interface)
{
    // Apart from the filtering, these checks guarantee that the optionals dereferenced below hold
    // a value. A product id of 0 is accepted, a vendor id of 0 is not.
    if (!within(interface.interfaceClass, kPrinterClass, kPrinterClass)
        || !within(interface.interfaceSubClass, kPrinterSubClass, kPrinterSubClass)
        || !within(interface.interfaceProtocol, 1, 2) || !within(interface.configurationValue, 1, 255)
        || !within(interface.interfaceNumber, 0, 255) || !within(interface.alternateSetting, 0, 255)
        || !interface.onDevice || !within(interface.vendorID, 1, 65535) || !within(interface.productID, 0, 65535))
        return std::nullopt;
    const std::optional<Topology> place = topology(interface);
    if (!place)
        return std::nullopt;
    const int64_t vendorID = *interface.vendorID;
    const int64_t productID = *interface.productID;
    const int64_t protocol = *interface.interfaceProtocol;
    // Trimmed before use, so line ends or padding in the descriptors reach neither the id nor the
    // name.
    const QString serial = interface.serialNumber.trimmed();
    const QString vendor = interface.vendorName.trimmed();
    const QString product = interface.productName.trimmed();
    // The order and encoding of these parts are a stored format: byID() compares whole strings, so
    // changing any part orphans saved ids. Vendor 0x6868 and product 0x0200 with configuration 1,
    // interface 0, setting 0 and protocol 2 start as "v1.26728.512.1.0.0.2.". The place is
    // included, so the same printer on another port gets another id.
    const QStringList components{QStringLiteral("v1"),
                                 QString::number(vendorID),
                                 QString::number(productID),
                                 QString::number(*interface.configurationValue),
                                 QString::number(*interface.interfaceNumber),
                                 QString::number(*interface.alternateSetting),
                                 QString::number(protocol),
                                 encodedComponent(place->id),
                                 encodedComponent(serial),
                                 encodedComponent(vendor),
                                 encodedComponent(product)};
    return Printer{components.join(u'.'), displayName(vendor, product, vendorID, productID), place->label,
                   knownCompatible(vendorID, productID, protocol, product)};
}

std::vector<Printer> printers(ZeltoThermalUSBBus& bus)
{
    std::vector<Printer> found;
    std::map<QString, int> uses;
    for (const ZeltoThermalUSBBus::Interface& interface : enumerate(bus)) {
        if (std::optional<Printer> candidate = printer(interface)) {
            // Counted before the move below empties the candidate. Removal waits until the whole
            // list is read, as a duplicate may come last.
            ++uses[candidate->id];
            found.push_back(std::move(*candidate));
        }
    }
    // An identifier two interfaces give cannot be told apart later: neither is offered.
    std::erase_if(found, [&](const Printer& printer) { return uses[printer.id] > 1; });
    // When neither name sorts before the other, the id decides. Ids are unique by now, so the
    // result does not depend on the order of enumeration.
    std::stable_sort(found.begin(), found.end(), [](const Printer& a, const Printer& b) {
        if (ZeltoThermalNames::standardLess(a.name, b.name))
            return true;
        if (ZeltoThermalNames::standardLess(b.name, a.name))
            return false;
        return a.id < b.id;
    });
    return found;
}

void verifyConnection(const QString& printerID, ZeltoThermalUSBBus& bus)
{
    withPrinter(bus, byID(printerID), noWrite);
}

// No id is needed, but exactly one known printer must be attached: none throws disconnected, two
// throw ambiguous.
void verifyConnection(ZeltoThermalUSBBus& bus)
{
    withPrinter(bus, isKnown, noWrite);
}

void send(const QByteArray& ticket, const QString& printerID, ZeltoThermalUSBBus& bus)
{
    writeUSB(bus, ticket, byID(printerID));
}

void send(const QByteArray& ticket, ZeltoThermalUSBBus& bus)
{
    writeUSB(bus, ticket, isKnown);
}

}  // namespace ZeltoThermalUSB
