/*
 * Loads, saves and checks the printer setup. Loading prefers the stored JSON, then the earlier USB
 * switch, then the defaults, and does not judge whether the result can print. That is the task of
 * validate(), which reads the route to decide which destination fields matter. The route's text
 * form, used in the JSON, comes from one table indexed by the enum.
 */
#include "printing/ZeltoPrinterConfiguration.h"

#include "domain/ZeltoError.h"
#include "platform/ZeltoSettings.h"
#include "printing/ZeltoPrinterJson.h"
#include "printing/ZeltoThermalTCP.h"

namespace {

// In the order of the Route enum, because rawValue() uses the enum value as index. These words are
// stored, so changing one makes existing configurations undecodable.
constexpr std::array<std::string_view, 5> kRoutes{"system", "raw", "usb", "tcp", "serial"};

void fail(const char* message)
{
    throw ZeltoError::invalid(QString::fromUtf8(message));
}

}  // namespace

// Leaves usbID empty and escPOSConfirmed false; validate() has an exception for just this
// combination.
ZeltoPrinterConfiguration ZeltoPrinterConfiguration::legacyUSB()
{
    ZeltoPrinterConfiguration configuration;
    configuration.route = Route::usb;
    configuration.paper = ZeltoReceiptPaper::letter;
    configuration.thermal = ZeltoThermalProfile::legacy();
    configuration.legacyCLA58 = true;
    return configuration;
}

ZeltoPrinterConfiguration ZeltoPrinterConfiguration::stored(const ZeltoSettingsStore& defaults)
{
    const QString key = QString::fromLatin1(kStorageKey);
    // The key's presence decides, not its content: a stored configuration that cannot be decoded
    // gives the defaults and does not fall back to the earlier switch.
    if (defaults.contains(key))
        return decoded(defaults.value(key).toByteArray());
    if (defaults.boolValue(QString::fromLatin1(kLegacyUSBKey)))
        return legacyUSB();
    return {};
}

ZeltoPrinterConfiguration ZeltoPrinterConfiguration::decoded(const QByteArray& json)
{
    using namespace ZeltoPrinterJson;
    const ZeltoPrinterConfiguration defaults;
    try {
        const JsonValue parsed = parseJson(json);
        const JsonValue& stored = object(parsed);
        // Filled separately from the defaults, so a failure halfway discards what was already
        // read. If the route decodes as "tcp" and a later key fails, the result is the default
        // system route and not a mix.
        ZeltoPrinterConfiguration configuration;
        configuration.route = raw(stored, "route", defaults.route);
        configuration.paper = raw(stored, "paper", defaults.paper);
        // When the key is missing, the member keeps its own initial value; the same holds for
        // "serial" below.
        if (const JsonValue* thermal = member(stored, "thermal"))
            configuration.thermal = storedThermalProfile(*thermal);
        configuration.usbID = text(stored, "usbID", defaults.usbID);
        configuration.legacyCLA58 = boolean(stored, "legacyCLA58", defaults.legacyCLA58);
        configuration.queue = text(stored, "queue", defaults.queue);
        configuration.host = text(stored, "host", defaults.host);
        configuration.port = integer(stored, "port", defaults.port);
        configuration.serialID = text(stored, "serialID", defaults.serialID);
        if (const JsonValue* serial = member(stored, "serial"))
            configuration.serial = storedSerialProfile(*serial);
        configuration.escPOSConfirmed = boolean(stored, "escPOSConfirmed", defaults.escPOSConfirmed);
        configuration.automaticallyPrintSales =
            boolean(stored, "automaticallyPrintSales", defaults.automaticallyPrintSales);
        return configuration;
    } catch (const JsonError&) {
        return defaults;
    }
}

