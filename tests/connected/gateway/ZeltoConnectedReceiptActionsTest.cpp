/*
 * Checks that an order's automatic ticket reaches the loopback printer at most once, and that the
 * register's other receipt actions stop when the operator changes. An automatic print compares the
 * order with the confirmed sale before it sets a marker, so marked() and the printer's connection
 * count tell how far a failed print got. A child process stands in for a register that died while
 * holding the claim. The last test covers the business details that tickets and documents carry.
 */
#include <csignal>

#include <QFile>
#include <QProcess>
#include <QUuid>

#include "connected/gateway/ReceiptOrderFixture.h"
#include "support/TestChild.h"

namespace {

using Reply = FakeService::Reply;
using Actions = ZeltoConnectedReceiptActions;
using Outcome = ZeltoThermalPrinter::Outcome;

// Claims an order's automatic print as the receipt actions would, says so,
// then waits to be killed.
ZELTO_TEST_CHILD(claimOrderThenHang)
{
    // The parent passes these in the same order: tenant, tenant document, branch, register, then
    // the order id. A scope without a register arrives with an empty string in its place.
    const ZeltoConnectedScope scope{arguments[0], arguments[1], arguments[2], arguments[3]};
    const bool claimed = ZeltoPrintJournal::ConnectedAttempt(scope, arguments[4]).claim()
        == ZeltoPrintJournal::ConnectedAttempt::Claim::claimed;
    // The parent reads this word before it kills the process, so the kill cannot land ahead of the
    // claim.
    TestChild::sayThenWait(claimed ? "claimed" : "refused");
    return 0;
}

// The register's actions against the fake service and the loopback printer.
class ReceiptActionsTest : public ReceiptOrderTest {
protected:
    Outcome print(std::optional<ZeltoConnectedSaleReceiptDisplay> confirmed, bool automatic)
    {
        return ConnectedTest::await(actions().printTicket(orderID, thermal, std::move(confirmed), automatic));
    }
    // The same call as print(), reduced to the text of its error so that it can be compared with
    // one of the Actions messages.
    QString failure(std::optional<ZeltoConnectedSaleReceiptDisplay> confirmed, bool automatic)
    {
        return outcome(actions().printTicket(orderID, thermal, std::move(confirmed), automatic));
    }
};

}  // namespace

TEST_F(ReceiptActionsTest, AnAutomaticPrintComesOutOnce)
{
    const Outcome first = print(sale(), true);
    EXPECT_TRUE(first.accepted);
    ASSERT_TRUE(network.waitForFinishedConnections(1));
    const QByteArray ticket = network.received();
    // ESC @ is the ESC/POS command that initializes the printer, so settings left by an earlier
    // job do not affect the ticket.
    EXPECT_TRUE(ticket.startsWith("\x1B@"));
    EXPECT_TRUE(ticket.contains("F-000123"));
    EXPECT_TRUE(marked());

    const Outcome second = print(sale(), true);
    // The repeat ends with an ordinary Outcome instead of an error. The unchanged bytes and
    // connection count show that the printer was not contacted.
    EXPECT_EQ(second, (Outcome{Actions::kAlreadySent, true, true}));
    EXPECT_EQ(network.received(), ticket);
    EXPECT_EQ(network.connections(), 1);

    // The cashier may still ask for a copy.
    EXPECT_TRUE(print(std::nullopt, false).accepted);
    EXPECT_EQ(network.connections(), 2);
}

