/*
 * Tests the sheet that asks the service to cancel an invoice: which reasons can be sent, and what
 * follows an acceptance, a plain refusal and a refusal that leaves the operation pending. The
 * fixture's helpers work the widgets as an operator would, choosing a reason, typing the
 * replacement, pressing the request button and confirming in the message box. Results are read
 * from state().submitted, which goes with a disabled request button, and from the callback, which
 * runs only on acceptance.
 */
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>

#include "InvoicesScreenFixture.h"
#include "connected/invoicing/screen/ZeltoInvoiceCancelSheet.h"
#include "support/LayoutCheck.h"

using namespace InvoicesScreenFixture;

namespace {

using Sheet = ZeltoInvoiceCancelSheet;
const QString kReplacement = QStringLiteral("6f1c2d3e-4a5b-4c6d-8e7f-0a1b2c3d4e5f");

class CancelSheetTest : public InvoicesViewTest {
protected:
    // An invoice the provider issued today.
    Summary issued()
    {
        EXPECT_EQ(issue(), QString());
        // The test's today is 2026-03-14, so a range of that single day finds the invoice just
        // issued.
        const auto listed = ConnectedTest::await(service->list(Provider::facturama, "2026-03-14", "2026-03-14", ""));
        EXPECT_EQ(listed.size(), 1u);
        // The size check above does not stop the helper, so an empty list must not be indexed.
        return listed.empty() ? Summary{} : listed[0];
    }
    template <typename T = QWidget>
    static T* in(Sheet& sheet, const char* name)
    {
        return sheet.findChild<T*>(QString::fromLatin1(name));
    }
    static void choose(Sheet& sheet, const QString& reason)
    {
        auto* picker = in<QComboBox>(sheet, "zelto-invoice-cancel-reason");
        const int index = picker->findData(reason);
        picker->setCurrentIndex(index);
        // A combo box emits activated only for a user's choice, not for setCurrentIndex, so it is
        // raised by hand. The same goes for textEdited in type().
        Q_EMIT picker->activated(index);
    }
    static void type(Sheet& sheet, const QString& text)
    {
        auto* field = in<QLineEdit>(sheet, "zelto-invoice-cancel-replacement");
        field->setText(text);
        Q_EMIT field->textEdited(text);
    }
    static void request(Sheet& sheet)
    {
        // The callback may lead to the sheet being deleted while the test waits. The pointer then
        // turns null and ends the wait instead of reading a destroyed sheet.
        const QPointer<Sheet> alive(&sheet);
        QTest::mouseClick(in<QPushButton>(sheet, "zelto-invoice-cancel-request"), Qt::LeftButton);
        // The box is looked up as soon as the click returns, so the sheet must open it without
        // blocking; a nested exec() would hold the click until the box closed.
        auto* confirm = sheet.findChild<QMessageBox*>(QStringLiteral("zelto-invoice-cancel-confirm"));
        ASSERT_TRUE(confirm);
        QTest::mouseClick(confirm->findChild<QPushButton*>(QStringLiteral("zelto-invoice-cancel-confirm-request")), Qt::LeftButton);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !alive || !alive->state().busy; }, 20000));
    }
};

