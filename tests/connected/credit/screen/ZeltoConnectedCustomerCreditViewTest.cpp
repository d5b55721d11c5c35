/*
 * Drives the customer credit sheet through its widgets and checks what it shows, when it lets a
 * payment go and how it settles one whose outcome is unclear. One table test exercises the amount
 * parser alone; the others share a fixture that puts the sheet in a dialog and finds its controls
 * by identifier. Replies arrive through the event loop, so the tests wait on the model's state and
 * then drain before they read widgets. The view pointer is borrowed from the dialog and is good
 * only while that window lives.
 */
#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include "connected/credit/CreditModelFixture.h"
#include "connected/credit/screen/ZeltoConnectedCustomerCreditView.h"
#include "connected/credit/screen/ZeltoConnectedCustomerCreditWorkspace.h"
#include "printing/ZeltoConnectedPDFSheet.h"
#include "support/LayoutCheck.h"
#include "ui/ScreenTestSupport.h"

// The customer's account sheet at 1,024 × 700, offscreen, driven by its
// controls' identifiers, with the real model and account against the
// loopback service.

namespace {

using View = ZeltoConnectedCustomerCreditView;
using ScreenTest::named;

TEST(CustomerCreditCentsTest, TypedAmountsReadAsTheSheetAllows)
{
    // An empty optional means that the text is refused, which is not the same as an amount of
    // zero: "0" reads as 0 cents.
    struct Case {
        const char* text;
        std::optional<int64_t> cents;
    };
    // The result is the amount times 100, so "12,5" is 12.50 and gives 1250. Comma and point both
    // separate decimals, up to two of them, and a separator may end the text but not begin it.
    // Blanks are dropped at the ends and refused inside. The ceiling of 10,000,000,000 is itself
    // allowed, and one cent more is not.
    const Case cases[] = {
        {"12", 1200},
        {"12,5", 1250},
        {" 12.30 ", 1230},
        {"12.", 1200},
        {"0", 0},
        {"10000000000", 1'000'000'000'000},
        {"10000000000.01", std::nullopt},
        {"100000000000", std::nullopt},
        {"", std::nullopt},
        {".5", std::nullopt},
        {"1.234", std::nullopt},
        {"-3", std::nullopt},
        {"1 000", std::nullopt},
        {"1e3", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(View::cents(QString::fromUtf8(c.text)), c.cents);
    }
}

// Adds the sheet and its window to the credit fixture, which supplies the account, the transport
// and the loopback service. A test calls open() first, or builds the window itself, because the
// helpers dereference it.
class CustomerCreditViewTest : public CreditModelTest {
protected:
    // The sheet of cust-1 in a window of 1,024 × 700, its statement loaded.
    View& open()
    {
        window = std::make_unique<QDialog>();
        auto* column = new QVBoxLayout(window.get());
        View::Inputs in;
        in.documentID = "cust-1";
        in.scope = scope();
        in.transport = &*transport;
        // Counted rather than flagged, so that a test can tell one notification from two.
        in.onChange = [this] { ++changes; };
        // A coroutine that ends at once stands in for the viewer; the PDF's own test goes through
        // the workspace instead.
        in.onPDF = []() -> QCoro::Task<> { co_return; };
        in.journal = journal();
        view = new View(std::move(in));
        column->addWidget(view);
        window->resize(1024, 700);
        window->show();
        // Both conditions matter: a statement may be present while the model is still busy. EXPECT
        // is used because ASSERT can't return from a function that has a result, so after a
        // timeout the test goes on with the sheet as it is.
        EXPECT_TRUE(QTest::qWaitFor([&] { return view->model().state().statement && !view->model().state().busy; }, 20000));
        ScreenTest::drain();
        return *view;
    }
    template <typename T = QWidget>
    T* control(const char* name) const
    {
        // The default type is enough for visibility and enabled state; text, ticks and indexes
        // need the concrete widget class.
        return named<T>(*window, QString::fromUtf8(name));
    }
    // Fills the form of a cash payment and ticks the confirmation.
    void fillCash(const QString& amount, const QString& received)
    {
        ScreenTest::type(control("zelto-customer-credit-payment-amount"), amount);
        ScreenTest::type(control("zelto-customer-credit-received"), received);
        // Ticked last, because editing either field takes the confirmation back and would leave
        // the payment button disabled.
        control<QCheckBox>("zelto-customer-credit-confirmed")->setChecked(true);
    }
    bool payEnabled() const { return control("zelto-customer-credit-pay")->isEnabled(); }
    QString faults() const
    {
        ScreenTest::drain();
        // An empty string means that no layout fault was found; otherwise each fault is on its own
        // line in the failure message.
        return LayoutCheck::faults(*window).join(u'\n');
    }

    std::unique_ptr<QDialog> window;
    // Owned by the window through its layout. Replacing the window deletes the view, so this
    // pointer has to be set again with it.
    View* view = nullptr;
    int changes = 0;
};

TEST_F(CustomerCreditViewTest, ACashPaymentIsRegisteredAndItsChangeShown)
{
    open();
    EXPECT_EQ(control<QLabel>("zelto-customer-credit-name")->text(), "Ana");
    EXPECT_EQ(control<QLabel>("zelto-customer-credit-total")->text(), "$600.00");
    EXPECT_FALSE(payEnabled());
    EXPECT_EQ(faults(), "");

    // Paying 350 out of 400 received leaves 50 in change, and the debt of 600 falls to 250. Both
    // figures are checked below.
    fillCash("350", "400");
    EXPECT_TRUE(control("zelto-customer-credit-form-change")->isVisible());
    EXPECT_EQ(control<QLabel>("zelto-customer-credit-form-change")->text(), "$50.00");
    ASSERT_TRUE(payEnabled());
    control<QAbstractButton>("zelto-customer-credit-pay")->click();
    // The message and the callback are awaited together, so that the checks don't depend on which
    // of the two comes first.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->model().state().message.has_value() && changes == 1; }, 20000));
    ScreenTest::drain();
    EXPECT_EQ(control<QLabel>("zelto-customer-credit-message")->text(), "Abono aplicado en Quembino.");
    EXPECT_TRUE(control("zelto-customer-credit-change")->isVisible());
    EXPECT_EQ(control<QLabel>("zelto-customer-credit-change")->text(), "$50.00");
    // A registered payment leaves a blank form on the first method with no confirmation, so a
    // second click can't repeat it.
    EXPECT_EQ(control<QLineEdit>("zelto-customer-credit-payment-amount")->text(), "");
    EXPECT_EQ(control<QLineEdit>("zelto-customer-credit-received")->text(), "");
    EXPECT_FALSE(control<QCheckBox>("zelto-customer-credit-confirmed")->isChecked());
    EXPECT_EQ(control<QComboBox>("zelto-customer-credit-method")->currentIndex(), 0);
    EXPECT_TRUE(control("zelto-customer-credit-receipts")->isVisible());
    EXPECT_EQ(control<QLabel>("zelto-customer-credit-total")->text(), "$250.00");
    EXPECT_EQ(changes, 1);
    // Asks the service's side how many payments it applied, independently of what the sheet shows.
    EXPECT_EQ(credit->applied("cust-1"), 1);
    EXPECT_EQ(faults(), "");
}

// The statement's summary is set in the font of its orders' table.
TEST_F(CustomerCreditViewTest, TheSummaryIsSetInTheFontOfTheOrdersTable)
{
    open();
    // QFontInfo reports the family actually in use, whereas QFont would give the one requested,
    // which may have been substituted.
    const QString table = QFontInfo(control("zelto-customer-credit-orders")->font()).family();
    const QStringList summary{QStringLiteral("Saldo en pedidos"), QStringLiteral("Saldo adicional de cuenta"),
                              QStringLiteral("Deuda total")};
    int amounts = 0;
    for (QLabel* amount : window->findChildren<QLabel*>()) {
        // The description picks out the three summary lines, and the dollar sign keeps the amounts
        // apart from other labels that carry the same description.
        if (!summary.contains(amount->accessibleDescription()) || !amount->text().startsWith(u'$'))
            continue;
        SCOPED_TRACE(amount->accessibleDescription().toStdString());
        EXPECT_EQ(QFontInfo(amount->font()).family(), table);
        ++amounts;
    }
    // Without this count the test would pass with nothing compared, for example after a
    // description was reworded.
    EXPECT_EQ(amounts, 3);
}

// Turning the wheel over the payment form scrolls the sheet: "Método"
// changes only once the person chose it, by a click or the keyboard.
TEST_F(CustomerCreditViewTest, TheWheelOverThePaymentFormScrollsRatherThanChangeTheMethod)
{
    open();
    // The lower height gives the sheet something to scroll; with no range the bar's value could
    // not grow.
    window->resize(1024, 420);
    ScreenTest::drain();
    auto* method = control<QComboBox>("zelto-customer-credit-method");
    ASSERT_EQ(method->currentIndex(), 0);
    QScrollArea* scroll = nullptr;
    // Climbs from the picker to the nearest enclosing scroll area, so the test needs no identifier
    // for it.
    for (QWidget* up = method->parentWidget(); up && !scroll; up = up->parentWidget())
        scroll = qobject_cast<QScrollArea*>(up);
    ASSERT_NE(scroll, nullptr);
    const int before = scroll->verticalScrollBar()->value();
    const auto turn = [&] {
        const QPointF at(method->width() / 2.0, method->height() / 2.0);
        // An angle of -120 is one notch downwards, which moves a picker to its next entry and a
        // scroll area towards its end. The event goes to the picker itself, and Qt passes it on to
        // the parents if the picker ignores it.
        QWheelEvent wheel(at, method->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(method, &wheel);
        ScreenTest::drain();
    };
    turn();
    EXPECT_EQ(method->currentIndex(), 0) << "cash stays cash";
    EXPECT_GT(scroll->verticalScrollBar()->value(), before) << "the sheet scrolled instead";

    // Focus with a mouse reason stands for the person's click on the picker, after which the same
    // notch moves it from index 0 to 1.
    method->setFocus(Qt::MouseFocusReason);
    turn();
    EXPECT_EQ(method->currentIndex(), 1) << "chosen, the picker takes the wheel";
}

// "Cambio" shows under the cash received as it is typed: its place is kept
// while cash is taken, so that "Registrar abono", scrolled into view in the
// sheet the customers' section opens at 1,024 × 768, neither moves nor slips
// out of view as it appears.
TEST_F(CustomerCreditViewTest, TheChangeAppearingMovesNothingClickable)
{
    open();
    window->resize(622, 592);
    ScreenTest::drain();
    auto* pay = control("zelto-customer-credit-pay");
    QScrollArea* scroll = nullptr;
    for (QWidget* up = pay->parentWidget(); up && !scroll; up = up->parentWidget())
        scroll = qobject_cast<QScrollArea*>(up);
    ASSERT_NE(scroll, nullptr);
    const auto seen = [&] {
        ScreenTest::drain();
        // Measured in the viewport's coordinates, so both a scroll and a shift in the layout would
        // show up as a different rectangle.
        return QRect(pay->mapTo(scroll->viewport(), QPoint(0, 0)), pay->size());
    };
    // As a person scrolls down to it: its bottom edge at the sheet's.
    scroll->ensureWidgetVisible(pay, 0, 0);
    const QRect before = seen();
    // The button has to be wholly in view at the start, otherwise an unchanged rectangle would not
    // prove that it stays visible.
    ASSERT_TRUE(scroll->viewport()->rect().contains(before));
    ScreenTest::type(control("zelto-customer-credit-payment-amount"), "350");
    ScreenTest::type(control("zelto-customer-credit-received"), "400");
    EXPECT_TRUE(control("zelto-customer-credit-form-change")->isVisible());
    EXPECT_EQ(seen(), before);
    EXPECT_EQ(faults(), "");
}

TEST_F(CustomerCreditViewTest, ThePayButtonWaitsForAValidForm)
{
    open();
    struct Case {
        const char* name;
        QString amount;
        QString received;
        bool transfer;
        QString reference;
        bool enabled;
    };
    // The debt is 600.00 and may be paid in full but not exceeded by a cent. Cash received has to
    // reach the amount, so 9.99 against 10 fails. A reference is measured without its outer
    // blanks: "  abc  " counts as three characters and passes. The one with a tab has four, so it
    // is the tab that is refused and not the length.
    const Case cases[] = {
        {"exactly the debt, exactly received", "600", "600", false, "", true},
        {"a cent above the debt", "600.01", "700", false, "", false},
        {"nothing", "0", "1", false, "", false},
        {"cash without received", "10", "", false, "", false},
        {"received below the amount", "10", "9.99", false, "", false},
        {"a reference of two", "10", "", true, "ab", false},
        {"a reference of three inside blanks", "10", "", true, "  abc  ", true},
        {"a tab inside the reference", "10", "", true, "a\tbc", false},
        {"201 characters", "10", "", true, QString(201, QChar('x')), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The method is set first because it decides which of the two remaining fields the payment
        // needs. The rows share one open sheet, so each starts from what the row before it left.
        control<QComboBox>("zelto-customer-credit-method")->setCurrentIndex(c.transfer ? 1 : 0);
        ScreenTest::type(control("zelto-customer-credit-payment-amount"), c.amount);
        if (c.transfer) {
            // Sets the whole text at once, tab included; pressing the Tab key would move the focus
            // instead.
            control<QLineEdit>("zelto-customer-credit-reference")->setText(c.reference);
        } else {
            ScreenTest::type(control("zelto-customer-credit-received"), c.received);
        }
        // Ticked after the edits, which would have cleared it, so that the button's state depends
        // on the fields alone.
        control<QCheckBox>("zelto-customer-credit-confirmed")->setChecked(true);
        EXPECT_EQ(payEnabled(), c.enabled);
    }
}

TEST_F(CustomerCreditViewTest, EditingAFieldTakesTheConfirmationBack)
{
    open();
    auto* confirmed = control<QCheckBox>("zelto-customer-credit-confirmed");
    const char* fields[] = {"zelto-customer-credit-payment-amount", "zelto-customer-credit-received"};
    for (const char* field : fields) {
        SCOPED_TRACE(field);
        // Filled again in each round, since the round before ended with the confirmation taken
        // back.
        fillCash("10", "10");
        ASSERT_TRUE(confirmed->isChecked());
        ScreenTest::keys(control(field), "5");
        EXPECT_FALSE(confirmed->isChecked());
    }
    fillCash("10", "10");
    auto* method = control<QComboBox>("zelto-customer-credit-method");
    method->setFocus();
    // A real key press goes through the picker's own handling, as a person's choice does, and
    // moves it from index 0 to 1.
    QTest::keyClick(method, Qt::Key_Down);
    EXPECT_EQ(method->currentIndex(), 1);
    EXPECT_FALSE(confirmed->isChecked());
    // Ticked again so that the edit of the reference is what clears it, and not the change of
    // method before.
    confirmed->setChecked(true);
    ScreenTest::keys(control("zelto-customer-credit-reference"), "S");
    EXPECT_FALSE(confirmed->isChecked());
}

TEST_F(CustomerCreditViewTest, TheWindowStaysWhileAPaymentIsUnderWay)
{
    open();
    // Set before the click, so the service withholds its answer and the sheet stays busy for as
    // long as the checks need.
    credit->beforePayment = Reply::hold();
    fillCash("100", "100");
    control<QAbstractButton>("zelto-customer-credit-pay")->click();
    // Waits until the request has reached the service; only then is there a held request to answer
    // below.
    ASSERT_TRUE(service.waitForRequests("/api/crm/customers/cust-1/credit-payments", 1));
    ScreenTest::drain();
    EXPECT_FALSE(control("zelto-customer-credit-close")->isEnabled());
    window->close();
    // Escape takes the dialog's reject path and close() its close event, so both ways out have to
    // be refused while busy.
    QTest::keyClick(window.get(), Qt::Key_Escape);
    ScreenTest::drain();
    EXPECT_TRUE(window->isVisible());

    // Dropping the connection leaves the sheet unable to tell whether the payment was applied,
    // which is neither a success nor a refusal.
    service.answerHeld(service.heldIndex("/api/crm/customers/cust-1/credit-payments"), Reply::drop());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view->model().state().busy; }, 20000));
    ScreenTest::drain();
    // Unclear: the pending panel takes the form's place, with its look-up.
    EXPECT_EQ(view->error(), message(Error::Case::unconfirmed));
    EXPECT_TRUE(control("zelto-customer-credit-recover")->isVisible());
    EXPECT_FALSE(control("zelto-customer-credit-pay")->isVisible());
    EXPECT_EQ(faults(), "");
    // The look-up finds no such payment, and that answer is what brings up the button to send it
    // again.
    control<QAbstractButton>("zelto-customer-credit-recover")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return control("zelto-customer-credit-resend")->isVisible(); }, 20000));
    EXPECT_EQ(view->error(), message(Error::Case::notFound));
    control<QAbstractButton>("zelto-customer-credit-resend")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->model().state().message.has_value() && changes == 1; }, 20000));
    // One application after two sends shows that the dropped attempt left no payment behind.
    EXPECT_EQ(credit->applied("cust-1"), 1);
    EXPECT_EQ(changes, 1);
    control<QAbstractButton>("zelto-customer-credit-close")->click();
    ScreenTest::drain();
    EXPECT_FALSE(window->isVisible());
}

