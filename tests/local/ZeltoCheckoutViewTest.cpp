/*
 * Opens the checkout sheet over a real store, fills it in as a cashier would, and checks the
 * message shown, the typed values kept and the sale recorded. The sheet reads its order and
 * settings from the store; a successful charge adds a sale there and passes it to a receipt
 * factory, while a refusal must leave both the store's state and the fields alone. One flow test
 * also wires in the catalog and the order panel. Failing disk syncs are tried in a child process
 * that reports through its standard output, so the faults can't touch the parent.
 */
#include <cerrno>

#include <QApplication>
#include <QFile>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>

#include "domain/ZeltoMoney.h"
#include "domain/ZeltoTotals.h"
#include "local/ZeltoCatalogView.h"
#include "local/ZeltoCheckoutView.h"
#include "local/ZeltoOrderInspector.h"
#include "local/ZeltoProductSheet.h"
#include "local/engine/LocalTestSupport.h"
#include "platform/ZeltoDeferredRelease.h"
#include "platform/ZeltoSettings.h"
#include "support/FileCalls.h"
#include "support/LayoutCheck.h"
#include "support/TestChild.h"
#include "ui/ScreenTestSupport.h"

// Charges in the checkout sheet the order of the free local business at
// arguments[0], while the next arguments[2] syncs of its log fail with the
// error number arguments[1]. Writes, a line each, what the sheet then says,
// where its buttons were before and after, and the layout's faults after.
ZELTO_TEST_CHILD(chargeInTheSheetOnAFailingDisk)
{
    FakeClock clock;
    QFile out;
    out.open(stdout, QIODevice::WriteOnly);
    {
        // The inner block makes the sheet and the register go away before settle() and the return
        // below. The parent has let go of this database file by then, so the child is the one that
        // uses it.
        ZeltoDemoRegister store(ZeltoDemoRepository(arguments.at(0), true), QStringLiteral("Papelería Robles"),
                                std::nullopt, [] { return LocalTest::kInstallation; }, clock);
        // The log holds a change of this run already, as it does once the
        // register has sold.
        store.add(QStringLiteral("bolsa"), 1);
        ZeltoCheckoutView sheet(store, store.state().order, ZeltoPayment::Method::cash);
        sheet.show();
        ScreenTest::drain();
        // Every button the sheet shows, where it shows it, and the sheet's
        // size.
        const auto places = [&] {
            // The geometry is written as text, so the parent can compare the two states as plain
            // strings. Hidden buttons are left out, which means that a button appearing or
            // vanishing shows up as a difference too.
            QStringList found{QStringLiteral("sheet %1x%2").arg(sheet.width()).arg(sheet.height())};
            for (QAbstractButton* button : sheet.findChildren<QAbstractButton*>())
                if (button->isVisibleTo(&sheet))
                    found << QStringLiteral("%1 %2,%3 %4x%5")
                                 .arg(button->objectName())
                                 .arg(button->mapTo(&sheet, QPoint()).x())
                                 .arg(button->mapTo(&sheet, QPoint()).y())
                                 .arg(button->width())
                                 .arg(button->height());
            return found.join(QStringLiteral("; "));
        };
        const QString before = places();
        // Armed only now, after the addition and the first display, so that the failures fall on
        // the charge and not on the preparation. The target is the database's "-wal" file,
        // SQLite's write-ahead log. Exit code 3 tells the parent that the failure couldn't be set
        // up, as opposed to a charge that went wrong.
        if (!FileCalls::failSyncs(arguments.at(0) + QStringLiteral("-wal"), arguments.at(1).toInt(),
                                  arguments.at(2).toInt()))
            return 3;
        ScreenTest::named<QPushButton>(sheet, QStringLiteral("confirm-checkout"))->click();
        ScreenTest::drain();
        // Zero for both values ends the failing before the register is closed, so whatever is
        // written on the way out isn't affected.
        FileCalls::failSyncs(arguments.at(0) + QStringLiteral("-wal"), 0, 0);
        const auto* said = ScreenTest::named<QLabel>(sheet, QStringLiteral("checkout-error"));
        // The parent reads these lines by position: message, places before, places after, layout
        // faults. A line is written even when its text is empty, otherwise the later ones would
        // move up.
        for (const QString& line :
             {said->isVisibleTo(&sheet) ? said->text() : QString(), before, places(), LayoutCheck::faults(sheet).join(u' ')})
            out.write(line.toUtf8() + '\n');
    }
    ZeltoDeferredRelease::settle();
    return 0;
}

namespace {

using namespace ScreenTest;

// Sets all three switches explicitly, so that a test doesn't depend on what the preferences offer
// by default.
ZeltoLocalOperationPreferences tendersOnly(bool cash, bool card, bool transfer, QString instructions = {})
{
    ZeltoLocalOperationPreferences preferences;
    preferences.cashEnabled = cash;
    preferences.cardEnabled = card;
    preferences.transferEnabled = transfer;
    preferences.transferInstructions = std::move(instructions);
    return preferences;
}

class CheckoutViewTest : public LocalTest::Fixture {
protected:
    // The sheet is built on a reference to this store, so the store is declared first and thereby
    // destroyed last.
    std::unique_ptr<ZeltoDemoRegister> store;
    std::unique_ptr<ZeltoCheckoutView> sheet;
    // The sale the sheet handed to its receipt.
    std::optional<ZeltoSale> receipted;
    int m_opened = 0;

