// The loopback fake service on its own, for a person (or a test in another
// process) to run the real program against (tools/fake-service starts it):
// a whole shop, every area of the service sharing one state. It prints the
// variables that point the program at it, every write it applies, one line
// each, and every request it could not answer as the service would; it
// writes what it holds to the dump file on SIGUSR1 and when it stops. A
// line "as USER" on its input makes the next sign-in that operator's.
//
//   zelto-fake-service [--address 127.0.0.1] [--port 8443] [--scenario new|seeded]
//                      [--role owner|administrador|supervisor|ventas|...] [--dump FILE] [--resend-first-sale]
//                      [--table] [--cut-invoice-reply RFC] [--terminal-waits] [--terminal-silent]
//                      [--articles N] [--answer-delay MS]

#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>

#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTimer>

#include "connected/session/ZeltoConnectedService.h"
#include "connected/session/ZeltoStagingKeys.h"
#include "support/FakeServiceShop.h"

namespace {

// A card charge is approved at the terminal within this time.
constexpr int kTerminalMilliseconds = 3000;
// The CFDI provider completes a cancellation it took within this time.
constexpr int kProviderMilliseconds = 1000;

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
    // \A and \z tie the match to the whole text, where $ would let a trailing newline through. An
    // empty text does not match either, so it comes out as a pair of quotes and not as nothing.
    static const QRegularExpression plain(QStringLiteral("\\A[A-Za-z0-9_@%+=:,./-]+\\z"));
    if (plain.match(text).hasMatch())
        return text;
    // Inside single quotes a shell takes everything literally except the quote itself, so each one
    // closes the word, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
    return QLatin1Char('\'') + QString(text).replace(QLatin1Char('\''), QStringLiteral("'\\''")) + QLatin1Char('\'');
}

// Signals reach the event loop through socket pairs, the one thing a
// signal handler may safely write to: one for stopping, one for the dump.
int stopPipe[2];
// In both pairs the handlers write to end 0 and main watches end 1. They are globals because a
// signal handler is given nothing but the signal's number.
int dumpPipe[2];

// Only wakes the event loop; the byte's value means nothing. A failed write is ignored, as a
// handler has no way to report it.
void onStop(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(stopPipe[0], &byte, 1);
}

// Each run adds one byte, and main takes one byte off per dump, so two runs in quick succession
// still give two dumps.
void onDump(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(dumpPipe[0], &byte, 1);
}

bool writeDump(const FakeServiceShop& shop, const QString& path)
{
    // QSaveFile writes to a temporary file and puts it in place on commit, so a reader never finds
    // half a dump and a failed write leaves the earlier one. The writes go unchecked because
    // commit returns false if one of them failed.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    JsonWriteOptions options;
    // A fixed key order lets two dumps be compared as text.
    options.sortedKeys = true;
    file.write(writeJsonBytes(shop.dump(), options));
    file.write("\n");
    return file.commit();
}

}  // namespace