// The key names must match those in decoded(): one renamed on a single side would read as missing
// and silently take its default. A new field needs a line in both.
QByteArray ZeltoPrinterConfiguration::encoded() const
{
    JsonStreamWriter json;
    json.beginObject();
    json.key("route");
    json.string(rawValue(route));
    json.key("paper");
    json.string(rawValue(paper));
    json.key("thermal");
    writeJson(json, thermal);
    json.key("usbID");
    json.string(usbID);
    json.key("legacyCLA58");
    json.boolean(legacyCLA58);
    json.key("queue");
    json.string(queue);
    json.key("host");
    json.string(host);
    json.key("port");
    json.integer(port);
    json.key("serialID");
    json.string(serialID);
    json.key("serial");
    writeJson(json, serial);
    json.key("escPOSConfirmed");
    json.boolean(escPOSConfirmed);
    json.key("automaticallyPrintSales");
    json.boolean(automaticallyPrintSales);
    json.endObject();
    return json.takeBytes();
}

// Names the destination and not its settings, so two serial setups on one port share a key even
// when their line settings differ.
QString ZeltoPrinterConfiguration::targetKey() const
{
    switch (route) {
    case Route::system:
        return {};
    case Route::raw:
        return queue;
    case Route::usb:
        return usbID;
    case Route::tcp:
        return host + u':' + QString::number(port);
    case Route::serial:
        return serialID;
    }
    return {};
}

bool ZeltoPrinterConfiguration::supportsRasterLogo() const
{
    // Raster bytes use all eight bits, which a shorter serial character cannot carry.
    if (route == Route::serial && serial.dataBits != 8)
        return false;
    if (legacyCLA58)
        return !usbID.isEmpty();
    return true;
}

void ZeltoPrinterConfiguration::validate() const
{
    // The ticket profile is checked for the system route too, before that route returns.
    thermal.validate();
    if (route == Route::system)
        return;
    // Excuses the carried-over setup from the confirmation, which the earlier switch did not
    // record. Choosing a USB printer, changing the profile or taking another route ends the
    // exception, and the confirmation is then required.
    const bool carriedOver = route == Route::usb && legacyCLA58 && usbID.isEmpty() && thermal.isLegacy();
    if (!escPOSConfirmed && !carriedOver)
        fail("Confirma que la impresora acepta tickets ESC/POS.");
    switch (route) {
    case Route::system:
        return;
    case Route::raw:
        if (queue.isEmpty())
            fail("Selecciona una cola RAW.");
        return;
    case Route::usb:
        // An empty id is accepted for the carried-over setup, whose printer is found by model.
        if (usbID.isEmpty() && !legacyCLA58)
            fail("Selecciona una impresora USB.");
        return;
    case Route::tcp:
        // Spaces around the typed host are ignored for the check, while the stored value stays as
        // it is.
        ZeltoThermalTCP::validate(host.trimmed(), port);
        return;
    case Route::serial:
        if (serialID.isEmpty())
            fail("Selecciona un puerto serial.");
        return;
    }
}

std::string_view rawValue(ZeltoPrinterConfiguration::Route route)
{
    return kRoutes[size_t(route)];
}

// The reverse of rawValue() over the same table, so both directions agree on the words.
template <>
std::optional<ZeltoPrinterConfiguration::Route> fromRaw<ZeltoPrinterConfiguration::Route>(std::string_view raw)
{
    return rawLookup<ZeltoPrinterConfiguration::Route>(kRoutes, raw);
}

QString title(ZeltoPrinterConfiguration::Route route)
{
    switch (route) {
    case ZeltoPrinterConfiguration::Route::system:
        return QStringLiteral("Impresión del sistema");
    case ZeltoPrinterConfiguration::Route::raw:
        return QStringLiteral("Cola del sistema · ESC/POS RAW");
    case ZeltoPrinterConfiguration::Route::usb:
        return QStringLiteral("USB directo · ESC/POS");
    case ZeltoPrinterConfiguration::Route::tcp:
        return QStringLiteral("Red TCP · ESC/POS");
    case ZeltoPrinterConfiguration::Route::serial:
        return QStringLiteral("USB serial o Bluetooth · ESC/POS");
    }
    return {};
}