    // The receipt the window puts in the sheet, reduced to a button that
    // closes it.
    ZeltoCheckoutView::ReceiptFactory receiptFactory()
    {
        // Keeps a copy of the sale, so that tests can compare it with the sheet's and the store's.
        // The page becomes a child of the widget the sheet passes in, which makes Qt delete it
        // together with that parent.
        return [this](const ZeltoSale& sale, QWidget* parent) -> QWidget* {
            receipted = sale;
            auto* page = new QPushButton(sale.order.folio(), parent);
            page->setObjectName(QStringLiteral("checkout-receipt"));
            QObject::connect(page, &QPushButton::clicked, page, [page] {
                // The page doesn't know which dialog it ended up in, so it asks for its window
                // when pressed. If that window isn't a dialog, the press does nothing.
                if (auto* dialog = qobject_cast<QDialog*>(page->window()))
                    dialog->accept();
            });
            return page;
        };
    }

    // A store whose current order holds one coffee ($49.00) and two breads
    // ($25.00 each): $99.00 in all.
    void open(std::optional<ZeltoLocalOperationPreferences> preferences = std::nullopt,
              ZeltoPayment::Method method = ZeltoPayment::Method::cash, bool freeLocal = false)
    {
        // The old sheet must go before the store it refers to is replaced below. Tests that call
        // open() once per case rely on this order.
        sheet.reset();
        ZeltoDemoState state = business(freeLocal);
        state.localOperationPreferences = preferences;
        const QString file = QStringLiteral("checkout-%1.sqlite3").arg(++m_opened);
        store = freeLocal ? openFree(state, file) : openDemo(state, file);
        // One coffee at 4'900 cents and two breads at 2'500 make 9'900. The amounts typed and
        // expected in the tests below are derived from this total, so a change here reaches all of
        // them.
        store->add(QStringLiteral("cafe"), 1);
        store->add(QStringLiteral("pan"), 2);
        sheet = std::make_unique<ZeltoCheckoutView>(*store, store->state().order, method);
        sheet->setReceiptFactory(receiptFactory());
        sheet->show();
    }

