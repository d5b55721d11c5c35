// The loopback fake service on its own, for a person to sell against from
// the real program (tools/fake-service starts it): one company with one
// branch, a small catalog, register "Caja 1" with an open shift and a Clip
// terminal. It prints the two variables that point the program at it, and
// runs until Ctrl+C.
//
//   zelto-fake-service [--address 127.0.0.1] [--port 8443]   (port 0: any free one)

#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>

#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTimer>

#include "connected/session/ZeltoConnectedService.h"
#include "support/FakeService.h"
#include "support/FakeServiceAccount.h"
#include "support/FakeServiceCatalog.h"
#include "support/FakeServiceOperations.h"
#include "support/FakeServiceSales.h"

namespace {

// Sign-in polls come this often, and the first one is approved.
constexpr int64_t kPollSeconds = 2;
// A card charge is approved at the terminal within this time.
constexpr int kTerminalMilliseconds = 3000;
constexpr int64_t kTaxPercent = 16;

void say(const QString& line)
{
    std::fputs(line.toLocal8Bit().constData(), stdout);
    std::fputc('\n', stdout);
    // Read through a pipe by whoever started it, line by line.
    std::fflush(stdout);
}

// A value as a shell reads it back.
QString shellWord(const QString& text)
{
    static const QRegularExpression plain(QStringLiteral("\\A[A-Za-z0-9_@%+=:,./-]+\\z"));
    if (plain.match(text).hasMatch())
        return text;
    return QLatin1Char('\'') + QString(text).replace(QLatin1Char('\''), QStringLiteral("'\\''")) + QLatin1Char('\'');
}

JsonValue article(int64_t id, const QString& documentID, const QString& name, const QString& sku, const char* price,
                  int64_t category)
{
    return FakeServiceCatalog::product(documentID, name, sku,
                                       {{"id", JsonValue(id)},
                                        {"trackStock", JsonValue(false)},
                                        {"taxCategoryCode", JsonValue("standard")},
                                        {"categoryId", JsonValue(category)},
                                        {"price", JsonValue::number(price)}});
}

// Ctrl+C and SIGTERM reach the event loop through a socket pair, the one
// thing a signal handler may safely write to.
int signalPipe[2];

void onSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[0], &byte, 1);
}

}  // namespace

