#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include <QByteArray>
#include <QString>

#include "domain/ZeltoJsonRecord.h"
#include "printing/ZeltoThermalFailure.h"

// The serial route: USB-to-serial adapters, Bluetooth serial links (rfcomm)
// and built-in serial ports. Every call opens the port, holds it exclusively,
// does its work and closes it again, restoring the line settings it found.
// All calls block (up to about 8 s): run them off the main thread.
namespace ZeltoThermalSerial {

enum class Parity { none, even, odd };
enum class FlowControl { none, hardware, software };

inline constexpr std::array<Parity, 3> kParities{Parity::none, Parity::even, Parity::odd};
inline constexpr std::array<FlowControl, 3> kFlowControls{FlowControl::none, FlowControl::hardware,
                                                          FlowControl::software};

// The line settings of a serial printer, stored inside the printer
// configuration under "serial".
struct Profile {
    int64_t baudRate = 9600;
    int64_t dataBits = 8;
    int64_t stopBits = 1;
    Parity parity = Parity::none;
    FlowControl flowControl = FlowControl::none;

    // Speed 1200 to 230400 in the usual steps, 7 or 8 data bits, 1 or 2 stop bits.
    bool isValid() const;
    bool operator==(const Profile&) const = default;
};

struct Port {
    enum class Kind { usb, bluetooth, serial };

    // "/dev/" and the name: what the configuration stores.
    QString id;
    // The kernel's device name ("ttyUSB0").
    QString name;
    Kind kind = Kind::serial;

    bool operator==(const Port&) const = default;
};

enum class ErrorCase {
    discoveryFailed,
    unavailable,
    accessDenied,
    busy,
    invalidProfile,
    invalidTicket,
    incompatibleDataBits,
    configurationFailed,
    timedOut,
    transmissionFailed,
    uncertain,
};
QString describe(ErrorCase kind);
using Error = ZeltoThermalFailure<ErrorCase>;

// Where a port id is looked up; empty means the system's ports. Tests hand
// in their own (a pseudo-terminal is no port of the system).
using PortLister = std::function<std::vector<Port>()>;

// The ports under /sys/class/tty that have a device behind them (the idle
// placeholders of the built-in 8250 driver excepted) and the rfcomm
// Bluetooth links, sorted by name with numbers compared by value. Throws
// `discoveryFailed` when the folder cannot be read.
std::vector<Port> listPorts();
// The same over another sysfs tty folder.
std::vector<Port> listPorts(const QString& sysClassTty);

// Opens and configures the port, then closes it; nothing is written.
void verifyConnection(const QString& portID, const Profile& profile, const PortLister& ports = {});
// Writes the ticket and returns once every byte has left the port's output
// queue. Throws `uncertain` (output discarded) when bytes were written but
// not drained in time.
void send(const QByteArray& ticket, const QString& portID, const Profile& profile, const PortLister& ports = {});

}  // namespace ZeltoThermalSerial

std::string_view rawValue(ZeltoThermalSerial::Parity parity);
template <> std::optional<ZeltoThermalSerial::Parity> fromRaw<ZeltoThermalSerial::Parity>(std::string_view raw);
std::string_view rawValue(ZeltoThermalSerial::FlowControl flowControl);
template <>
std::optional<ZeltoThermalSerial::FlowControl> fromRaw<ZeltoThermalSerial::FlowControl>(std::string_view raw);
std::string_view rawValue(ZeltoThermalSerial::Port::Kind kind);

void writeJson(JsonStreamWriter& json, const ZeltoThermalSerial::Profile& profile);
// The stored form: a missing key keeps its default; a wrong type or an
// unknown raw value throws JsonError.
ZeltoThermalSerial::Profile storedSerialProfile(const JsonValue& json);