    // T is QWidget by default, which is enough to type into a widget or check whether it is
    // enabled. The result is null when the sheet has no such widget; several tests use that to
    // show that a part of the sheet isn't there.
    template <class T = QWidget>
    T* field(const QString& name) const
    {
        return named<T>(*sheet, name);
    }
    void choose(ZeltoPayment::Method method)
    {
        // The button's object name ends in the raw value of the method, as in
        // "checkout-method-mixed", so the raw values and the names in the sheet have to change
        // together.
        field<QPushButton>(QStringLiteral("checkout-method-") + QString::fromLatin1(rawValue(method).data()))->click();
        drain();
    }
    void registerCharge()
    {
        // click() has no effect on a disabled button. A test that expects a refusal message
        // therefore needs the button enabled, or it would find no message at all.
        field<QPushButton>(QStringLiteral("confirm-checkout"))->click();
        drain();
    }
    QString error() const
    {
        // Hidden and empty both read as "no error", so text left in a label that is no longer
        // shown doesn't count.
        auto* label = field<QLabel>(QStringLiteral("checkout-error"));
        return shown(label, *sheet) ? label->text() : QString();
    }
    QStringList methodTitles() const
    {
        QStringList titles;
        for (QPushButton* button : field(QStringLiteral("checkout-methods"))->findChildren<QPushButton*>())
            titles << button->text();
        return titles;
    }
    QString part(int number, const char* what) const
    {
        // Parts are numbered from 1, in the order they appear: part(1, "amount") gives
        // "checkout-part-1-amount".
        return QStringLiteral("checkout-part-%1-%2").arg(number).arg(QLatin1String(what));
    }
    bool saleShown() const
    {
        // Comparing ids ties the receipt to this sheet's own sale. That matters because open()
        // doesn't clear receipted, so a sale from an earlier round may still be in it.
        return receipted && sheet->sale() && receipted->id == sheet->sale()->id &&
               shown(field(QStringLiteral("checkout-receipt")), *sheet);
    }
};

TEST_F(CheckoutViewTest, FirstMethodIsTheRequestedOneWhenOfferedElseTheFirstOffered)
{
    struct Case {
        const char* name;
        ZeltoLocalOperationPreferences preferences;
        ZeltoPayment::Method requested;
        ZeltoPayment::Method expected;
        QStringList offered;
        bool notice;
    };
    // Mixed payment is offered only with at least two tenders, so with card alone a request for
    // mixed lands on card. With no tender at all the method reads as cash, but that is just a
    // resting value: no button is offered, the notice shows and the charge is disabled.
    const Case cases[] = {
        {"card offered", tendersOnly(true, true, true), ZeltoPayment::Method::card, ZeltoPayment::Method::card,
         {QStringLiteral("Efectivo"), QStringLiteral("Tarjeta"), QStringLiteral("Transferencia"),
          QStringLiteral("Pago mixto")},
         false},
        {"mixed needs two tenders", tendersOnly(false, true, false), ZeltoPayment::Method::mixed,
         ZeltoPayment::Method::card, {QStringLiteral("Tarjeta")}, false},
        {"nothing offered", tendersOnly(false, false, false), ZeltoPayment::Method::transfer,
         ZeltoPayment::Method::cash, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open(c.preferences, c.requested);
        EXPECT_EQ(sheet->method(), c.expected);
        EXPECT_EQ(methodTitles(), c.offered);
        EXPECT_EQ(shown(field(QStringLiteral("checkout-no-method")), *sheet), c.notice);
        EXPECT_EQ(field(QStringLiteral("confirm-checkout"))->isEnabled(), !c.notice);
    }
}

TEST_F(CheckoutViewTest, TheFieldToFillNextHasTheFocusWhenItsMethodIsChosen)
{
    open(tendersOnly(true, true, true, QStringLiteral("CLABE 012")));
    // Asks the sheet for its own focus widget, which works even when the window isn't the active
    // one.
    EXPECT_EQ(sheet->focusWidget(), field(QStringLiteral("cash-received")));
    struct Case {
        ZeltoPayment::Method method;
        const char* field;
    };
    // Cash comes last on purpose: the sheet started there, so returning to it shows that focus is
    // set on each choice and not just when the sheet opens.
    for (const Case& c : {Case{ZeltoPayment::Method::card, "checkout-reference"},
                          Case{ZeltoPayment::Method::transfer, "checkout-reference"},
                          Case{ZeltoPayment::Method::mixed, "checkout-part-1-amount"},
                          Case{ZeltoPayment::Method::cash, "cash-received"}}) {
        SCOPED_TRACE(c.field);
        choose(c.method);
        ASSERT_NE(field(QString::fromLatin1(c.field)), nullptr);
        EXPECT_EQ(sheet->focusWidget(), field(QString::fromLatin1(c.field)));
    }
}

TEST_F(CheckoutViewTest, CashStartsWithTheTotalAndShowsTheChangeOnlyWhenCovered)
{
    open();
    auto* received = field<QLineEdit>(QStringLiteral("cash-received"));
    // The field is filled in with the exact total, so a customer who pays the exact amount needs
    // no typing, and the change starts at zero.
    EXPECT_EQ(received->text(), QStringLiteral("99.00"));
    // QApplication::focusWidget() reports a widget only inside the active window, hence the
    // activation first.
    QApplication::setActiveWindow(sheet.get());
    EXPECT_EQ(QApplication::focusWidget(), received);
    EXPECT_EQ(field<QLabel>(QStringLiteral("checkout-change"))->text(), ZeltoMoney::formatted(0));

    // 90.00 is less than 99.00, so there is no change to show and the row's figure disappears
    // instead of going negative. The refusal must leave both the order and the typed 90 in place.
    type(received, QStringLiteral("90"));
    EXPECT_FALSE(shown(field(QStringLiteral("checkout-change")), *sheet));
    const ZeltoDemoState before = store->state();
    registerCharge();
    EXPECT_EQ(error(), QStringLiteral("El efectivo recibido no cubre el importe asignado."));
    EXPECT_EQ(store->state(), before);
    EXPECT_EQ(received->text(), QStringLiteral("90"));

    // 200.00 - 99.00 = 101.00, or 10'100 cents. The recorded part keeps the two figures apart,
    // 9'900 assigned and 20'000 received, and the change is worked out from them.
    type(received, QStringLiteral("200"));
    EXPECT_EQ(field<QLabel>(QStringLiteral("checkout-change"))->text(), ZeltoMoney::formatted(10'100));
    registerCharge();

    ASSERT_TRUE(sheet->sale().has_value());
    EXPECT_TRUE(saleShown());
    EXPECT_EQ(receipted->payment.changeCents(), 10'100);
    ASSERT_EQ(store->state().sales.size(), 1u);
    EXPECT_EQ(store->state().sales.front().payment,
              (ZeltoPayment{ZeltoPayment::Method::cash, {ZeltoPaymentPart{ZeltoTender::cash, 9'900, 20'000, {}}}}));
    EXPECT_TRUE(store->state().order.lines.empty());
}

TEST_F(CheckoutViewTest, InvalidAmountInEachFieldIsRefusedBeforeTheStoreWithItsOwnMessage)
{
    struct Case {
        const char* name;
        ZeltoPayment::Method method;
        // Fields typed in order; the last is the one at fault.
        std::vector<std::pair<QString, QString>> typed;
        QString message;
    };
    // In the case with an empty mixed amount it is the first part that is left blank. In the last
    // case 50 and 49 add up to the 99 due, so the cash received is the only thing left to refuse.
    // A comma is turned down in the amount of a part, even though cash received in a plain cash
    // payment accepts it between thousands.
    const Case cases[] = {
        {"cash received empty", ZeltoPayment::Method::cash, {{QStringLiteral("cash-received"), QString()}},
         QStringLiteral("Ingresa el efectivo recibido.")},
        {"cash received not an amount", ZeltoPayment::Method::cash,
         {{QStringLiteral("cash-received"), QStringLiteral("99.999")}},
         QStringLiteral("El efectivo recibido admite hasta dos decimales.")},
        {"mixed amount empty", ZeltoPayment::Method::mixed,
         {{QStringLiteral("checkout-part-2-amount"), QStringLiteral("49")}},
         QStringLiteral("Ingresa el importe de cada parte del pago.")},
        {"mixed amount with a comma", ZeltoPayment::Method::mixed,
         {{QStringLiteral("checkout-part-1-amount"), QStringLiteral("50,00")},
          {QStringLiteral("checkout-part-2-amount"), QStringLiteral("49")}},
         QStringLiteral("Ingresa el importe de cada parte del pago.")},
        {"mixed cash received not an amount", ZeltoPayment::Method::mixed,
         {{QStringLiteral("checkout-part-1-amount"), QStringLiteral("50")},
          {QStringLiteral("checkout-part-2-amount"), QStringLiteral("49")},
          {QStringLiteral("checkout-part-1-received"), QStringLiteral("cien")}},
         QStringLiteral("Revisa el efectivo recibido.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open(std::nullopt, c.method);
        // Taken before anything is typed, so the comparison after the charge shows that neither
        // the typing nor the refused attempt changed the store.
        const ZeltoDemoState before = store->state();
        for (const auto& [name, text] : c.typed)
            type(field(name), text);
        registerCharge();

        EXPECT_EQ(error(), c.message);
        EXPECT_EQ(store->state(), before);
        EXPECT_TRUE(sheet->isVisible());
        EXPECT_FALSE(saleShown());
        for (const auto& [name, text] : c.typed)
            EXPECT_EQ(field<QLineEdit>(name)->text(), text);
    }
}

TEST_F(CheckoutViewTest, CashReceivedReadsThousandsAndAPesoSignOrSaysWhatIsWrong)
{
    struct Case {
        const char* typed;
        // The cents received when the text is read.
        std::optional<int64_t> receivedCents;
        QString message;
    };
    const QString commas = QStringLiteral("Revisa las comas del efectivo recibido: separan los miles, como en 1,500.50.");
    const QString digits = QStringLiteral("Escribe el efectivo recibido con cifras, por ejemplo 1,500.50.");
    // The readable amounts all reach the total of 99.00, so the change row hides only for text
    // that can't be read; "$99" gives a change of zero and still shows it. "1,00" and "1000,50"
    // fail because the digits after the comma aren't a group of three, and "1.000.00" because it
    // has two points. One billion exceeds the limit of 999,999,999.99 and gets a message of its
    // own.
    const Case cases[] = {
        {"1,000", 100'000, {}},
        {"$500", 50'000, {}},
        {" $ 1,234.5 ", 123'450, {}},
        {"$99", 9'900, {}},
        {"1,000,000.00", 100'000'000, {}},
        {"$", std::nullopt, QStringLiteral("Ingresa el efectivo recibido.")},
        {"1,00", std::nullopt, commas},
        {"1000,50", std::nullopt, commas},
        {"1.000,50", std::nullopt, commas},
        {"99.999", std::nullopt, QStringLiteral("El efectivo recibido admite hasta dos decimales.")},
        {"cien", std::nullopt, digits},
        {"500$", std::nullopt, digits},
        {"-100", std::nullopt, digits},
        {"1.000.00", std::nullopt, digits},
        {"1,000,000,000", std::nullopt, QStringLiteral("El efectivo recibido no puede pasar de $999,999,999.99.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        open();
        const ZeltoDemoState before = store->state();
        auto* received = field<QLineEdit>(QStringLiteral("cash-received"));
        type(received, QString::fromUtf8(c.typed));
        EXPECT_EQ(shown(field(QStringLiteral("checkout-change-row")), *sheet), c.receivedCents.has_value());
        // The change is what was received less the total: " $ 1,234.5 " reads as 123'450 cents,
        // and 123'450 - 9'900 leaves 113'550.
        if (c.receivedCents) {
            EXPECT_EQ(field<QLabel>(QStringLiteral("checkout-change"))->text(),
                      ZeltoMoney::formatted(*c.receivedCents - 9'900));
        }
        // Unreadable text is sent as well, because its message appears only on an attempt to
        // charge; while typing, the sole sign is the missing change row.
        registerCharge();
        if (!c.receivedCents) {
            EXPECT_EQ(error(), c.message);
            EXPECT_EQ(store->state(), before);
            EXPECT_EQ(received->text(), QString::fromUtf8(c.typed));
            continue;
        }
        EXPECT_EQ(error(), QString());
        ASSERT_TRUE(sheet->sale().has_value());
        EXPECT_EQ(sheet->sale()->payment.parts.front().receivedCents, *c.receivedCents);
    }
}

TEST_F(CheckoutViewTest, TheSheetGrowsWithTheMethodAndItsPartsAndShrinksBack)
{
    open();
    drain();
    // Drained beforehand, so this is the settled height. It is compared for equality at the end,
    // where a height taken too early would give a false difference.
    const int cash = sheet->height();
    choose(ZeltoPayment::Method::mixed);
    const int mixed = sheet->height();
    EXPECT_GT(mixed, cash);

    // Four parts need more than the area's ideal height.
    for (int added = 0; added < 2; ++added) {
        field<QPushButton>(QStringLiteral("checkout-add-part"))->click();
        drain();
    }
    EXPECT_GT(sheet->height(), mixed);
    // Removes the last part first. Parts are numbered by position, so after taking away number 4,
    // number 3 is still the one that was added.
    for (const int number : {4, 3}) {
        field<QPushButton>(part(number, "remove"))->click();
        drain();
    }
    EXPECT_EQ(sheet->height(), mixed);

    choose(ZeltoPayment::Method::card);
    EXPECT_LT(sheet->height(), mixed);
    // Equal height alone wouldn't prove that everything fits, so the checks below also require the
    // confirm button and the change row to lie wholly in view.
    choose(ZeltoPayment::Method::cash);
    EXPECT_EQ(sheet->height(), cash);
    EXPECT_TRUE(wholeInView(field(QStringLiteral("confirm-checkout")), *sheet));
    EXPECT_TRUE(wholeInView(field(QStringLiteral("checkout-change-row")), *sheet));
}

TEST_F(CheckoutViewTest, StoreRefusalKeepsTheSheetAndEveryTypedValue)
{
    open(std::nullopt, ZeltoPayment::Method::mixed);
    const ZeltoDemoState before = store->state();
    // 60 received covers the 50 assigned to cash, so the only thing wrong is the sum: 50 + 40 = 90
    // against a total of 99. The running sum already shows 90.00 before the attempt, and the sheet
    // still lets the charge go ahead to be refused.
    type(field(part(1, "amount")), QStringLiteral("50"));
    type(field(part(1, "received")), QStringLiteral("60"));
    type(field(part(2, "amount")), QStringLiteral("40"));
    EXPECT_EQ(field<QLabel>(QStringLiteral("checkout-assigned"))->text(),
              QStringLiteral("Asignado ") + ZeltoMoney::formatted(9'000));
    registerCharge();

    EXPECT_EQ(error(), QStringLiteral("Los importes deben sumar exactamente el total de la orden."));
    EXPECT_EQ(store->state(), before);
    EXPECT_EQ(field<QLineEdit>(part(1, "amount"))->text(), QStringLiteral("50"));
    EXPECT_EQ(field<QLineEdit>(part(1, "received"))->text(), QStringLiteral("60"));
    EXPECT_EQ(field<QLineEdit>(part(2, "amount"))->text(), QStringLiteral("40"));

    // The error stays until the next attempt replaces it; a method change clears it.
    choose(ZeltoPayment::Method::card);
    EXPECT_EQ(error(), QString());
    // The amounts of the mixed parts survive a visit to another method, so a cashier who looks at
    // card and returns doesn't have to type them again.
    choose(ZeltoPayment::Method::mixed);
    EXPECT_EQ(field<QLineEdit>(part(2, "amount"))->text(), QStringLiteral("40"));
}

TEST_F(CheckoutViewTest, AClockBefore1970IsNamedAndTheSheetKeepsTheCharge)
{
    open(std::nullopt, ZeltoPayment::Method::cash, true);
    const ZeltoDemoState before = store->state();
    // Six hours before the start of 1970 in UTC. The clock is moved after open(), so the store and
    // its order were made at a valid time and only the charge meets the wrong one.
    clock.setNow(QDateTime(QDate(1969, 12, 31), QTime(18, 0), QTimeZone::utc()));
    registerCharge();
    EXPECT_EQ(error(), QStringLiteral("La fecha de esta computadora es incorrecta. Corrige la fecha y la hora del "
                                      "sistema antes de cobrar."));
    EXPECT_EQ(store->state(), before);
    EXPECT_FALSE(receipted);

    // With the clock set right, the same sheet records the charge.
    clock.setNow(QDateTime(QDate(2026, 12, 16), QTime(18, 0), QTimeZone::utc()));
    registerCharge();
    ASSERT_TRUE(receipted);
    EXPECT_EQ(store->state().sales.size(), 1u);
}

TEST_F(CheckoutViewTest, TransferNeedsAReferenceOfThreeCharactersAndShowsInstructions)
{
    open(tendersOnly(true, true, true, QStringLiteral("CLABE 012 180 001234567890")), ZeltoPayment::Method::transfer);
    EXPECT_EQ(field<QLabel>(QStringLiteral("checkout-transfer-instructions-text"))->text(),
              QStringLiteral("CLABE 012 180 001234567890"));
    auto* reference = field<QLineEdit>(QStringLiteral("checkout-reference"));
    EXPECT_EQ(reference->placeholderText(), QStringLiteral("Referencia de transferencia"));
    // Four characters as typed, but only two once the blanks are stripped, so it falls short of
    // three. "abc" below is the shortest reference that passes.
    type(reference, QStringLiteral(" ab "));
    registerCharge();
    EXPECT_EQ(error(), QStringLiteral("Indica una referencia de transferencia de 3 a 64 caracteres."));
    EXPECT_TRUE(store->state().sales.empty());

    type(reference, QStringLiteral("abc"));
    registerCharge();
    ASSERT_EQ(store->state().sales.size(), 1u);
    EXPECT_EQ(store->state().sales.front().payment.parts.front().reference, QStringLiteral("abc"));
}

// In the demonstration no terminal has approved anything, so the tick isn't offered at all and the
// reference may stay empty. The free local business in the next test does ask for the tick.
TEST_F(CheckoutViewTest, CardInTheDemonstrationNeedsNoConfirmationNorReference)
{
    open(std::nullopt, ZeltoPayment::Method::card);
    EXPECT_EQ(field(QStringLiteral("confirm-external-payment")), nullptr);
    EXPECT_EQ(field<QLineEdit>(QStringLiteral("checkout-reference"))->placeholderText(),
              QStringLiteral("Referencia de tarjeta (opcional)"));
    EXPECT_EQ(field<QLabel>(QStringLiteral("checkout-origin"))->text(), QStringLiteral("Venta de demostración"));
    registerCharge();
    EXPECT_TRUE(saleShown());
}

TEST_F(CheckoutViewTest, FreeLocalCardWaitsForTheConfirmationWhichAMethodChangeUnticks)
{
    open(std::nullopt, ZeltoPayment::Method::card, true);
    EXPECT_TRUE(methodTitles().contains(QStringLiteral("Tarjeta manual")));
    EXPECT_EQ(field<QLabel>(QStringLiteral("checkout-origin"))->text(), QStringLiteral("Papelería Robles"));
    auto* confirm = field<QCheckBox>(QStringLiteral("confirm-external-payment"));
    ASSERT_NE(confirm, nullptr);
    EXPECT_EQ(confirm->text(), QStringLiteral("Confirmo que la terminal aprobó el cobro."));
    EXPECT_FALSE(field(QStringLiteral("confirm-checkout"))->isEnabled());
    type(field(QStringLiteral("checkout-reference")), QStringLiteral("AUT-55"));
    // The reference was typed before this, and the charge was still waiting: the tick alone
    // enables the button.
    confirm->click();
    EXPECT_TRUE(field(QStringLiteral("confirm-checkout"))->isEnabled());

    choose(ZeltoPayment::Method::cash);
    EXPECT_EQ(field(QStringLiteral("confirm-external-payment")), nullptr);
    EXPECT_TRUE(field(QStringLiteral("confirm-checkout"))->isEnabled());
    // A confirmation belongs to one approval by the terminal, so a method change drops both the
    // tick and the reference. Keeping them would let an earlier approval vouch for a later card
    // payment. The button is disabled again as a result.
    choose(ZeltoPayment::Method::card);
    EXPECT_FALSE(field<QCheckBox>(QStringLiteral("confirm-external-payment"))->isChecked());
    EXPECT_EQ(field<QLineEdit>(QStringLiteral("checkout-reference"))->text(), QString());
    EXPECT_FALSE(field(QStringLiteral("confirm-checkout"))->isEnabled());

    // Return does nothing while the tick is missing.
    QTest::keyClick(field(QStringLiteral("checkout-reference")), Qt::Key_Return);
    EXPECT_TRUE(store->state().sales.empty());
}

TEST_F(CheckoutViewTest, MixedPartsStartFromTheFirstTwoTendersAndGrowUpToTwelve)
{
    open(tendersOnly(true, true, true, QStringLiteral("Banco Azteca")), ZeltoPayment::Method::mixed);
    EXPECT_EQ(field<QComboBox>(part(1, "tender"))->currentText(), QStringLiteral("Efectivo"));
    EXPECT_EQ(field<QComboBox>(part(2, "tender"))->currentText(), QStringLiteral("Tarjeta"));
    // A mixed payment needs at least two parts, so neither of the first two can be removed until a
    // third exists.
    EXPECT_FALSE(field(part(1, "remove"))->isEnabled());
    EXPECT_FALSE(field(part(2, "remove"))->isEnabled());
    EXPECT_EQ(field(QStringLiteral("checkout-transfer-instructions")), nullptr);

    field<QPushButton>(QStringLiteral("checkout-add-part"))->click();
    drain();
    // The new part takes the tender that isn't in use yet, here the transfer. With it come a
    // reference field and the transfer instructions, which were missing while the parts were only
    // cash and card.
    EXPECT_EQ(field<QComboBox>(part(3, "tender"))->currentText(), QStringLiteral("Transferencia"));
    EXPECT_NE(field(part(3, "reference")), nullptr);
    EXPECT_NE(field(QStringLiteral("checkout-transfer-instructions")), nullptr);
    EXPECT_TRUE(field(part(1, "remove"))->isEnabled());

    // Adds parts until the button disables itself. Row 12 exists afterwards and row 13 doesn't, so
    // the limit is checked by the sheet's own behavior and not by a count of presses.
    while (field<QPushButton>(QStringLiteral("checkout-add-part"))->isEnabled()) {
        field<QPushButton>(QStringLiteral("checkout-add-part"))->click();
        drain();
    }
    EXPECT_NE(field(part(12, "row")), nullptr);
    EXPECT_EQ(field(part(13, "row")), nullptr);

    // A part whose amount does not read counts as nothing in the sum.
    type(field(part(1, "amount")), QStringLiteral("10"));
    type(field(part(2, "amount")), QStringLiteral("diez"));
    EXPECT_EQ(field<QLabel>(QStringLiteral("checkout-assigned"))->text(),
              QStringLiteral("Asignado ") + ZeltoMoney::formatted(1'000));

    // Taking out part 2 renumbers those behind it: eleven remain, so the name for row 12 is free
    // again. Part 1 keeps its 10, and the sum stays at 10.00 because the unreadable "diez" had
    // added nothing.
    field<QPushButton>(part(2, "remove"))->click();
    drain();
    EXPECT_EQ(field(part(12, "row")), nullptr);
    EXPECT_EQ(field<QLineEdit>(part(1, "amount"))->text(), QStringLiteral("10"));
    EXPECT_EQ(field<QLabel>(QStringLiteral("checkout-assigned"))->text(),
              QStringLiteral("Asignado ") + ZeltoMoney::formatted(1'000));
}

TEST_F(CheckoutViewTest, SwitchingATenderOffWhileOpenRebuildsPartsAndMovesTheMethod)
{
    open(std::nullopt, ZeltoPayment::Method::mixed);
    type(field(part(1, "amount")), QStringLiteral("50"));
    // Saved through the store while the sheet is open, so the change reaches it by the store's
    // signal. The second part was card, which is now gone; the parts are rebuilt as cash and
    // transfer, and the 50 typed before is dropped with them.
    store->saveLocalSettings(tendersOnly(true, false, true));
    drain();
    EXPECT_EQ(sheet->method(), ZeltoPayment::Method::mixed);
    EXPECT_EQ(field<QComboBox>(part(1, "tender"))->currentText(), QStringLiteral("Efectivo"));
    EXPECT_EQ(field<QComboBox>(part(2, "tender"))->currentText(), QStringLiteral("Transferencia"));
    EXPECT_EQ(field<QLineEdit>(part(1, "amount"))->text(), QString());

    // One tender is left, too few for a mixed payment, so the method moves to the only one still
    // offered.
    store->saveLocalSettings(tendersOnly(false, false, true));
    drain();
    EXPECT_EQ(sheet->method(), ZeltoPayment::Method::transfer);
    EXPECT_EQ(methodTitles(), QStringList{QStringLiteral("Transferencia")});
}

// The road of one sale as a cashier drives it, with the catalog, the order
// panel and the sheets wired to one store the way the register window wires
// them.
class SellingFlowTest : public LocalTest::Fixture {};

TEST_F(SellingFlowTest, ScanAddChangeQuantityAndChargeInMixedTenderWithChange)
{
    ZeltoDemoState state = business();
    // Only the first product gets a barcode. It is the coffee, as the total below confirms, and
    // the reader finds it by this code.
    state.catalog[0].barcode = QStringLiteral("7501000000011");
    auto store = openDemo(state);
    ZeltoMemorySettingsStore settings;
    std::optional<QString> alert;
    // Plays the part of the window's alert: an operation the store refuses ends here as text. The
    // tile and the order panel share it, and the flow must finish without it having been set.
    auto perform = [&alert](const std::function<void()>& operation) {
        try {
            operation();
        } catch (const ZeltoError& error) {
            alert = error.description();
        }
    };
    // The panel only reports that a line was pressed or a charge was asked for. The test keeps the
    // request here and opens the matching sheet itself, which is the window's task in the real
    // program.
    std::optional<ZeltoOrderLine> lineToEdit;
    std::optional<ZeltoPayment::Method> checkoutMethod;

    ZeltoCatalogView catalog(
        store->state().catalog, store->state().order.lines,
        [&](const QString& productID) { perform([&] { store->add(productID, 1); }); },
        [&](const QString& productID, int64_t quantity) { store->add(productID, quantity); },
        [](const QString&) { return false; }, {}, {}, store->allowsOutOfStockInCurrentOrder(), settings, false);
    QObject::connect(store.get(), &ZeltoDemoRegister::stateChanged, &catalog, [&] {
        catalog.setInputs(store->state().catalog, store->state().order.lines, store->allowsOutOfStockInCurrentOrder());
    });
    ZeltoOrderInspector panel(
        *store, {}, [&](const ZeltoOrderLine& line) { lineToEdit = line; }, {}, {}, {}, {}, {}, {},
        [&](ZeltoPayment::Method method) { checkoutMethod = method; }, {}, perform);
    catalog.resize(800, 700);
    panel.resize(420, 800);
    catalog.show();
    panel.show();

    // Scan the coffee with a reader, then add bread from its tile.
    auto* code = named<QLineEdit>(catalog, QStringLiteral("zelto-local-scan"));
    QTest::keyClicks(code, QStringLiteral("7501000000011"));
    QTest::keyClick(code, Qt::Key_Return);
    QPushButton* bread = nullptr;
    for (QPushButton* add : catalog.findChildren<QPushButton*>(QStringLiteral("zelto-catalog-add-product")))
        if (add->accessibleName() == QStringLiteral("Agregar Pan dulce"))
            bread = add;
    ASSERT_NE(bread, nullptr);
    bread->click();
    drain();
    EXPECT_EQ(named<QLabel>(panel, QStringLiteral("order-units"))->text(), QStringLiteral("2 artículos"));

    // Change the bread's quantity through the line sheet.
    for (QPushButton* edit : panel.findChildren<QPushButton*>(QStringLiteral("order-line-edit")))
        if (edit->accessibleName() == QStringLiteral("Pan dulce"))
            edit->click();
    ASSERT_TRUE(lineToEdit.has_value());
    // The line sheet's callback reads this local copy, so it keeps naming the same line whatever
    // the panel reports into lineToEdit later.
    const ZeltoOrderLine line = *lineToEdit;
    ZeltoProductSheet lineSheet(line, [&](const QString&, int64_t quantity, int64_t priceCents) {
        // An unchanged price is passed on as nullopt, so that saving a new quantity doesn't also
        // record a price of its own for the line.
        store->editLine(line.id(), quantity,
                        priceCents == line.product.priceCents ? std::nullopt : std::optional(priceCents));
    });
    lineSheet.show();
    auto* quantity = named<QSpinBox>(lineSheet, QStringLiteral("product-sheet-quantity"));
    // Two steps up from 1 make 3 breads, so with the coffee the panel must count 4 units.
    QTest::keyClick(quantity, Qt::Key_Up);
    QTest::keyClick(quantity, Qt::Key_Up);
    named<QPushButton>(lineSheet, QStringLiteral("product-sheet-save"))->click();
    drain();
    EXPECT_FALSE(lineSheet.isVisible());
    EXPECT_EQ(named<QLabel>(panel, QStringLiteral("order-units"))->text(), QStringLiteral("4 artículos"));
    const int64_t total = ZeltoTotals(store->state().order).totalCents();
    // 4'900 + 3 * 2'500 = 12'400 cents. The figure is spelled out from the prices, so the later
    // checks against total don't rest on ZeltoTotals alone.
    ASSERT_EQ(total, 4'900 + 3 * 2'500);
    EXPECT_EQ(named<QPushButton>(panel, QStringLiteral("open-checkout"))->text(),
              QStringLiteral("Cobrar ") + ZeltoMoney::formatted(total));

    // Charge: $100.00 in cash (with $150.00 handed over) and the rest by card.
    named<QPushButton>(panel, QStringLiteral("open-checkout"))->click();
    ASSERT_EQ(checkoutMethod, ZeltoPayment::Method::cash);
    ZeltoCheckoutView checkout(*store, store->state().order, *checkoutMethod);
    std::optional<ZeltoSale> receipted;
    checkout.setReceiptFactory([&](const ZeltoSale& recorded, QWidget* parent) -> QWidget* {
        receipted = recorded;
        auto* page = new QPushButton(recorded.order.folio(), parent);
        page->setObjectName(QStringLiteral("checkout-receipt"));
        QObject::connect(page, &QPushButton::clicked, &checkout, &QDialog::accept);
        return page;
    });
    checkout.show();
    named<QPushButton>(checkout, QStringLiteral("checkout-method-mixed"))->click();
    drain();
    type(named(checkout, QStringLiteral("checkout-part-1-amount")), QStringLiteral("100"));
    type(named(checkout, QStringLiteral("checkout-part-1-received")), QStringLiteral("150"));
    // 12'400 - 10'000 leaves 24.00 for the card. The two parts have to add up to the total
    // exactly, or the store refuses the charge.
    type(named(checkout, QStringLiteral("checkout-part-2-amount")), ZeltoMoney::input(total - 10'000));
    named<QPushButton>(checkout, QStringLiteral("confirm-checkout"))->click();
    drain();

    EXPECT_FALSE(alert.has_value());
    ASSERT_EQ(store->state().sales.size(), 1u);
    const ZeltoSale& sale = store->state().sales.front();
    // Cash records 100.00 assigned and 150.00 received, which is where the change of 50.00 comes
    // from. A card has no change, so its received amount equals the assigned one.
    EXPECT_EQ(sale.payment, (ZeltoPayment{ZeltoPayment::Method::mixed,
                                          {ZeltoPaymentPart{ZeltoTender::cash, 10'000, 15'000, {}},
                                           ZeltoPaymentPart{ZeltoTender::card, total - 10'000, total - 10'000, {}}}}));
    ASSERT_TRUE(receipted.has_value());
    EXPECT_EQ(receipted->id, sale.id);
    EXPECT_EQ(receipted->payment.changeCents(), 5'000);
    EXPECT_EQ(receipted->totals.totalCents(), total);
    // Once the receipt is in the sheet the confirm button no longer exists, so the same sheet
    // can't charge a second time.
    EXPECT_EQ(named(checkout, QStringLiteral("confirm-checkout")), nullptr);

    // The next order is on screen.
    EXPECT_TRUE(shown(named(panel, QStringLiteral("order-empty-state")), panel));
    EXPECT_EQ(named<QLabel>(panel, QStringLiteral("order-folio"))->text(), store->state().order.folio());
    named<QPushButton>(checkout, QStringLiteral("checkout-receipt"))->click();
    EXPECT_FALSE(checkout.isVisible());
}

TEST_F(CheckoutViewTest, WhatBecameOfAChargeWhoseStoringFailedMovesNoButton)
{
    struct Case {
        const char* name;
        int error;
        // How many of the log's next syncs fail.
        int count;
        QString said;
    };
    // One failed sync ends in a definite answer: the sale wasn't stored, and pressing again is a
    // new attempt. With three failures the sheet can't tell, so it must say that, and also promise
    // that another press won't charge twice.
    const Case cases[] = {
        {"not stored", EIO, 1,
         QStringLiteral("La venta #00001 no quedó registrada: el disco no pudo leer o escribir los datos. No se "
                        "registró ningún cobro; revisa el disco y vuelve a pulsar Registrar cobro.")},
        {"not known yet", ENOSPC, 3,
         QStringLiteral("Aún no se sabe si la venta #00001 quedó registrada: el disco no tiene espacio libre. Libera "
                        "espacio en el disco y vuelve a pulsar Registrar cobro; si ya quedó, Zelto mostrará su "
                        "comprobante sin cobrarla otra vez.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QString::fromUtf8(c.name) + QStringLiteral(".sqlite3");
        ZeltoDemoState state = business(true);
        std::unique_ptr<ZeltoDemoRegister> setup = openFree(state, name);
        setup->add(QStringLiteral("cafe"), 1);
        // The path is read while the register still exists. The register is then released before
        // the child starts, so two processes don't work on the same database at once.
        const QString file = setup->repository().url();
        setup.reset();
        ZeltoDeferredRelease::settle();

        QStringList calls;
        QByteArray output;
        ASSERT_EQ(FileCalls::run(QStringLiteral("chargeInTheSheetOnAFailingDisk"),
                                 {file, QString::number(c.error), QString::number(c.count)}, folder.path(), calls,
                                 &output),
                  0);
        // Each line ends in a newline, so the split yields the four lines and one empty piece
        // after them. That is why the check asks for at least four.
        const QStringList said = QString::fromUtf8(output).split(u'\n');
        ASSERT_GE(said.size(), 4) << output.toStdString();
        EXPECT_EQ(said[0], c.said);
        // Sheet size and button positions must be the same with the long message as without it, so
        // that a cashier who presses again hits the same button.
        EXPECT_EQ(said[2], said[1]);
        EXPECT_EQ(said[3], QString());
    }
}

TEST_F(CheckoutViewTest, WithoutAReceiptTheSheetClosesOnceTheSaleIsRecorded)
{
    open();
    // An empty factory stands for a window that shows no receipt. There is nothing left to read,
    // so the sheet closes by itself with Accepted, the same result the receipt's button gives in
    // the other tests.
    sheet->setReceiptFactory({});
    registerCharge();
    ASSERT_EQ(store->state().sales.size(), 1u);
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_EQ(sheet->result(), QDialog::Accepted);
}

}  // namespace