// Which reasons make a request: "01" only with the replacing invoice's UUID,
// blanks around it accepted.
TEST_F(CancelSheetTest, ReasonAndReplacement)
{
    struct Case {
        const char* reason;
        QString replacement;
        bool offered;
    };
    // One sheet goes through the cases in order. The valid replacement is the last one typed, so
    // it must survive reasons 02 to 04, which hide the field, to pass the check after the loop.
    const Case cases[] = {
        {"", {}, false},
        {"01", {}, false},
        {"01", QStringLiteral("no es un uuid"), false},
        {"01", QStringLiteral("  ") + kReplacement + QStringLiteral(" "), true},
        {"02", {}, true},
        {"03", {}, true},
        {"04", {}, true},
    };
    // Nothing is requested in this test, so a blank invoice and an empty callback are enough.
    Sheet sheet(*service, Summary{}, Provider::facturama, false, [] {});
    sheet.show();
    EXPECT_EQ(LayoutCheck::faults(sheet), QStringList());
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.reason) + " " + c.replacement.toStdString());
        choose(sheet, QString::fromLatin1(c.reason));
        if (QLatin1String(c.reason) == QLatin1String("01"))
            type(sheet, c.replacement);
        EXPECT_EQ(in(sheet, "zelto-invoice-cancel-replacement")->isVisible(), QLatin1String(c.reason) == QLatin1String("01"));
        EXPECT_EQ(in<QPushButton>(sheet, "zelto-invoice-cancel-request")->isEnabled(), c.offered);
    }
    EXPECT_EQ(in<QLineEdit>(sheet, "zelto-invoice-cancel-replacement")->text(), QStringLiteral("  ") + kReplacement + QStringLiteral(" "))
        << "the replacement typed is kept while hidden";
}

// A refusal that leaves nothing pending keeps the sheet editable with the
// service's message; an accepted request calls back once and locks it.
TEST_F(CancelSheetTest, RejectedThenAccepted)
{
    const Summary invoice = issued();
    int called = 0;
    Sheet sheet(*service, invoice, Provider::facturama, false, [&] { ++called; });
    sheet.show();
    choose(sheet, QStringLiteral("02"));
    // The prepared reply serves one request: the second request below is accepted without it being
    // cleared.
    invoicing->beforeCancel = Reply::text(409, R"({"error":"El SAT rechazó la cancelación.","code":"INVOICE_CANCEL_REJECTED"})");
    request(sheet);
    EXPECT_EQ(in<QLabel>(sheet, "zelto-invoice-cancel-problem")->text(), QStringLiteral("El SAT rechazó la cancelación."));
    EXPECT_FALSE(sheet.state().submitted);
    EXPECT_TRUE(in<QPushButton>(sheet, "zelto-invoice-cancel-request")->isEnabled());
    EXPECT_EQ(called, 0);
    EXPECT_FALSE(pending());

    request(sheet);
    EXPECT_EQ(called, 1);
    EXPECT_TRUE(sheet.state().submitted);
    EXPECT_FALSE(in(sheet, "zelto-invoice-cancel-problem")->isVisible());
    EXPECT_FALSE(in<QPushButton>(sheet, "zelto-invoice-cancel-request")->isEnabled());
    EXPECT_TRUE(in<QPushButton>(sheet, "zelto-invoice-cancel-close")->isEnabled());
    EXPECT_TRUE(sheet.isVisible()) << "the opener closes it";
    // After acceptance cancel() must send nothing more. The single entry is the accepted request;
    // the refused one is not among the cancellations.
    sheet.cancel();
    EXPECT_EQ(invoicing->cancellations().size(), 1u);
}

// A refusal after which the journal holds the cancellation locks the sheet.
TEST_F(CancelSheetTest, LeftPendingLocks)
{
    const Summary invoice = issued();
    // The callback fails the test if it runs, since a cancellation left pending is not an accepted
    // one.
    Sheet sheet(*service, invoice, Provider::facturama, false, [] { ADD_FAILURE(); });
    sheet.show();
    choose(sheet, QStringLiteral("02"));
    // The status is 409 as in the plain refusal, but with this code the journal keeps the
    // operation. The sheet then shows its own text, pointing to the pending result, and not the
    // service's message.
    invoicing->beforeCancel = Reply::text(409, R"({"error":"Intenta más tarde.","code":"PROVIDER_BUSY"})");
    request(sheet);
    EXPECT_EQ(in<QLabel>(sheet, "zelto-invoice-cancel-problem")->text(), QStringLiteral("Consulta el resultado pendiente en Facturas."));
    EXPECT_TRUE(sheet.state().submitted);
    EXPECT_FALSE(in<QPushButton>(sheet, "zelto-invoice-cancel-request")->isEnabled());
    EXPECT_TRUE(pending());
}

}  // namespace
