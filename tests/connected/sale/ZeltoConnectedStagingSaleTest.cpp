#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "connected/catalog/ZeltoConnectedCatalogClient.h"
#include "connected/sale/SaleModelChild.h"
#include "connected/session/ZeltoConnectedAuth.h"
#include "connected/session/ZeltoConnectedHTTP.h"
#include "connected/session/ZeltoConnectedSessionKeychain.h"
#include "support/FakeClock.h"
#include "support/FakeKeyring.h"
#include "support/TestChild.h"

// A tester's way to a staging service: the fake service started on its own,
// as tools/fake-service starts it, and the program pointed at it by the two
// variables it prints. The sale is made in a process of its own, which
// reads them from its environment at start like the program.

// Signs in through the browser sign-in (which the fake service approves by
// itself), chooses register "Caja 1", sells one of the catalog's articles
// in cash and prints the receipt's folio, order and total. Argument: the
// folder of its files.
ZELTO_TEST_CHILD(sellOnTheServiceOfTheEnvironment)
{
    const QString folder = arguments.at(0);
    // The sign-in's polls wait on it; every wait is let through at once.
    FakeClock authClock;
    FakeClock clock;
    auto store = std::make_shared<ZeltoConnectedSessionKeychain>(std::make_shared<FakeKeyring>(folder + "/keyring"),
                                                                 folder + "/Connected Session", "id");
    auto auth = std::make_unique<ZeltoConnectedAuth>(
        ZeltoConnectedHTTP::send, [](const QUrl&) { return true; }, "1.0.0", authClock);
    ZeltoConnectedAccount account(store, ZeltoConnectedHTTP::send, std::move(auth),
                                  [] { return QStringLiteral("device-1"); });
    ConnectedTest::Started<void> signingIn(account.signIn());
    const bool ended = QTest::qWaitFor(
        [&] {
            if (const auto next = authClock.nextDeadline())
                authClock.advance(*next);
            return signingIn.done();
        },
        60000);
    if (!ended || !account.state().context) {
        qWarning("not signed in: %s", qPrintable(account.state().failure.value_or(QString())));
        return 2;
    }
    ConnectedTest::await(account.selectRegister(QStringLiteral("reg-1")));
    if (!account.scope()) {
        qWarning("no register: %s", qPrintable(account.state().failure.value_or(QString())));
        return 3;
    }
    const ZeltoConnectedScope scope = *account.scope();
    const ZeltoConnectedProductPage page = ConnectedTest::await(
        ZeltoConnectedCatalogClient::over(account).products(scope, QString(), 1, 20, std::nullopt, std::nullopt));
    if (page.products.empty())
        return 4;

    ZeltoConnectedAccountTransport transport(account);
    const auto model = openSaleModel(transport, scope, folder, clock);
    model->add(page.products.front(), 2);
    ConnectedTest::await(model->quote());
    if (!model->review())
        return 5;
    ConnectedTest::await(model->charge(model->review()->id, 100'000));
    const ZeltoConnectedSaleReceiptDisplay* receipt = model->state().receiptDisplay();
    if (!receipt)
        return 6;
    QFile out;
    out.open(stdout, QIODevice::WriteOnly);
    out.write(QStringLiteral("%1 %2 %3\n")
                  .arg(receipt->folio, receipt->documentID.value_or(QString()), QString::number(receipt->totalCents))
                  .toUtf8());
    return 0;
}

namespace {

// The fake service as a process, and what it has printed so far.
struct StandaloneService {
    QProcess process;
    QStringList lines;

    void readLines()
    {
        while (process.canReadLine())
            lines << QString::fromUtf8(process.readLine()).trimmed();
    }
    // The value of `export NAME=value`, once printed.
    std::optional<QString> exported(const QString& name) const
    {
        const QString prefix = QStringLiteral("export ") + name + QLatin1Char('=');
        for (const QString& line : lines)
            if (line.startsWith(prefix))
                return line.mid(prefix.size());
        return std::nullopt;
    }
    QStringList linesStartingWith(const QString& start) const
    {
        QStringList found;
        for (const QString& line : lines)
            if (line.startsWith(start))
                found << line;
        return found;
    }
};

TEST(ZeltoConnectedStagingSale, TheStandaloneFakeServiceTakesASaleFromTheProgramPointedAtIt)
{
    StandaloneService service;
    service.process.setProgram(QCoreApplication::applicationDirPath() + QStringLiteral("/zelto-fake-service"));
    // The seeded shop's shift is open: the sale needs no cash screen first.
    service.process.setArguments({QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--scenario"),
                                  QStringLiteral("seeded")});
    service.process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    service.process.start();
    ASSERT_TRUE(service.process.waitForStarted());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            service.process.waitForReadyRead(100);
            service.readLines();
            return service.exported("ZELTO_SERVICE_CA").has_value();
        },
        60000));
    const std::optional<QString> origin = service.exported("ZELTO_SERVICE_ORIGIN");
    const std::optional<QString> authorities = service.exported("ZELTO_SERVICE_CA");
    ASSERT_TRUE(origin);
    EXPECT_TRUE(origin->startsWith("https://127.0.0.1:")) << origin->toStdString();
    ASSERT_TRUE(QFile::exists(*authorities)) << authorities->toStdString();

    QTemporaryDir folder;
    QProcess sale;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("ZELTO_SERVICE_ORIGIN", *origin);
    environment.insert("ZELTO_SERVICE_CA", *authorities);
    sale.setProcessEnvironment(environment);
    TestChild::start(sale, "sellOnTheServiceOfTheEnvironment", {folder.path()});
    ASSERT_TRUE(sale.waitForFinished(120000));
    ASSERT_EQ(sale.exitCode(), 0);
    const QStringList receipt = QString::fromUtf8(sale.readAllStandardOutput()).trimmed().split(' ');
    ASSERT_EQ(receipt.size(), 3);
    // Two of the catalog's first article, $38.00 with its tax included.
    EXPECT_EQ(receipt.at(2), "7600");

    // The service tells what it made, by content: this one sale, and
    // nothing refused or left unanswered.
    const QString made = QStringLiteral("applied sale %1: %2: 2 x CAF-001").arg(receipt.at(1), receipt.at(0));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            service.process.waitForReadyRead(100);
            service.readLines();
            return !service.linesStartingWith("applied sale ").isEmpty();
        },
        10000));
    const QStringList sales = service.linesStartingWith("applied sale ");
    ASSERT_EQ(sales.size(), 1);
    EXPECT_TRUE(sales.front().startsWith(made)) << sales.front().toStdString();
    EXPECT_EQ(service.linesStartingWith("refused: "), QStringList());
    EXPECT_EQ(service.linesStartingWith("unanswered "), QStringList());

    // Stopped as Ctrl+C stops it: at once, its certificate file gone.
    service.process.terminate();
    ASSERT_TRUE(service.process.waitForFinished(30000));
    EXPECT_EQ(service.process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(service.process.exitCode(), 0);
    EXPECT_FALSE(QFile::exists(*authorities));
}

}  // namespace
