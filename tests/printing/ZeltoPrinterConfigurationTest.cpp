/*
 * Checks the printer setup from its stored JSON to the answers that printing asks of it: reading
 * with defaults, writing, validating, naming the target and allowing a logo. A stored text and the
 * setup it must read as form a pair, and the reading and writing tests start from it. The
 * validation and target tests start from a setup with its targets filled in and change a little at
 * a time. Settings live in memory stores made inside the tests, so no test sees what another one
 * stored.
 */
#include <QTemporaryDir>

#include "PrintingTestSupport.h"
#include "platform/ZeltoSettings.h"
#include "printing/ZeltoPrinterConfiguration.h"

using namespace PrintingTest;
using Route = ZeltoPrinterConfiguration::Route;

namespace {

const QString kKey = QString::fromLatin1(ZeltoPrinterConfiguration::kStorageKey);

// A setup as an earlier version stored it: everything but the switch for
// automatic printing, which did not exist yet.
const QByteArray kEarlierTCPSetup =
    R"({"route":"tcp","paper":"letter","thermal":{"rollWidthMM":58,"codePage":"cp850",)"
    R"("selectCodePage":true,"setPrintArea":false,"cut":"partial","feedLines":4},)"
    R"("usbID":"","legacyCLA58":false,"queue":"","host":"192.168.0.50","port":9101,)"
    R"("serialID":"","serial":{"baudRate":19200,"dataBits":8,"stopBits":1,"parity":"none",)"
    R"("flowControl":"none"},"escPOSConfirmed":true})";

// The setup that kEarlierTCPSetup must read as. Values equal to a default are not set here, so a
// changed default also shows up as a failure: selectCodePage, for instance, is true in the JSON
// and comes from the default here.
ZeltoPrinterConfiguration earlierTCP()
{
    ZeltoPrinterConfiguration expected;
    expected.route = Route::tcp;
    expected.paper = ZeltoReceiptPaper::letter;
    expected.thermal.rollWidthMM = 58;
    expected.thermal.codePage = ZeltoThermalProfile::CodePage::cp850;
    expected.thermal.setPrintArea = false;
    expected.thermal.cut = ZeltoThermalProfile::Cut::partial;
    expected.thermal.feedLines = 4;
    expected.host = QStringLiteral("192.168.0.50");
    expected.port = 9101;
    expected.serial.baudRate = 19200;
    expected.escPOSConfirmed = true;
    return expected;
}

// Fills in the target of all four ESC/POS routes at once, whichever route is asked for. A test can
// then switch the route or blank one field without touching the rest.
ZeltoPrinterConfiguration confirmed(Route route)
{
    ZeltoPrinterConfiguration configuration;
    configuration.route = route;
    configuration.escPOSConfirmed = true;
    configuration.queue = QStringLiteral("raw58");
    configuration.usbID = QStringLiteral("v1.1046");
    configuration.host = QStringLiteral("192.168.0.50");
    configuration.serialID = QStringLiteral("/dev/ttyUSB0");
    return configuration;
}

}  // namespace

TEST(ZeltoPrinterConfiguration, AFreshInstallationPrintsThroughTheSystem)
{
    const ZeltoMemorySettingsStore empty;
    const ZeltoPrinterConfiguration configuration = ZeltoPrinterConfiguration::stored(empty);
    EXPECT_EQ(configuration, ZeltoPrinterConfiguration());
    EXPECT_EQ(configuration.route, Route::system);
    EXPECT_EQ(configuration.paper, ZeltoReceiptPaper::thermal);
    EXPECT_EQ(configuration.thermal, profile80());
    EXPECT_EQ(configuration.port, 9100);
    EXPECT_EQ(configuration.serial, ZeltoThermalSerial::Profile());
    // The system route has no target of its own to name, so its key is empty.
    EXPECT_EQ(configuration.targetKey(), QString());
    EXPECT_EQ(title(Route::raw), QStringLiteral("Cola del sistema · ESC/POS RAW"));
    EXPECT_EQ(title(Route::serial), QStringLiteral("USB serial o Bluetooth · ESC/POS"));
}

