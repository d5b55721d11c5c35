/*
 * Tests the order detail sheet at two levels. Plain tests call its static helpers for amounts,
 * currencies, time zones, payment rows and proof links. Fixture tests build the whole sheet over a
 * fake service, journals and a movable clock, then type, tick and click as a cashier would. Such a
 * test sets up the shift and the service's answers first, because `makeView` reads the order
 * before it returns; after each action it calls `settle` and only then looks at widgets, model
 * state and the payments the service applied.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <gtest/gtest.h>

#include "connected/orders/followup/OrderModelFixture.h"
#include "connected/orders/screen/ZeltoConnectedOrderDetailView.h"
#include "connected/session/ZeltoConnectedHTTP.h"
#include "support/LayoutCheck.h"

namespace {

using View = ZeltoConnectedOrderDetailView;
using Detail = ZeltoConnectedOrderDetail;

// Typed text becomes whole cents. Outer spaces are dropped, either a point or a comma separates at
// most two decimals, and a digit must come first. Signs, inner spaces and grouped thousands are
// refused, not guessed at.
TEST(ZeltoConnectedOrderDetailView, ParsesTypedAmounts)
{
    struct Case {
        const char* text;
        std::optional<int64_t> cents;
    };
    // A single decimal counts as tenths, so "1,5" is 150 cents. The largest amount is
    // 10'000'000'000.00, which is 1'000'000'000'000 cents; one cent more is refused. "1.234" is
    // refused too, as it could be meant as thousands.
    const Case cases[] = {
        {"1,5", 150},
        {"  100  ", 10000},
        {"100.", 10000},
        {"0", 0},
        {"12.34", 1234},
        {"10000000000", 1'000'000'000'000},
        {".5", std::nullopt},
        {"1.234", std::nullopt},
        {"-1", std::nullopt},
        {"+1", std::nullopt},
        {"1 000", std::nullopt},
        {"1,000.00", std::nullopt},
        {"10000000000.01", std::nullopt},
        {"99999999999", std::nullopt},
        {"100000000000", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(View::parseAmount(c.text), c.cents);
    }
}

// A code is trimmed and put in capitals, and must then be exactly three letters from A to Z; a
// missing code or one of another shape falls back to MXN. "UŚD" shows that an accented letter does
// not count.
TEST(ZeltoConnectedOrderDetailView, NormalisesCurrencyAndTimeZone)
{
    struct Case {
        std::optional<QString> code;
        const char* normalised;
    };
    const Case cases[] = {
        {QString(" usd \n"), "USD"}, {QString("MXN"), "MXN"}, {QString("US"), "MXN"}, {QString("USDX"), "MXN"},
        {QString("UŚD"), "MXN"},     {QString("U5D"), "MXN"}, {std::nullopt, "MXN"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code.value_or("none").toStdString());
        EXPECT_EQ(View::normalizedCurrency(c.code), c.normalised);
    }
    EXPECT_EQ(View::zone(QString("America/Mexico_City")).id(), "America/Mexico_City");
    // A zone name that cannot be resolved gives the computer's own zone, just as a missing one
    // does, so dates can still be shown.
    EXPECT_EQ(View::zone(QString("Nowhere/Atlantis")), QTimeZone::systemTimeZone());
    EXPECT_EQ(View::zone(std::nullopt), QTimeZone::systemTimeZone());
}

// Both spellings of a status share a label. The match is exact, including case, and an unknown
// word reads as unconfirmed, so a new status from the service never passes for a completed
// payment.
TEST(ZeltoConnectedOrderDetailView, StatusLabels)
{
    struct Case {
        const char* status;
        const char* label;
    };
    const Case cases[] = {
        {"completed", "Confirmado"},
        {"complete", "Confirmado"},
        {"refunded", "Revertido"},
        {"reversed", "Revertido"},
        {"cancelled", "Cancelado"},
        {"canceled", "Cancelado"},
        {"pending", "Pendiente"},
        {"failed", "Rechazado"},
        {"awaiting_bank_check", "Estado sin confirmar"},
        {"Completed", "Estado sin confirmar"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        View::HistoricalPayment payment;
        payment.status = c.status;
        EXPECT_EQ(payment.statusLabel(), c.label);
    }
}

// Receipts made here are cash with a reference, while `listed` makes transfers. In the merged rows
// the method therefore tells which of the two sources a row came from.
ZeltoConnectedOrderReceipt receipt(const QString& id, int64_t amount)
{
    ZeltoConnectedOrderReceipt made;
    made.payment = {id, "TX-" + id, amount, "cash", "completed", "credit_settlement", QString("REF"), std::nullopt};
    return made;
}

Detail::Payment listed(std::optional<QString> id, int64_t amount, std::optional<QString> proof = std::nullopt)
{
    Detail::Payment payment;
    payment.documentId = std::move(id);
    payment.amount = amount;
    payment.payment_method = "transfer";
    payment.payment_status = "completed";
    // A fixed time, since it becomes part of the key that matches a payment without an id to its
    // receipt.
    payment.createdAt = "2026-03-01T10:00:00Z";
    // Without a proof the attachment itself is left unset, not filled with an empty link.
    if (proof)
        payment.attachment = Detail::Payment::Attachment{QString("p.pdf"), proof};
    return payment;
}

// "<method> <cents> <proof url or -> <reference or ->" per row.
QStringList rows(const Detail& detail, const std::vector<ZeltoConnectedOrderReceipt>& receipts)
{
    QStringList shown;
    for (const auto& row : View::historicalPayments(detail, receipts))
        shown << QStringLiteral("%1 %2 %3 %4")
                     .arg(row.method, QString::number(row.cents),
                          row.attachment && row.attachment->url ? *row.attachment->url : QString("-"),
                          row.reference.value_or("-"));
    return shown;
}

// A receipt and a payment that describe the same money must give one row. The receipt supplies
// method, amount and reference, the order's payment supplies the proof, and payments that match no
// receipt keep rows of their own.
TEST(ZeltoConnectedOrderDetailView, MergesReceiptsWithTheOrdersPayments)
{
    struct Case {
        const char* name;
        std::vector<Detail::Payment> payments;
        std::vector<ZeltoConnectedOrderReceipt> receipts;
        QStringList shown;
    };
    // A payment without an id is found through a key of method, amount and time, here
    // "transfer-300-2026-03-01T10:00:00Z". In the last case the receipt's 150 replaces both the
    // 100 and the 200 of id d-1, and the first payment's proof is kept.
    const Case cases[] = {
        {"nothing", {}, {}, {}},
        {"a receipt carries the proof of the payment of its id",
         {listed(QString("a-1"), 500, QString("/p/1.pdf")), listed(QString("b-1"), 700)},
         {receipt("a-1", 500)},
         {"cash 500 /p/1.pdf REF", "transfer 700 - -"}},
        {"a payment without ids is matched by method, amount and time",
         {listed(std::nullopt, 300, QString("/p/2.pdf"))},
         {receipt("transfer-300-2026-03-01T10:00:00Z", 300)},
         {"cash 300 /p/2.pdf REF"}},
        {"two payments of one id without a receipt both show",
         {listed(QString("d-1"), 100), listed(QString("d-1"), 200)},
         {},
         {"transfer 100 - -", "transfer 200 - -"}},
        {"two payments of one id with its receipt: the first's proof",
         {listed(QString("d-1"), 100, QString("/first")), listed(QString("d-1"), 200, QString("/second"))},
         {receipt("d-1", 150)},
         {"cash 150 /first REF"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Detail detail;
        detail.payments = c.payments;
        EXPECT_EQ(rows(detail, c.receipts), c.shown);
    }
}

// A proof link is kept only when it uses https on the service's host or a subdomain of it, with no
// user name and no port of its own. A relative path is resolved against the service's origin
// first.
TEST(ZeltoConnectedOrderDetailView, ProofLinksStayOnTheService)
{
    const QUrl origin = ZeltoConnectedHTTP::origin();
    const QString host = origin.host();
    struct Case {
        QString url;
        std::optional<QString> link;
    };
    // The host has to match at a dot: "files." before it is accepted, while "evil" joined straight
    // onto it makes a different domain that merely ends in the same letters.
    const Case cases[] = {
        {"/uploads/p.pdf", origin.resolved(QUrl("/uploads/p.pdf")).toString()},
        {"https://" + host + "/p.pdf", "https://" + host + "/p.pdf"},
        {"https://files." + host + "/p.pdf", "https://files." + host + "/p.pdf"},
        {"http://" + host + "/p.pdf", std::nullopt},
        {"https://other.example/p.pdf", std::nullopt},
        {"https://evil" + host + "/p.pdf", std::nullopt},
        {"https://ana@" + host + "/p.pdf", std::nullopt},
        {"https://ana:x@" + host + "/p.pdf", std::nullopt},
        {"https://" + host + ":8443/p.pdf", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url.toStdString());
        const auto link = View::attachmentURL(c.url);
        EXPECT_EQ(link ? std::optional(link->toString()) : std::nullopt, c.link);
    }
    EXPECT_EQ(View::attachmentURL(std::nullopt), std::nullopt);
}

// Builds the sheet over the order, shift, journals and fake service of the base fixture, and
// counts what the sheet reports back to its owner.
class OrderDetailViewTest : public OrderModelTest {
public:
    std::unique_ptr<View> makeView(bool readOnly = false)
    {
        View::Inputs inputs;
        inputs.documentID = order.documentID;
        inputs.scope = scope();
        inputs.transport = &*transport;
        inputs.journal = journal();
        inputs.saleJournal = saleJournal();
        inputs.clock = &clock;
        inputs.readOnly = readOnly;
        inputs.timeZone = QString("America/Mexico_City");
        // Both callbacks write to the fixture, which outlives every view because each test holds
        // its view in a local variable.
        inputs.onChange = [this] { ++changes; };
        inputs.dismiss = [this] { ++dismissals; };
        auto view = std::make_unique<View>(std::move(inputs));
        view->resize(1024, 700);
        view->show();
        // Loading has to finish with a detail present before the view is handed over, so tests can
        // look for widgets straight away. `mayClose` alone would not show that the order was read.
        EXPECT_TRUE(QTest::qWaitFor([&] { return view->mayClose() && view->model().state().detail; }, 20000));
        return view;
    }
    // Hidden widgets are found as well. A null result therefore means that the widget does not
    // exist, and a test that cares about visibility asks for it separately.
    template <typename T>
    static T* find(View& view, const char* name)
    {
        return view.findChild<T*>(QString::fromLatin1(name));
    }
    // The assertions in this helper end only the helper. After a missing or disabled button the
    // calling test is marked as failed but carries on.
    static void click(View& view, const char* name)
    {
        auto* pressed = find<QPushButton>(view, name);
        ASSERT_NE(pressed, nullptr) << name;
        ASSERT_TRUE(pressed->isEnabled()) << name;
        pressed->click();
    }
    // Waits until the screen and its model are idle again.
    static void settle(View& view)
    {
        ASSERT_TRUE(QTest::qWaitFor([&] { return view.mayClose(); }, 30000));
        // Gives events that were queued as the work ended a chance to run, so that the widgets
        // match the final state.
        QCoreApplication::processEvents();
    }

    int changes = 0;
    int dismissals = 0;
};

TEST_F(OrderDetailViewTest, ACashPaymentOnAccountFromTheScreen)
{
    auto view = makeView();
    EXPECT_EQ(find<QLabel>(*view, "zelto-connected-order-folio")->text(), order.folio);
    EXPECT_EQ(LayoutCheck::faults(*view), QStringList());
    click(*view, "zelto-connected-order-payment-open");
    auto* amount = find<QLineEdit>(*view, "zelto-connected-order-payment-amount");
    // The form opens with the whole balance filled in; the field is cleared below because typed
    // keys would be added to that text.
    EXPECT_EQ(amount->text(), "1000.00");
    amount->clear();
    QTest::keyClicks(amount, "420.50");
    QTest::keyClicks(find<QLineEdit>(*view, "zelto-connected-order-payment-received"), "500");
    auto* submit = find<QPushButton>(*view, "zelto-connected-order-payment-submit");
    EXPECT_FALSE(submit->isEnabled()) << "the money is not confirmed yet";
    find<QCheckBox>(*view, "zelto-connected-order-payment-confirmed")->setChecked(true);
    // Looked up again because ticking the box replaces the footer, and the earlier pointer may
    // refer to a button that is gone.
    submit = find<QPushButton>(*view, "zelto-connected-order-payment-submit");
    ASSERT_TRUE(submit->isEnabled());
    // The footer was made anew: its buttons are on screen at once, so the
    // layout check below sees them.
    EXPECT_TRUE(submit->isVisible());
    EXPECT_EQ(LayoutCheck::faults(*view), QStringList());
    // A double press records one payment.
    submit->click();
    submit->click();
    settle(*view);
    EXPECT_EQ(appliedPayments(), 1);
    // One request as well as one applied payment: the second press was stopped in the sheet and
    // did not depend on the service to refuse a duplicate.
    EXPECT_EQ(paymentRequests().size(), 1);
    EXPECT_EQ(find<QLabel>(*view, "zelto-connected-order-message")->text(), "Abono confirmado en Quembino.");
    EXPECT_TRUE(find<QWidget>(*view, "zelto-connected-order-change")->isVisible());
    // 500.00 received less 420.50 paid leaves 79.50 in change, held as 7950 cents.
    EXPECT_EQ(view->model().state().changeCents, 7950);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(LayoutCheck::faults(*view), QStringList());
}

// An order left owing a card charge confirmed neither way: its sheet and
// its "Registrar abono" say how much, on which terminal and when, and what
// to check before taking the balance, a payment on account included, until
// the order shows the terminal's payment. A charge the provider said it did
// not take is not spoken of.
TEST_F(OrderDetailViewTest, ACardChargeLeftUnconfirmedIsSaidUntilTheOrderShowsIt)
{
    struct Case {
        const char* name;
        bool named;
    };
    for (const Case& c : {Case{"the provider never answered", true}, Case{"the provider never named it", false}}) {
        SCOPED_TRACE(c.name);
        // Runs the fixture's set-up again so that each case begins with its own order and service
        // state; gtest itself calls it only once for the whole test.
        SetUp();
        // Each case's own sale journal: the other's row would answer for it.
        QDir(folder.filePath(QStringLiteral("ventas"))).removeRecursively();
        // $400.00 of the order's $1,000.00 was its card part.
        leaveChargeUnconfirmed(40000, c.named);
        auto view = makeView();
        const QString said = QStringLiteral("Un cobro con tarjeta de $400.00 en la terminal Clip Caja 1 el %1 no está "
                                            "confirmado: la terminal pudo haberlo cobrado. Antes de cobrar este saldo, "
                                            "revisa en la terminal y en el banco que la tarjeta no se haya cobrado.")
                                 .arg(view->dateText(clock.now()));
        // Both labels are looked up once and used until the end of the case, so they have to
        // survive the form opening, the payment and the refresh. Only their visibility and text
        // may change.
        auto* onSheet = find<QLabel>(*view, "zelto-connected-order-unconfirmed-charge");
        auto* onForm = find<QLabel>(*view, "zelto-connected-order-payment-unconfirmed-charge");
        EXPECT_TRUE(onSheet->isVisible());
        EXPECT_EQ(onSheet->text(), said);
        click(*view, "zelto-connected-order-payment-open");
        EXPECT_TRUE(onForm->isVisible()) << "said where the payment is taken";
        EXPECT_EQ(onForm->text(), said);
        EXPECT_EQ(LayoutCheck::faults(*view), QStringList());
        // Half paid on account in cash: the charge is still unconfirmed.
        auto* amount = find<QLineEdit>(*view, "zelto-connected-order-payment-amount");
        amount->clear();
        QTest::keyClicks(amount, "500");
        find<QCheckBox>(*view, "zelto-connected-order-payment-confirmed")->setChecked(true);
        click(*view, "zelto-connected-order-payment-submit");
        settle(*view);
        // The cash payment went through, so the warning informs the cashier but does not block a
        // payment on account.
        EXPECT_EQ(appliedPayments(), 1);
        EXPECT_TRUE(onSheet->isVisible());
        // The terminal's answer reaches the order: nothing is left to say.
        sales->settleChargeElsewhere(order.documentID, 40000);
        click(*view, "zelto-connected-order-refresh");
        settle(*view);
        EXPECT_FALSE(onSheet->isVisible());
        EXPECT_EQ(view->model().state().unconfirmedCharge, std::nullopt);
    }
}

// Paid in full while the card charge is still unconfirmed: the sheet no
// longer speaks of taking a balance, but of a charge that would be one too
// many.
TEST_F(OrderDetailViewTest, AnUnconfirmedChargeOnAnOrderPaidInFullIsSaidAsOneTooMany)
{
    leaveChargeUnconfirmed(40000);
    auto view = makeView();
    click(*view, "zelto-connected-order-payment-open");
    // Submitting the amount as filled in pays the whole balance, which is what switches the sheet
    // to its other wording.
    EXPECT_EQ(find<QLineEdit>(*view, "zelto-connected-order-payment-amount")->text(), "1000.00");
    find<QCheckBox>(*view, "zelto-connected-order-payment-confirmed")->setChecked(true);
    click(*view, "zelto-connected-order-payment-submit");
    settle(*view);
    EXPECT_EQ(appliedPayments(), 1);
    auto* onSheet = find<QLabel>(*view, "zelto-connected-order-unconfirmed-charge");
    EXPECT_TRUE(onSheet->isVisible());
    // The charge is still named with its amount, terminal and date; what changes is the advice,
    // which now asks whether the card was charged on top of a full payment.
    EXPECT_EQ(onSheet->text(), QStringLiteral("Un cobro con tarjeta de $400.00 en la terminal Clip Caja 1 el %1 no está "
                                              "confirmado: la terminal pudo haberlo cobrado, y el pedido ya no tiene "
                                              "saldo. Revisa en la terminal y en el banco que la tarjeta no se haya "
                                              "cobrado de más.")
                                   .arg(view->dateText(clock.now())));
    EXPECT_EQ(LayoutCheck::faults(*view), QStringList());
}

// An order read on a computer that never kept a sale makes no sale journal
// to find it has nothing to say.
TEST_F(OrderDetailViewTest, ReadingAnOrderMakesNoSaleJournal)
{
    auto view = makeView();
    EXPECT_EQ(view->model().state().unconfirmedCharge, std::nullopt);
    // The view was given a sale journal and has looked for an unconfirmed charge, yet nothing may
    // exist at the journal's path. Neither making the journal object nor reading through it may
    // create the file.
    EXPECT_FALSE(QFileInfo::exists(saleJournal().path()));
}

// The tick vouches for the money exactly as entered, so changing the amount received or the method
// must take it back. Otherwise a confirmation given for one payment could be used to submit
// another.
TEST_F(OrderDetailViewTest, AnEditUnticksTheConfirmation)
{
    auto view = makeView();
    click(*view, "zelto-connected-order-payment-open");
    auto* confirmed = find<QCheckBox>(*view, "zelto-connected-order-payment-confirmed");
    confirmed->setChecked(true);
    QTest::keyClicks(find<QLineEdit>(*view, "zelto-connected-order-payment-received"), "2");
    EXPECT_FALSE(confirmed->isChecked());
    confirmed->setChecked(true);
    find<QComboBox>(*view, "zelto-connected-order-payment-method")->setCurrentIndex(1);
    EXPECT_FALSE(confirmed->isChecked());
}

TEST_F(OrderDetailViewTest, FormValidity)
{
    struct Case {
        const char* name;
        int method;
        const char* amount;
        const char* received;
        const char* reference;
        bool valid;
    };
    // The method is the index in the combo box: 0 is cash, 1 card and 2 transfer. The balance is
    // 1'000.00, so 1000.01 fails by a cent. Cash received may be left blank, but if given must be
    // readable and cover the amount. A reference is trimmed before it is measured, so " ab "
    // counts as 2 and fails the minimum of 3; 64 is the longest allowed.
    const Case cases[] = {
        {"the whole balance", 0, "1000", "", "", true},
        {"a cent over the balance", 0, "1000.01", "", "", false},
        {"zero", 0, "0", "", "", false},
        {"cash received equal", 0, "100", "100", "", true},
        {"cash received short", 0, "100", "99.99", "", false},
        {"cash received unreadable", 0, "100", "cien", "", false},
        {"card reference of 2", 1, "100", "", " ab ", false},
        {"card reference of 3", 1, "100", "", "abc", true},
        {"transfer reference of 64", 2, "100", "", "tttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttt", true},
        {"transfer reference of 65", 2, "100", "", "ttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttt", false},
        {"a reference with a tab", 1, "100", "", "ab\tc", false},
    };
    // One view serves all the cases, so each case sets every field, even to an empty text; a value
    // left from the case before would change the result.
    auto view = makeView();
    click(*view, "zelto-connected-order-payment-open");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        find<QComboBox>(*view, "zelto-connected-order-payment-method")->setCurrentIndex(c.method);
        find<QLineEdit>(*view, "zelto-connected-order-payment-amount")->setText(c.amount);
        find<QLineEdit>(*view, "zelto-connected-order-payment-received")->setText(c.received);
        find<QLineEdit>(*view, "zelto-connected-order-payment-reference")->setText(c.reference);
        // Ticked last, because an edit to the form removes the tick and the submit button would
        // then stay disabled whatever the fields held.
        find<QCheckBox>(*view, "zelto-connected-order-payment-confirmed")->setChecked(true);
        // The check and the button are compared separately, so the form cannot offer a payment
        // that its own validation refuses.
        EXPECT_EQ(view->validPayment(), c.valid);
        EXPECT_EQ(find<QPushButton>(*view, "zelto-connected-order-payment-submit")->isEnabled(), c.valid);
    }
}

// When the service's reply is lost, the sheet cannot know whether the payment was recorded. It
// must offer to settle that one payment and keep the cashier from starting another meanwhile.
TEST_F(OrderDetailViewTest, AnUncertainPaymentClosesTheFormAndOffersItsRecovery)
{
    auto view = makeView();
    sales->beforePayment = FakeService::Reply::drop();
    click(*view, "zelto-connected-order-payment-open");
    find<QCheckBox>(*view, "zelto-connected-order-payment-confirmed")->setChecked(true);
    click(*view, "zelto-connected-order-payment-submit");
    settle(*view);
    EXPECT_EQ(find<QLabel>(*view, "zelto-connected-order-failure")->text(),
              ZeltoConnectedOrderError(ZeltoConnectedOrderError::Case::uncertainPayment).description());
    EXPECT_EQ(find<QLabel>(*view, "zelto-connected-order-pending")->text(), "Operación pendiente de confirmar en Quembino");
    // The form's fields still exist but are hidden, while the button that opens it has been
    // removed altogether; hence the two different checks.
    EXPECT_EQ(find<QWidget>(*view, "zelto-connected-order-payment-amount")->isVisible(), false);
    EXPECT_EQ(find<QPushButton>(*view, "zelto-connected-order-payment-open"), nullptr);
    click(*view, "zelto-connected-order-payment-recover");
    settle(*view);
    // Recovering leaves exactly one payment on the order, and the recovery button goes once the
    // outcome is known.
    EXPECT_EQ(appliedPayments(), 1);
    EXPECT_EQ(find<QLabel>(*view, "zelto-connected-order-message")->text(), "Abono confirmado en Quembino.");
    EXPECT_EQ(find<QPushButton>(*view, "zelto-connected-order-payment-recover"), nullptr);
}

// A payment stuck under a closed shift, or a cancellation of unknown
// outcome: the release is offered only once the read proves it absent and
// it can no longer arrive, and is taken after a confirmation.
TEST_F(OrderDetailViewTest, AStuckWriteIsReleasedFromTheScreenOnceItCanNoLongerArrive)
{
    using Reply = FakeService::Reply;
    for (const bool cancellation : {false, true}) {
        SCOPED_TRACE(cancellation ? "cancellation" : "payment");
        // Each pass gets its own shift and order, so a write left by one cannot affect the other.
        shift = openShift("shift-1");
        order = sales->makeOpenOrder(100000);
        auto view = makeView();
        if (cancellation) {
            sales->beforeCancel = Reply::drop();
            cancel(view->model());
        } else {
            sales->beforePayment = Reply::drop();
            pay(view->model(), 25000);
            // The payment was made under shift-1, so opening shift-2 leaves it stuck under a shift
            // that is no longer the current one.
            shift = openShift("shift-2");
        }
        // Kept as a copy, since its id is needed below after the row has left the journal.
        const auto stuck = row();
        ASSERT_TRUE(stuck);
        const char* verify = "zelto-connected-order-cancel-verify";
        const char* release = "zelto-connected-order-payment-release";
        ConnectedTest::await(view->refresh());
        settle(*view);
        // Neither write can be released yet: a request sent moments ago might still arrive, and
        // releasing it now could let the same operation happen twice. A cancellation can already
        // be checked, which is a separate button.
        EXPECT_EQ(find<QPushButton>(*view, release), nullptr);
        EXPECT_EQ(find<QPushButton>(*view, verify) != nullptr, cancellation);
        EXPECT_EQ(LayoutCheck::faults(*view), QStringList());

        // One minute past the in-flight window, so the result does not hang on the exact boundary.
        clock.advance(Model::kInFlightWindow + std::chrono::minutes(1));
        ConnectedTest::await(view->refresh());
        settle(*view);
        // Only the payment gets a release button after the refresh. For a cancellation the release
        // is reached through the verify button, which reads the order first and then asks.
        EXPECT_EQ(find<QPushButton>(*view, release) != nullptr, !cancellation);
        EXPECT_EQ(LayoutCheck::faults(*view), QStringList());
        // The confirmation is modal, and for a cancellation comes only
        // after its read: accepted when it shows.
        QTimer accept;
        // Started before the click, because a modal box may keep the click from returning; the
        // timer still fires in the box's own event loop.
        accept.setInterval(10);
        QObject::connect(&accept, &QTimer::timeout, view.get(), [&] {
            auto* box = view->findChild<QMessageBox*>(QStringLiteral("zelto-connected-order-release-confirm"));
            if (!box || !box->isVisible())
                return;
            // Stopped before the button is pressed, so that a later tick cannot answer the box a
            // second time.
            accept.stop();
            EXPECT_EQ(box->text(), cancellation ? "La cancelación no llegó a Quembino. Podrás cancelar el pedido de nuevo."
                                                : "El abono no llegó a Quembino. Podrás registrarlo de nuevo.");
            box->findChild<QPushButton*>(QStringLiteral("zelto-connected-order-release-accept"))->click();
        });
        accept.start();
        click(*view, cancellation ? verify : release);
        settle(*view);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !row(); }, 20000));
        settle(*view);
        // The row is gone from the pending work, yet the journal still gives a reason for its id,
        // so the release leaves a record.
        EXPECT_TRUE(journal().releaseReason(stuck->id));
        EXPECT_EQ(find<QLabel>(*view, "zelto-connected-order-message")->text(),
                  cancellation ? "Cancelación liberada. Puedes cancelar de nuevo." : "Abono liberado. Puedes registrarlo de nuevo.");
        EXPECT_EQ(find<QPushButton>(*view, release), nullptr);
        EXPECT_EQ(find<QPushButton>(*view, verify), nullptr);
        // With nothing pending any more, payments on account are offered again.
        EXPECT_NE(find<QPushButton>(*view, "zelto-connected-order-payment-open"), nullptr);
        EXPECT_EQ(LayoutCheck::faults(*view), QStringList());
    }
}

// What the footer offers depends on the view and the shift: a read-only sheet has no payment
// button, a missing shift removes both payment and cancellation, and an open shift brings them
// back. Each view lives in its own block and is destroyed before the next is made.
TEST_F(OrderDetailViewTest, FooterShapes)
{
    {
        auto view = makeView(true);
        EXPECT_EQ(find<QPushButton>(*view, "zelto-connected-order-payment-open"), nullptr);
        click(*view, "zelto-connected-order-close");
        EXPECT_EQ(dismissals, 1);
    }
    {
        // The shift's answer is replaced before the view is made, as the view reads it while
        // loading.
        shift = R"({"data":null})";
        auto view = makeView();
        EXPECT_EQ(find<QPushButton>(*view, "zelto-connected-order-payment-open"), nullptr);
        EXPECT_EQ(find<QPushButton>(*view, "zelto-connected-order-cancel"), nullptr);
        EXPECT_EQ(LayoutCheck::faults(*view), QStringList());
    }
    {
        shift = openShift();
        auto view = makeView();
        EXPECT_NE(find<QPushButton>(*view, "zelto-connected-order-payment-open"), nullptr);
        EXPECT_NE(find<QPushButton>(*view, "zelto-connected-order-cancel"), nullptr);
    }
}

}  // namespace

namespace {

// A finished sale as the service gives it back: "complete" is the order's
// word and its checkout payment's, and that payment carries no time of its
// own. The sheet reads it in Spanish, its payment dated with the order.
TEST_F(OrderDetailViewTest, AFinishedSaleReadsAsFinishedInSpanish)
{
    JsonValue read = parseJson(std::string_view(
        R"({"order_status":"complete","total":100000,"paid":100000,"remaining":0,"createdAt":"2026-03-10T17:05:00Z",)"
        R"("order_items":[{"product_name":"Café","quantity":1,"unit_price":100000}],)"
        R"("payments":[{"payment_method":"cash","payment_status":"complete","amount":100000,"purpose":"checkout"}]})"));
    // The canned answer takes the fixture order's id and folio, so it describes the order the view
    // asks for.
    read.set("documentId", order.documentID);
    read.set("order_number", order.folio);
    // Has to be in place before `makeView`, which does not return until the order has been read.
    operations.answer("GET", "/api/mobile/pos/orders/" + order.documentID,
                      FakeService::Reply::json(200, JsonValue(JsonValue::Object{{"data", read}})));
    auto view = makeView();
    EXPECT_EQ(find<QLabel>(*view, "zelto-connected-order-status")->text(), "Completada");
    auto* history = find<QTreeView>(*view, "zelto-connected-order-history");
    ASSERT_NE(history, nullptr);
    ASSERT_EQ(history->model()->rowCount(), 1);
    // Reads the first row as the user sees it. Column 0 holds the method, 1 the date and 4 the
    // status.
    const auto cell = [&](int column) { return history->model()->index(0, column).data().toString(); };
    EXPECT_EQ(cell(0), "Efectivo");
    EXPECT_EQ(cell(4), "Confirmado");
    // The order was created at 17:05 UTC, and the branch's time is six hours behind, so 11:05 is
    // shown.
    EXPECT_EQ(cell(1), "10 mar 2026, 11:05") << "dated with the order, in the branch's time";
}

// An order's lines and payments show whole in the least width the register
// gives its sheet, and in a wide one: a long article's name wraps onto the
// lines it needs, and a payment's date reads whole in the short form every
// other list uses.
TEST_F(OrderDetailViewTest, LinesAndPaymentsShowWholeAtEveryWidth)
{
    // Mixes a name too long for one line, with a SKU, quantity and discount, and a short plain
    // line, so that rows of different heights are laid out together. The long transaction id puts
    // the same strain on the payments list.
    JsonValue read = parseJson(std::string_view(
        R"({"order_status":"pending","total":100000,"paid":22200,"remaining":77800,"createdAt":"2026-12-16T16:05:00Z",)"
        R"("order_items":[{"product_name":"Concha de vainilla rellena de crema pastelera con azúcar glas",)"
        R"("product_sku":"CON-VAI-0001","quantity":12,"unit_price":1850,"discount_cents":500},)"
        R"({"product_name":"Café","quantity":1,"unit_price":3800}],)"
        R"("payments":[{"payment_method":"transfer","payment_status":"complete","amount":22200,"purpose":"checkout",)"
        R"("transaction_id":"SPEI-2026121600012345","createdAt":"2026-12-16T16:05:00Z"}]})"));
    read.set("documentId", order.documentID);
    read.set("order_number", order.folio);
    operations.answer("GET", "/api/mobile/pos/orders/" + order.documentID,
                      FakeService::Reply::json(200, JsonValue(JsonValue::Object{{"data", read}})));
    auto view = makeView();
    auto* history = find<QTreeView>(*view, "zelto-connected-order-history");
    ASSERT_NE(history, nullptr);
    // 16:05 UTC is 10:05 at the branch; the width checks below need this full text to fit its
    // column.
    EXPECT_EQ(history->model()->index(0, 1).data().toString(), QStringLiteral("16 dic 2026, 10:05"));
    // Begins with the narrowest width and widens the same view, so the wrapped lines also have to
    // be laid out afresh when there is more room.
    for (const int width : {590, 690, 1024}) {
        SCOPED_TRACE(width);
        view->resize(width, 700);
        // The resize only queues part of the layout work; without this the checks could measure
        // the widgets at their previous width.
        QCoreApplication::processEvents();
        EXPECT_EQ(LayoutCheck::cutCells(*view), QStringList());
        EXPECT_EQ(LayoutCheck::faults(*view), QStringList());
    }
}

}  // namespace
