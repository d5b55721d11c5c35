#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include <QByteArray>
#include <QString>

#include "printing/ZeltoReceiptPaper.h"
#include "printing/ZeltoThermalProfile.h"
#include "printing/ZeltoThermalSerial.h"

class ZeltoSettingsStore;

// Where and how the register prints receipts: the route (the system's print
// dialog or one of four raw ESC/POS transports), the paper of PDF receipts,
// the ticket profile, each transport's destination and two user switches.
struct ZeltoPrinterConfiguration {
    enum class Route { system, raw, usb, tcp, serial };

    static constexpr const char* kStorageKey = "zelto.printer.configuration";
    // The switch of the earlier USB printing setting: read only when no
    // configuration is stored, never written.
    static constexpr const char* kLegacyUSBKey = "zelto.thermal.usb.enabled";

    Route route = Route::system;
    ZeltoReceiptPaper paper = ZeltoReceiptPaper::thermal;
    ZeltoThermalProfile thermal;
    // The chosen direct-USB printer's id.
    QString usbID;
    // The setup carried over from the earlier USB switch: 58 mm legacy
    // profile, printer found by model instead of a stored id.
    bool legacyCLA58 = false;
    // The raw system queue.
    QString queue;
    // The network printer's IP address and port.
    QString host;
    int64_t port = 9100;
    // The serial port's id ("/dev/ttyUSB0") and line settings.
    QString serialID;
    ZeltoThermalSerial::Profile serial;
    // The user confirmed that the printer takes ESC/POS tickets.
    bool escPOSConfirmed = false;
    bool automaticallyPrintSales = false;

    // The carried-over USB setup.
    static ZeltoPrinterConfiguration legacyUSB();
    // The stored configuration; never fails. Keys present decode strictly,
    // a missing key takes its default, anything else undecodable gives the
    // whole default. Without a stored configuration the earlier USB switch,
    // when on, gives the carried-over setup. Reading changes nothing stored.
    static ZeltoPrinterConfiguration stored(const ZeltoSettingsStore& defaults);
    static ZeltoPrinterConfiguration decoded(const QByteArray& json);
    QByteArray encoded() const;

    // The destination's identity: "" (system), the queue, the USB id,
    // host ":" port, or the serial id.
    QString targetKey() const;
    // A raster logo may go in the ticket: not on a 7-bit serial line, and
    // not for the carried-over setup without a chosen USB printer.
    bool supportsRasterLogo() const;
    // Throws ZeltoError::invalid, or the profile's or the TCP address's error.
    void validate() const;

    bool operator==(const ZeltoPrinterConfiguration&) const = default;
};

inline constexpr std::array<ZeltoPrinterConfiguration::Route, 5> kZeltoPrinterRoutes{
    ZeltoPrinterConfiguration::Route::system, ZeltoPrinterConfiguration::Route::raw,
    ZeltoPrinterConfiguration::Route::usb, ZeltoPrinterConfiguration::Route::tcp,
    ZeltoPrinterConfiguration::Route::serial};

std::string_view rawValue(ZeltoPrinterConfiguration::Route route);
template <>
std::optional<ZeltoPrinterConfiguration::Route> fromRaw<ZeltoPrinterConfiguration::Route>(std::string_view raw);
// "Impresión del sistema", "Cola del sistema · ESC/POS RAW", …
QString title(ZeltoPrinterConfiguration::Route route);