TEST(ZeltoPrinterConfiguration, ReadsStoredSetupsKeyByKey)
{
    struct Case {
        const char* name;
        std::optional<QByteArray> stored;
        bool legacySwitch;
        ZeltoPrinterConfiguration expected;
    };
    ZeltoPrinterConfiguration missingCut = earlierTCP();
    // The stored text says partial and the default is full, so this value can come from nowhere
    // but the default.
    missingCut.thermal.cut = ZeltoThermalProfile::Cut::full;
    // Needs no change: the flowControl removed below was "none", which is the default as well.
    ZeltoPrinterConfiguration missingFlow = earlierTCP();
    ZeltoPrinterConfiguration noThermal = earlierTCP();
    // Without its object the whole profile goes back to the default, including the 58 mm roll and
    // the 4 feed lines that were stored.
    noThermal.thermal = ZeltoThermalProfile();
    QByteArray withoutCut = kEarlierTCPSetup;
    withoutCut.replace(R"("cut":"partial",)", "");
    QByteArray withoutFlow = kEarlierTCPSetup;
    withoutFlow.replace(R"(,"flowControl":"none")", "");
    QByteArray withoutThermal = kEarlierTCPSetup;
    // The text to remove must match the constant byte for byte. If it did not, replace would
    // change nothing and the case would fail against noThermal.
    withoutThermal.replace(
        R"("thermal":{"rollWidthMM":58,"codePage":"cp850","selectCodePage":true,)"
        R"("setPrintArea":false,"cut":"partial","feedLines":4},)",
        "");
    QByteArray nullHost = kEarlierTCPSetup;
    nullHost.replace(R"("host":"192.168.0.50")", R"("host":null)");
    ZeltoPrinterConfiguration defaultHost = earlierTCP();
    defaultHost.host.clear();
    // Starts from the unchanged constant on each call, so a case carries its one change and
    // nothing from the case before. A text that is not found leaves the setup readable, which
    // fails the cases that expect the default.
    const auto replaced = [](const char* from, const char* to) {
        QByteArray changed = kEarlierTCPSetup;
        changed.replace(from, to);
        return changed;
    };
    // A missing or null key costs no more than its own value. A value of the wrong type or an
    // unknown name discards the whole setup: with the port stored as "9101" in quotes, the tcp
    // route, the host and the 58 mm roll are lost too, and the result is the default setup on the
    // system route.
    const std::vector<Case> cases{
        {"a key added later takes its default", kEarlierTCPSetup, false, earlierTCP()},
        {"a missing thermal key takes its default", withoutCut, false, missingCut},
        {"a missing serial key takes its default", withoutFlow, false, missingFlow},
        {"a missing profile is the default profile", withoutThermal, false, noThermal},
        {"null reads as missing", nullHost, false, defaultHost},
        {"a wrong type gives the whole default", replaced(R"("port":9101)", R"("port":"9101")"), false, {}},
        {"a fraction where a whole number goes", replaced(R"("port":9101)", R"("port":9101.5)"), false, {}},
        {"an unknown route gives the whole default", replaced(R"("route":"tcp")", R"("route":"bluetooth")"), false, {}},
        {"an unknown parity gives the whole default", replaced(R"("parity":"none")", R"("parity":"mark")"), false, {}},
        {"a profile of the wrong type", replaced(R"("feedLines":4)", R"("feedLines":true)"), false, {}},
        {"not JSON", QByteArray("zelto"), false, {}},
        {"the earlier USB switch without a stored setup", std::nullopt, true, ZeltoPrinterConfiguration::legacyUSB()},
        {"a stored setup wins over the switch", kEarlierTCPSetup, true, earlierTCP()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZeltoMemorySettingsStore store;
        // Without a stored value the key stays absent, which is a different case from a key with
        // unreadable content: the old USB switch is followed when the key is absent.
        if (c.stored)
            store.setValue(kKey, *c.stored);
        if (c.legacySwitch)
            store.setValue(QString::fromLatin1(ZeltoPrinterConfiguration::kLegacyUSBKey), true);
        EXPECT_EQ(ZeltoPrinterConfiguration::stored(store), c.expected);
        // Reading changes nothing stored.
        EXPECT_EQ(store.contains(kKey), c.stored.has_value());
        EXPECT_EQ(store.value(kKey).toByteArray(), c.stored.value_or(QByteArray()));
    }
    // Spelled out field by field, because the table compares legacyUSB with nothing but itself.
    const ZeltoPrinterConfiguration legacy = ZeltoPrinterConfiguration::legacyUSB();
    EXPECT_EQ(legacy.route, Route::usb);
    EXPECT_EQ(legacy.paper, ZeltoReceiptPaper::letter);
    EXPECT_EQ(legacy.thermal, ZeltoThermalProfile::legacy());
    EXPECT_TRUE(legacy.legacyCLA58);
    EXPECT_FALSE(legacy.escPOSConfirmed);
}

TEST(ZeltoPrinterConfiguration, EncodesAllTwelveKeysInOrder)
{
    ZeltoPrinterConfiguration configuration = earlierTCP();
    // The earlier setup has neither a printable width nor a column count. They are set here so
    // that the expected text shows their place between rollWidthMM and codePage.
    configuration.thermal.printableWidthMM = 47.5;
    configuration.thermal.columns = 30;
    configuration.automaticallyPrintSales = true;
    const QByteArray encoded = configuration.encoded();
    EXPECT_EQ(ZeltoPrinterConfiguration::decoded(encoded), configuration);
    const JsonValue json = parseJson(encoded);
    std::vector<std::string> keys;
    // The names are collected in the order of the parsed object, so a key that moved fails the
    // comparison as well as one that is missing.
    for (const auto& [key, value] : json.object())
        keys.push_back(key);
    EXPECT_EQ(keys,
              (std::vector<std::string>{"route", "paper", "thermal", "usbID", "legacyCLA58", "queue", "host", "port",
                                        "serialID", "serial", "escPOSConfirmed", "automaticallyPrintSales"}));
    // The nested objects are compared as text, which pins the order of their keys and the way
    // numbers are written: 58 without a fraction and 47.5 with one.
    EXPECT_EQ(writeJson(*json.find("thermal")),
              R"({"rollWidthMM":58,"printableWidthMM":47.5,"columns":30,"codePage":"cp850","selectCodePage":true,)"
              R"("setPrintArea":false,"cut":"partial","feedLines":4})");
    EXPECT_EQ(writeJson(*json.find("serial")),
              R"({"baudRate":19200,"dataBits":8,"stopBits":1,"parity":"none","flowControl":"none"})");
}

TEST(ZeltoPrinterConfiguration, ValidatesTheRouteItPrintsOn)
{
    struct Case {
        const char* name;
        std::function<void(ZeltoPrinterConfiguration&)> change;
        QString message;
    };
    const QString confirm = QStringLiteral("Confirma que la impresora acepta tickets ESC/POS.");
    const QString address = QStringLiteral("Escribe una IP válida y un puerto del 1 al 65535.");
    // Each change is applied to a fresh, confirmed TCP setup, so the message belongs to that
    // change. The bounds are tried just outside: 0 and 65536 for the port, and 11 for a feed that
    // may go up to 10.
    const std::vector<Case> cases{
        {"the system route needs nothing", [](auto& c) { c = ZeltoPrinterConfiguration(); }, kNoFailure},
        {"a bad profile fails on every route",
         [](auto& c) {
             // Goes back to the system route, which asks for neither a target nor a confirmation,
             // so the profile is the one thing left that can fail.
             c = ZeltoPrinterConfiguration();
             c.thermal.feedLines = 11;
         },
         QStringLiteral("El avance de papel debe estar entre 0 y 10 líneas.")},
        {"unconfirmed ESC/POS", [](auto& c) { c.escPOSConfirmed = false; }, confirm},
        {"raw without queue",
         [](auto& c) {
             c.route = Route::raw;
             c.queue.clear();
         },
         QStringLiteral("Selecciona una cola RAW.")},
        {"USB without printer",
         [](auto& c) {
             c.route = Route::usb;
             c.usbID.clear();
         },
         QStringLiteral("Selecciona una impresora USB.")},
        {"serial without port",
         [](auto& c) {
             c.route = Route::serial;
             c.serialID.clear();
         },
         QStringLiteral("Selecciona un puerto serial.")},
        {"a host name", [](auto& c) { c.host = QStringLiteral("printer.local"); }, address},
        {"port 0", [](auto& c) { c.port = 0; }, address},
        {"port 65536", [](auto& c) { c.port = 65536; }, address},
        {"an IPv6 literal", [](auto& c) { c.host = QStringLiteral("fe80::1"); }, kNoFailure},
        {"a host written with blanks", [](auto& c) { c.host = QStringLiteral(" 192.168.0.50\n"); }, kNoFailure},
        {"the carried-over USB setup needs no confirmation",
         [](auto& c) { c = ZeltoPrinterConfiguration::legacyUSB(); }, kNoFailure},
        {"choosing a USB printer ends that exception",
         [](auto& c) {
             // legacyCLA58 is still set after this change. The exception ends because the setup no
             // longer matches the one carried over, and the missing confirmation is then asked
             // for.
             c = ZeltoPrinterConfiguration::legacyUSB();
             c.usbID = QStringLiteral("v1.26728");
         },
         confirm},
        {"so does another profile",
         [](auto& c) {
             c = ZeltoPrinterConfiguration::legacyUSB();
             c.thermal.feedLines = 3;
         },
         confirm},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZeltoPrinterConfiguration configuration = confirmed(Route::tcp);
        c.change(configuration);
        EXPECT_EQ(failureOf([&] { configuration.validate(); }), c.message);
    }
}

TEST(ZeltoPrinterConfiguration, NamesItsTargetAndWhetherALogoMayPrint)
{
    struct Case {
        Route route;
        QString target;
    };
    // All targets are filled in for each row, so the key also shows that no other route's target
    // is picked up. The TCP key joins the host with the default port 9100.
    for (const Case& c : std::vector<Case>{{Route::system, QString()},
                                           {Route::raw, QStringLiteral("raw58")},
                                           {Route::usb, QStringLiteral("v1.1046")},
                                           {Route::tcp, QStringLiteral("192.168.0.50:9100")},
                                           {Route::serial, QStringLiteral("/dev/ttyUSB0")}})
        EXPECT_EQ(confirmed(c.route).targetKey(), c.target) << rawValue(c.route);

    // Raster data uses all eight bits of a byte, so a line with seven data bits cannot carry a
    // logo. The setting counts on the serial route alone: the same setup over TCP may print one.
    ZeltoPrinterConfiguration sevenBits = confirmed(Route::serial);
    sevenBits.serial.dataBits = 7;
    EXPECT_FALSE(sevenBits.supportsRasterLogo());
    sevenBits.route = Route::tcp;
    EXPECT_TRUE(sevenBits.supportsRasterLogo());
    EXPECT_TRUE(confirmed(Route::tcp).supportsRasterLogo());
    ZeltoPrinterConfiguration legacy = ZeltoPrinterConfiguration::legacyUSB();
    EXPECT_FALSE(legacy.supportsRasterLogo());
    // Changing the route does not lift the limit of the carried-over setup; a different usbID
    // does.
    legacy.route = Route::tcp;
    EXPECT_FALSE(legacy.supportsRasterLogo());
    legacy.usbID = QStringLiteral("v1.26728");
    EXPECT_TRUE(legacy.supportsRasterLogo());
}