// Checks the options, builds the shop, hooks its events to the output, starts the timers that play
// the terminal and the provider, and only then installs the signal handlers and prints how to
// connect. The event loop runs until a stop signal, and a last dump follows. Exit code 2 means a
// bad option value caught here, 1 a failure to start or to write that last dump.
int main(int argc, char** argv)
{
    // The sample document replies are drawn PDFs: a GUI application without
    // a display.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt chooses its platform while this is constructed, so the variable has to be set before it.
    // A value already in the environment wins.
    QGuiApplication application(argc, argv);

    QCommandLineParser options;
    options.addHelpOption();
    const QCommandLineOption addressOption(QStringLiteral("address"), QStringLiteral("Loopback address to listen on."),
                                           QStringLiteral("address"), QStringLiteral("127.0.0.1"));
    const QCommandLineOption portOption(QStringLiteral("port"), QStringLiteral("Port to listen on (0: any free one)."),
                                        QStringLiteral("port"), QStringLiteral("8443"));
    const QCommandLineOption scenarioOption(
        QStringLiteral("scenario"), QStringLiteral("\"new\" (no shift, no sales) or \"seeded\" (a day in progress)."),
        QStringLiteral("scenario"), QStringLiteral("new"));
    const QCommandLineOption roleOption(
        QStringLiteral("role"),
        QStringLiteral("Ana's role, as the service names it: owner, administrador, supervisor, ventas, contador, staff, "
                       "or any other name in lower case."),
        QStringLiteral("role"), QStringLiteral("owner"));
    const QCommandLineOption dumpOption(QStringLiteral("dump"),
                                        QStringLiteral("File the state is written to, as JSON, on SIGUSR1 and at exit."),
                                        QStringLiteral("file"));
    const QCommandLineOption resendOption(
        QStringLiteral("resend-first-sale"),
        QStringLiteral("Make the first sale a second time under a fresh key: a double on purpose, for a test to find."));
    const QCommandLineOption tableOption(
        QStringLiteral("table"), QStringLiteral("Seat Mesa 2: two guests whose rounds were delivered, waiting to pay."));
    const QCommandLineOption cutInvoiceOption(
        QStringLiteral("cut-invoice-reply"),
        QStringLiteral("Issue the invoices made out to this RFC but never answer them, as a connection cut once the provider "
                       "stamped them."),
        QStringLiteral("rfc"));
    const QCommandLineOption terminalWaitsOption(
        QStringLiteral("terminal-waits"),
        QStringLiteral("Never settle a card charge on the terminal: the charge stays under way until it is cancelled."));
    const QCommandLineOption terminalSilentOption(
        QStringLiteral("terminal-silent"),
        QStringLiteral("The card terminal's provider never answers: a charge stays under way, and a cancellation is taken "
                       "but never confirmed."));
    const QCommandLineOption articlesOption(
        QStringLiteral("articles"),
        QStringLiteral("Add this many articles to the catalog (\"Artículo de prueba 000001\" on), as a large shop has."),
        QStringLiteral("count"), QStringLiteral("0"));
    const QCommandLineOption delayOption(
        QStringLiteral("answer-delay"),
        QStringLiteral("Answer every request this many milliseconds after it came, as a service across the internet does."),
        QStringLiteral("ms"), QStringLiteral("0"));
    options.addOptions({addressOption, portOption, scenarioOption, roleOption, dumpOption, resendOption, tableOption,
                        cutInvoiceOption, terminalWaitsOption, terminalSilentOption, articlesOption, delayOption});
    // Ends the process by itself on --help or an unknown option, so the code below sees only
    // options that parsed.
    options.process(application);
    bool portIsNumber = false;
    // The flag catches text and negative numbers, the limit below catches the rest. Without it the
    // later cast to 16 bits would wrap: 70000 would listen on 4464.
    const uint port = options.value(portOption).toUInt(&portIsNumber);
    // Only a literal IP address is parsed and no name is looked up, so "localhost" leaves this
    // null and is refused.
    const QHostAddress address(options.value(addressOption));
    if (!portIsNumber || port > 65535 || address.isNull()) {
        std::fputs("zelto-fake-service: --address must be an IP address and --port a number up to 65535\n", stderr);
        return 2;
    }
    const QString scenario = options.value(scenarioOption);
    if (scenario != QLatin1String("new") && scenario != QLatin1String("seeded")) {
        std::fputs("zelto-fake-service: --scenario is \"new\" or \"seeded\"\n", stderr);
        return 2;
    }
    // Checks the form alone, 2 to 40 lower-case letters or underscores: "ventas" passes, "Ventas"
    // does not, and an unheard-of name in the right form is accepted.
    static const QRegularExpression roleShape(QStringLiteral("\\A[a-z_]{2,40}\\z"));
    const QString role = options.value(roleOption);
    if (!roleShape.match(role).hasMatch()) {
        std::fputs("zelto-fake-service: --role is a role's name in lower case, such as owner, supervisor or ventas\n", stderr);
        return 2;
    }
    bool articlesIsNumber = false;
    bool delayIsNumber = false;
    // Both limits below are far under what an int holds, so the later cast of the article count
    // cannot overflow.
    const uint articles = options.value(articlesOption).toUInt(&articlesIsNumber);
    const uint delay = options.value(delayOption).toUInt(&delayIsNumber);
    if (!articlesIsNumber || articles > 1'000'000 || !delayIsNumber || delay > 60'000) {
        std::fputs("zelto-fake-service: --articles is a number up to 1000000 and --answer-delay up to 60000\n", stderr);
        return 2;
    }
    // Made absolute once, so that the messages and each later write name the same file. An empty
    // path stands for no dump throughout main.
    const QString dumpPath = options.isSet(dumpOption) ? QDir::current().absoluteFilePath(options.value(dumpOption)) : QString();

    FakeServiceShop::Options made;
    // The text was checked above, so whatever is not "seeded" here is "new".
    made.scenario = scenario == QLatin1String("seeded") ? FakeServiceShop::Scenario::seeded : FakeServiceShop::Scenario::newShop;
    made.role = role;
    made.address = address;
    made.port = quint16(port);
    made.downloadPrefix = QStringLiteral(ZELTO_DOWNLOAD_ORIGIN "/desktop/zelto/linux/");
    made.resendFirstSale = options.isSet(resendOption);
    made.seatedTable = options.isSet(tableOption);
    made.extraArticles = int(articles);
    std::unique_ptr<FakeServiceShop> shop;
    try {
        // The constructor reports failure by throwing; its message goes to stderr and the run ends
        // before anything is printed to stdout.
        shop = std::make_unique<FakeServiceShop>(made);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "zelto-fake-service: %s\n", error.what());
        return 1;
    }
    const bool terminalSilent = options.isSet(terminalSilentOption);
    // Being silent takes two steps: this flag, and further down the terminal's timer, which is
    // then never started.
    shop->sales.providerSilent = terminalSilent;
    // The hook runs once an invoice exists, so the invoice stays in the shop even when its reply
    // is held back. Returning nullopt leaves other customers' replies as they are. The RFC is
    // copied into the lambda because the hook outlives this statement, and it is compared exactly,
    // case included.
    if (options.isSet(cutInvoiceOption))
        shop->invoicing.eachAfterIssue = [&shop, rfc = options.value(cutInvoiceOption)]() -> std::optional<FakeService::Reply> {
            // The invoice just issued is the last one.
            if (shop->invoicing.invoices().back().customerRfc == rfc)
                return FakeService::Reply::hold();
            return std::nullopt;
        };
    shop->service().answerDelay = std::chrono::milliseconds(delay);
    // The first word of each line lets whoever reads the output tell applied writes from requests
    // left unanswered.
    shop->wrote = [](const QString& line) { say(QStringLiteral("applied ") + line); };
    shop->missed = [](const QString& line) { say(QStringLiteral("unanswered ") + line); };

    // The program trusts this file's certificate for the origin alone.
    QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/zelto-fake-service-XXXXXX"));
    // The folder removes itself and this file when main returns, so the path printed below is good
    // only while the process runs.
    const QString certificatePath = folder.filePath(QStringLiteral("ca.pem"));
    QFile certificate(certificatePath);
    // The flush belongs to the check: buffered bytes may fail only on their way to the disk, and
    // the path must not be given out for an incomplete file.
    if (!folder.isValid() || !certificate.open(QIODevice::WriteOnly)
        || certificate.write(shop->service().certificate().certificate.toPem()) < 0 || !certificate.flush()) {
        std::fputs("zelto-fake-service: could not write the certificate file\n", stderr);
        return 1;
    }
    certificate.close();

    // Requests the sale refused for their form, as they come.
    qsizetype reportedRefusals = 0;
    QTimer report;
    QObject::connect(&report, &QTimer::timeout, [&] {
        // Goes on from where the last tick stopped: with 2 printed and 5 held, it prints items 2,
        // 3 and 4 and leaves the counter at 5. This relies on the list only growing; after a
        // clearing, new entries would stay unprinted until they passed the old count.
        for (; reportedRefusals < shop->sales.refusals.size(); ++reportedRefusals)
            say(QStringLiteral("refused: ") + shop->sales.refusals.at(reportedRefusals));
    });
    report.start(200);
    QTimer terminal;
    // The tick is shared and not started per charge: one made 1 s after a tick waits 2 s for the
    // next. Hence "within" the period, not after it.
    QObject::connect(&terminal, &QTimer::timeout, [&shop] { shop->settleCharges(); });
    // With either option the timer exists but never fires, so no charge is settled from here.
    if (!options.isSet(terminalWaitsOption) && !terminalSilent)
        terminal.start(kTerminalMilliseconds);
    QTimer provider;
    QObject::connect(&provider, &QTimer::timeout, [&shop] { shop->invoicing.completeCancellations(); });
    provider.start(kProviderMilliseconds);

    // Both pairs must exist before the notifiers that watch them and the handlers that write to
    // them.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, stopPipe) != 0 || ::socketpair(AF_UNIX, SOCK_STREAM, 0, dumpPipe) != 0) {
        std::perror("zelto-fake-service: socketpair");
        return 1;
    }
    QSocketNotifier stop(stopPipe[1], QSocketNotifier::Read);
    // Quitting the loop, and not the process, lets exec return so that the last dump is written.
    // The byte is left unread, since nothing watches the pair after that.
    QObject::connect(&stop, &QSocketNotifier::activated, &application, &QCoreApplication::quit);
    QSocketNotifier dump(dumpPipe[1], QSocketNotifier::Read);
    QObject::connect(&dump, &QSocketNotifier::activated, [&] {
        char byte = 0;
        // The notifier fires for as long as data waits, so without this read one signal would dump
        // over and over.
        [[maybe_unused]] const ssize_t read = ::read(dumpPipe[1], &byte, 1);
        if (dumpPath.isEmpty())
            say(QStringLiteral("no dump: start with --dump FILE"));
        else if (writeDump(*shop, dumpPath))
            say(QStringLiteral("dumped ") + dumpPath);
        else
            say(QStringLiteral("could not write ") + dumpPath);
    });
    // "as USER": the next sign-in approved is that operator's, so that a
    // second program works as another person.
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    // Holds an unfinished line between reads: "as 10" may come first and "02" with its newline
    // later, and only then is the line acted on.
    QByteArray typed;
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char chunk[256];
        const ssize_t read = ::read(STDIN_FILENO, chunk, sizeof chunk);
        // At the end of input the descriptor stays readable, so the notifier would fire without
        // pause if left on. The service itself goes on running, only without typed commands.
        if (read <= 0) {
            input.setEnabled(false);
            return;
        }
        typed.append(chunk, read);
        // One read may bring several lines, or none that is complete. Each is removed with its
        // newline before it is acted on, and the remainder waits for the next read.
        for (qsizetype end = typed.indexOf('\n'); end >= 0; end = typed.indexOf('\n')) {
            // Decoding whole lines keeps a character split between two reads intact. simplified()
            // drops spare blanks, so "  as   1002 " gives two words; a blank line gives one empty
            // word, which is passed over in silence below.
            const QStringList words = QString::fromUtf8(typed.left(end)).simplified().split(QLatin1Char(' '));
            typed.remove(0, end + 1);
            // The shop is asked last, once the form is right. If it turns the user id down, the
            // line is reported as not understood, like a misspelt command.
            if (words.size() == 2 && words[0] == QLatin1String("as") && shop->signInNextAs(words[1]))
                say(QStringLiteral("next sign-in: %1").arg(words[1]));
            else if (!words.join(QString()).isEmpty())
                say(QStringLiteral("not understood: %1 (type \"as\" and an operator's user id)").arg(words.join(QLatin1Char(' '))));
        }
    });
    // Installed after the socket pairs, because a handler run earlier would write to descriptor 0,
    // the value the arrays start with. Until these calls the signals keep their default action,
    // and for SIGUSR1 that ends the process too, so whoever sends it should wait for the first
    // line printed below.
    std::signal(SIGINT, onStop);
    std::signal(SIGTERM, onStop);
    std::signal(SIGUSR1, onDump);

    // The variables that point the program at this service and let it
    // trust this service's own signing keys (its update feed, its
    // migration receipts), which only a staging run takes.
    const std::pair<QString, QString> variables[] = {
        {QString::fromLatin1(ZeltoConnectedService::kOriginVariable), shop->service().origin().toString()},
        {QString::fromLatin1(ZeltoConnectedService::kAuthoritiesVariable), certificatePath},
        {QString::fromLatin1(ZeltoStagingKeys::kUpdateKeyVariable), shop->updates.publicKey()},
        {QString::fromLatin1(ZeltoStagingKeys::kReceiptKeyVariable),
         shop->migrations.kid() + QLatin1Char(':') + shop->migrations.publicKey()},
    };
    // Built once and printed twice, as export lines and as the prefix of a single command. Only
    // the value is quoted, since a shell would not take a quoted name as an assignment.
    QStringList assignments;
    for (const auto& [name, value] : variables)
        assignments << name + QLatin1Char('=') + shellWord(value);
    // The origin is asked of the service and not put together from the options, as --port 0 leaves
    // the choice of port open. Giving the values to one arg() call keeps a percent sign in one of
    // them from being taken for a placeholder.
    say(QStringLiteral("Zelto fake service on %1: company \"Café Centro\", branch \"Centro\", registers \"Caja 1\" and "
                       "\"Caja 2\", scenario %2, role %3, process %4.")
            .arg(shop->service().origin().toString(), scenario, role, QString::number(::getpid())));
    say(QStringLiteral("Point the program at it with:"));
    for (const QString& assignment : assignments)
        say(QStringLiteral("export ") + assignment);
    say(QStringLiteral("or start it with them: %1 ./tools/run").arg(assignments.join(QLatin1Char(' '))));
    // Silent is tested first, so it decides the wording when both terminal options are given. The
    // periods are divided as whole numbers, 3000 giving 3; one under a second would be announced
    // as 0.
    say(QStringLiteral("Sign in with \"Continuar en el navegador\": this service approves it by itself within 2 s "
                       "(the page the browser opens, after a certificate warning, can be closed). Card charges on "
                       "the terminal %1, invoice cancellations are completed within %2 s.")
            .arg(terminalSilent ? QStringLiteral("are never answered by the provider, nor their cancellations")
                 : options.isSet(terminalWaitsOption)
                     ? QStringLiteral("stay under way until they are cancelled")
                     : QStringLiteral("are approved within %1 s").arg(kTerminalMilliseconds / 1000),
                 QString::number(kProviderMilliseconds / 1000)));
    QStringList people;
    for (const FakeServiceShop::Operator& each : shop->operators())
        people << QStringLiteral("%1 %2 (%3)").arg(each.userID, each.name, each.role);
    // front() needs at least one operator in the shop; the first is the one named as signing in
    // until a typed line changes it.
    say(QStringLiteral("Operators: %1. Sign-ins are %2's; type \"as 1002\" and Enter here to approve the next one as "
                       "another, each program working as its own operator.")
            .arg(people.join(QStringLiteral(", ")), shop->operators().front().name));
    say(dumpPath.isEmpty() ? QStringLiteral("Ctrl+C stops it.")
                           : QStringLiteral("kill -USR1 %1 writes what it holds to %2; Ctrl+C stops it and writes it too.")
                                 .arg(QString::number(::getpid()), dumpPath));
    const int status = application.exec();
    // Runs once the loop has ended. A failed write turns the exit code into 1, so a test waiting
    // for the process learns that the dump cannot be relied on.
    if (!dumpPath.isEmpty() && !writeDump(*shop, dumpPath)) {
        std::fprintf(stderr, "zelto-fake-service: could not write %s\n", qPrintable(dumpPath));
        return 1;
    }
    return status;
}