TEST_F(ReceiptActionsTest, AnOrderThatChangedFailsBeforeTheMarker)
{
    struct Case {
        const char* name;
        const char* fields;
    };
    // Each row lays its fields over the fixture's order, so that one aspect no longer agrees with
    // sale().
    const Case cases[] = {
        {"another folio", R"({"order_number":"F-000124"})"},
        {"another total", R"({"total":16000,"paid":16000})"},
        {"no paid amount", R"({"paid":null})"},
        {"something still owed", R"({"paid":10000,"remaining":5000})"},
        {"canceled meanwhile", R"({"order_status":"canceled"})"},
        {"refunded meanwhile", R"({"order_status":"refunded"})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        answerOrder(c.fields);
        EXPECT_EQ(failure(sale(), true), Actions::kOrderChanged);
        // If the marker were set before the comparison, the matching print at the end would be
        // turned away as already attempted.
        EXPECT_FALSE(marked());
    }
    EXPECT_EQ(network.connections(), 0);
    // The same order still prints automatically once it matches again.
    answerOrder("{}");
    EXPECT_TRUE(print(sale(), true).accepted);
}

TEST_F(ReceiptActionsTest, TheSystemRouteFailsBeforeAnyRequest)
{
    ZeltoPrinterConfiguration system = thermal.configuration();
    system.route = ZeltoPrinterConfiguration::Route::system;
    thermal.save(system);
    // Empties the log so that traffic() counts what the print itself sends.
    service.clearLog();
    EXPECT_EQ(failure(sale(), true), Actions::kPrinterUnavailable);
    EXPECT_EQ(traffic(), 0);
    EXPECT_FALSE(marked());
}

TEST_F(ReceiptActionsTest, AClaimLeftByAKilledProcessIsNeverPrintedAgain)
{
    const ZeltoConnectedScope s = scope();
    QProcess child;
    TestChild::start(child, "claimOrderThenHang",
                     {s.tenantID, s.tenantDocumentID, s.branchID, s.registerID.value_or(""), orderID});
    ASSERT_TRUE(child.waitForReadyRead(30000));
    ASSERT_EQ(child.readLine().trimmed(), "claimed");
    ::kill(pid_t(child.processId()), SIGKILL);
    // Waits until the process is gone, so the claim has no living holder when the next print meets
    // it.
    child.waitForFinished();

    EXPECT_EQ(print(sale(), true), (Outcome{Actions::kAlreadyAttempted, true, false}));
    // Asking a second time shows that a refused attempt does not release the claim.
    EXPECT_EQ(print(sale(), true), (Outcome{Actions::kAlreadyAttempted, true, false}));
    EXPECT_EQ(network.connections(), 0);
}

TEST_F(ReceiptActionsTest, AnotherOperatorCannotUseTheActions)
{
    // These actions are made while the first operator is current. Changing the context afterwards
    // must invalidate them, although the order and the printer stay the same.
    const Actions made = actions();
    EXPECT_TRUE(made.isCurrent());
    ZeltoConnectedContext other = *account->state().context;
    other.user.id = "user-2";
    account->setContext(other);
    service.clearLog();
    EXPECT_FALSE(made.isCurrent());
    const QString changed = "Cambió el espacio de trabajo. Actualiza la consulta.";
    EXPECT_EQ(outcome(made.printTicket(orderID, thermal, sale(), true)), changed);
    EXPECT_EQ(outcome(made.pdf(orderID)), changed);
    EXPECT_EQ(outcome(made.deliver({ZeltoConnectedDeliveryChannel::email, QString("ana@tienda.mx"), std::nullopt,
                                    std::nullopt},
                                   orderID)),
              changed);
    EXPECT_EQ(requests(), 0);
    EXPECT_FALSE(marked());
}

TEST_F(ReceiptActionsTest, TheBusinessBlockFromBrandingOrContext)
{
    struct Case {
        const char* name;
        Reply reply;
        bool includeLogo;
        QString name_;
        std::optional<QString> address;
        QStringList logos;
        QStringList documentLogos;
    };
    const auto branding = [](const char* data) {
        return Reply::text(200, QByteArray(R"({"data":)") + data + "}");
    };
    // A name is trimmed, and a blank or absent one falls back to the context's "Café Centro".
    // Tickets list the thermal logo first (B, A) and documents the ordinary one (A, B). Asking for
    // no logo empties the ticket's list but leaves the documents' list alone. A failed read still
    // yields a usable block.
    const Case cases[] = {
        {"logos for the ticket and the documents", branding(R"({"tenantName":" Café Sol ","branchAddress":"Av. 1",)"
                                                            R"("logoBase64":"A","thermalLogoBase64":"B"})"),
         true, QString::fromUtf8("Café Sol"), QString("Av. 1"), {"B", "A"}, {"A", "B"}},
        {"no thermal logo asked", branding(R"({"logoBase64":"A","thermalLogoBase64":"B"})"), false,
         QString::fromUtf8("Café Centro"), std::nullopt, {}, {"A", "B"}},
        {"a blank name", branding(R"({"tenantName":"  ","branchName":"Norte"})"), true,
         QString::fromUtf8("Café Centro"), std::nullopt, {}, {}},
        {"a failed read", Reply::empty(500), true, QString::fromUtf8("Café Centro"), std::nullopt, {}, {}},
        {"no data", Reply::text(200, "{}"), true, QString::fromUtf8("Café Centro"), std::nullopt, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        operations.answer("GET", "/api/mobile/pos/tenant/branding", c.reply);
        const ZeltoThermalTicket::ConnectedBusiness business = ConnectedTest::await(actions().business(c.includeLogo));
        EXPECT_EQ(business.name, c.name_);
        EXPECT_EQ(business.address, c.address);
        EXPECT_EQ(business.logos, c.logos);
        EXPECT_EQ(business.documentLogos, c.documentLogos);
        // None of the replies above carries an operator or a footer, so both have to come from
        // elsewhere and survive a failed read.
        EXPECT_EQ(business.operatorName, "Ana");
        EXPECT_EQ(business.footer, "Gracias por tu compra");
    }
}
