#pragma once

#include <vector>

#include <QByteArray>
#include <QString>

#include "printing/ZeltoThermalFailure.h"
#include "printing/ZeltoThermalUSBBus.h"

// The direct-USB route: ESC/POS receipt printers found as USB printer-class
// interfaces, written to through their bulk output endpoint without any print
// queue. Every call enumerates the bus anew and keeps nothing. All calls
// block (up to the 5 s write timeout plus the enumeration): run them off the
// main thread.
namespace ZeltoThermalUSB {

struct Printer {
    // Stable while the printer stays on the same port; what the
    // configuration stores.
    QString id;
    QString name;
    // Where it is plugged in ("1-1.4").
    QString location;
    // The one model the carried-over setup prints to without a stored id.
    bool isKnownCompatible = false;

    bool operator==(const Printer&) const = default;
};

enum class ErrorCase {
    invalidTicket,
    discoveryFailed,
    disconnected,
    ambiguous,
    interfaceUnavailable,
    outputUnavailable,
    uncertain,
};
QString describe(ErrorCase kind);
using Error = ZeltoThermalFailure<ErrorCase>;

// The printer interface an enumerated interface is, or nothing.
std::optional<Printer> printer(const ZeltoThermalUSBBus::Interface& interface);

// Every attached printer whose identifier only one interface gives, sorted
// by name (numbers by value), then by id.
std::vector<Printer> printers(ZeltoThermalUSBBus& bus = ZeltoThermalUSBBus::system());
// The printer can be opened and has one usable output endpoint.
void verifyConnection(const QString& printerID, ZeltoThermalUSBBus& bus = ZeltoThermalUSBBus::system());
// The same for the one attached known-compatible printer.
void verifyConnection(ZeltoThermalUSBBus& bus = ZeltoThermalUSBBus::system());
// Writes the whole ticket in one bulk transfer.
void send(const QByteArray& ticket, const QString& printerID, ZeltoThermalUSBBus& bus = ZeltoThermalUSBBus::system());
void send(const QByteArray& ticket, ZeltoThermalUSBBus& bus = ZeltoThermalUSBBus::system());

}  // namespace ZeltoThermalUSB