TEST_F(CustomerCreditViewTest, TheStatementPDFOpensInTheViewer)
{
    ZeltoConnectedCustomerCreditWorkspace::Inputs in;
    in.documentID = "cust-1";
    in.scope = scope();
    in.account = account.get();
    // The deleter does nothing because the fixture owns the object; a normal one would delete a
    // member.
    in.documents = std::shared_ptr<ZeltoConnectedDocumentCheck>(&documents, [](auto*) {});
    in.journal = journal();
    window = std::make_unique<QDialog>();
    auto* column = new QVBoxLayout(window.get());
    auto* workspace = new ZeltoConnectedCustomerCreditWorkspace(std::move(in));
    column->addWidget(workspace);
    window->resize(1024, 700);
    window->show();
    // The workspace makes its own view, so it is borrowed here for the fixture's helpers.
    view = workspace->view();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->model().state().statement && !view->model().state().busy; }, 20000));
    ScreenTest::drain();
    control<QAbstractButton>("zelto-customer-credit-pdf")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return workspace->pdfSheet() != nullptr; }, 20000));
    EXPECT_EQ(workspace->pdfSheet()->document().fileName, "estado.pdf");
    EXPECT_FALSE(view->previewing());
    workspace->pdfSheet()->close();
    ScreenTest::drain();
    // The workspace forgets a closed sheet, which lets the wait below recognise a new one.
    EXPECT_EQ(workspace->pdfSheet(), nullptr);
    control<QAbstractButton>("zelto-customer-credit-pdf")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return workspace->pdfSheet() != nullptr; }, 20000));
    // One request loads the statement and each of the two openings of the PDF adds another, so 1 +
    // 2 = 3.
    EXPECT_EQ(service.count("/api/crm/customers/cust-1/statement"), 3) << "nothing cached";
}

}  // namespace