int main(int argc, char** argv)
{
    // The sample document replies are drawn PDFs: a GUI application without
    // a display.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);

    QCommandLineParser options;
    options.addHelpOption();
    const QCommandLineOption addressOption(QStringLiteral("address"), QStringLiteral("Loopback address to listen on."),
                                           QStringLiteral("address"), QStringLiteral("127.0.0.1"));
    const QCommandLineOption portOption(QStringLiteral("port"), QStringLiteral("Port to listen on (0: any free one)."),
                                        QStringLiteral("port"), QStringLiteral("8443"));
    options.addOptions({addressOption, portOption});
    options.process(application);
    bool portIsNumber = false;
    const uint port = options.value(portOption).toUInt(&portIsNumber);
    const QHostAddress address(options.value(addressOption));
    if (!portIsNumber || port > 65535 || address.isNull()) {
        std::fputs("zelto-fake-service: --address must be an IP address and --port a number up to 65535\n", stderr);
        return 2;
    }

    std::unique_ptr<FakeService> service;
    try {
        service = std::make_unique<FakeService>(address, quint16(port));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "zelto-fake-service: %s\n", error.what());
        return 1;
    }

    FakeServiceAccount account(*service);
    account.approval = QStringLiteral("approved");
    account.pollInterval = kPollSeconds;
    account.registers = JsonValue(JsonValue::Array{FakeServiceAccount::makeRegister("reg-1", "Caja 1", "branch-1")});
    // The page the program opens in the browser: approval needs nothing there.
    service->on("GET", QStringLiteral("/zelto/access"), [](const FakeService::Request&) {
        return FakeService::Reply::text(
            200,
            QStringLiteral("<!doctype html><html lang=\"es-MX\"><meta charset=\"utf-8\"><title>Quembino</title>"
                           "<p>Acceso autorizado. Puedes cerrar esta página y volver a Zelto.</p></html>")
                .toUtf8(),
            "text/html; charset=utf-8");
    });

    FakeServiceCatalog catalog(*service, account);
    catalog.categories = {FakeServiceCatalog::category(1, QStringLiteral("cat-1"), QStringLiteral("Bebidas")),
                          FakeServiceCatalog::category(2, QStringLiteral("cat-2"), QStringLiteral("Panadería"))};
    catalog.products = {
        article(1, QStringLiteral("p-1"), QStringLiteral("Café americano"), QStringLiteral("CAF-001"), "38", 1),
        article(2, QStringLiteral("p-2"), QStringLiteral("Té verde"), QStringLiteral("TE-001"), "32", 1),
        article(3, QStringLiteral("p-3"), QStringLiteral("Agua mineral"), QStringLiteral("AGU-001"), "22.5", 1),
        article(4, QStringLiteral("p-4"), QStringLiteral("Concha de vainilla"), QStringLiteral("PAN-001"), "18", 2),
        article(5, QStringLiteral("p-5"), QStringLiteral("Cuernito"), QStringLiteral("PAN-002"), "24", 2),
    };
    catalog.shift = FakeServiceCatalog::openShift(QStringLiteral("shift-1"), QStringLiteral("reg-1"),
                                                  QStringLiteral("branch-1"));

    FakeServiceOperations operations(*service, account);
    FakeServiceSales sales(operations);
    operations.answer("POST", QStringLiteral("/api/mobile/tax/quote"), [](const FakeService::Request& request) {
        return FakeService::Reply::json(200, FakeServiceSales::quoteReply(request.json(), kTaxPercent));
    });
    sales.taxOf = [](const JsonValue& body) {
        const JsonValue request(JsonValue::Object{{"lines", *body.find("lines")}});
        return FakeServiceSales::quoteReply(request, kTaxPercent).find("taxTotal")->exactInteger().value_or(0);
    };
    // No live events: the register works without them.
    operations.answer("GET", QStringLiteral("/api/mobile/realtime/pusher/config"),
                      FakeService::Reply::text(200, R"({"enabled":false})"));

    // The program trusts this file's certificate for the origin alone.
    QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/zelto-fake-service-XXXXXX"));
    const QString certificatePath = folder.filePath(QStringLiteral("ca.pem"));
    QFile certificate(certificatePath);
    if (!folder.isValid() || !certificate.open(QIODevice::WriteOnly)
        || certificate.write(service->certificate().certificate.toPem()) < 0 || !certificate.flush()) {
        std::fputs("zelto-fake-service: could not write the certificate file\n", stderr);
        return 1;
    }
    certificate.close();

    // What the service did, as it happens: orders made, charges approved and
    // requests refused for their form.
    size_t reportedOrders = 0;
    qsizetype reportedRefusals = 0;
    QTimer report;
    QObject::connect(&report, &QTimer::timeout, [&] {
        for (; reportedOrders < sales.applied().size(); ++reportedOrders) {
            const FakeServiceSales::Order& order = sales.applied()[reportedOrders];
            say(QStringLiteral("order %1 made (%2)").arg(order.folio, order.documentID));
        }
        const QStringList refusals = operations.refusals + sales.refusals;
        for (; reportedRefusals < refusals.size(); ++reportedRefusals)
            say(QStringLiteral("refused: ") + refusals.at(reportedRefusals));
    });
    report.start(200);
    QTimer terminal;
    QObject::connect(&terminal, &QTimer::timeout, [&sales] { sales.settleCharges(); });
    terminal.start(kTerminalMilliseconds);

    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0) {
        std::perror("zelto-fake-service: socketpair");
        return 1;
    }
    QSocketNotifier stop(signalPipe[1], QSocketNotifier::Read);
    QObject::connect(&stop, &QSocketNotifier::activated, &application, &QCoreApplication::quit);
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);

    const QString origin = service->origin().toString();
    const QString variables = QStringLiteral("%1=%2 %3=%4")
                                  .arg(QLatin1String(ZeltoConnectedService::kOriginVariable), shellWord(origin),
                                       QLatin1String(ZeltoConnectedService::kAuthoritiesVariable),
                                       shellWord(certificatePath));
    say(QStringLiteral("Zelto fake service on %1: company \"Café Centro\", branch \"Centro\", register \"Caja 1\" "
                       "with an open shift, Clip terminal \"T-1\".")
            .arg(origin));
    say(QStringLiteral("Point the program at it with:"));
    say(QStringLiteral("export %1=%2").arg(QLatin1String(ZeltoConnectedService::kOriginVariable), shellWord(origin)));
    say(QStringLiteral("export %1=%2")
            .arg(QLatin1String(ZeltoConnectedService::kAuthoritiesVariable), shellWord(certificatePath)));
    say(QStringLiteral("or start it with them: %1 ./tools/run").arg(variables));
    say(QStringLiteral("Sign in with \"Continuar en el navegador\": this service approves it by itself within %1 s "
                       "(the page the browser opens, after a certificate warning, can be closed). Card charges on "
                       "the terminal are approved within %2 s.")
            .arg(QString::number(kPollSeconds), QString::number(kTerminalMilliseconds / 1000)));
    say(QStringLiteral("Ctrl+C stops it."));
    return application.exec();
}
