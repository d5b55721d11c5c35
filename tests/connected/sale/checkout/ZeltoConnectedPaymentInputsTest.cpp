/*
 * Drives the payment widget as a cashier would and reads back its state and visible text. Data
 * runs in a loop: a test hands a State to Shown, a click or a typed edit makes the widget emit the
 * next State, and Shown passes it back through setState so the controls follow. The amount
 * helpers, such as the quick amounts and the cash difference, are static and are also called
 * directly with cents. Controls are found by object name, so renaming one breaks these tests. The
 * widgets need a running QApplication.
 */
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>

#include <gtest/gtest.h>

#include "connected/sale/checkout/ZeltoConnectedPaymentInputs.h"
#include "domain/ZeltoMoney.h"

namespace {

using Inputs = ZeltoConnectedPaymentInputs;
using Tender = ZeltoConnectedCheckoutTender;
using Method = ZeltoConnectedCheckoutMethod;

// manualCardEnabled and the terminals are left alone, so card being enabled does not yet give it a
// route.
ZeltoConnectedCheckoutOptions optionsPaymentInputs(bool cash, bool card, bool transfer = true, bool credit = false)
{
    ZeltoConnectedCheckoutOptions made;
    made.cashEnabled = cash;
    made.cardEnabled = card;
    made.transferEnabled = transfer;
    made.creditEnabled = credit;
    made.codEnabled = true;
    return made;
}

// The key must begin with a prefix of five characters such as "clip:", since mid(5) cuts it off to
// get the reference: "clip:A1" gives "A1".
ZeltoConnectedTerminal terminalPaymentInputs(const QString& key, const QString& label, bool personal)
{
    ZeltoConnectedTerminal made;
    made.key = key;
    made.provider = ZeltoConnectedTerminalProvider::clip;
    made.reference = key.mid(5);
    made.label = label;
    made.enabled = made.configured = true;
    // Shows up in the card picker as "Personal" or, for a branch terminal, "Compartida".
    made.assignment = personal ? ZeltoConnectedTerminal::Assignment::personal : ZeltoConnectedTerminal::Assignment::branch;
    return made;
}

// The inputs shown for `state`; edits come back through `edited`, as the
// checkout would feed them back.
struct Shown {
    // The formatter given here produces plain text such as "76.50", which is what the label checks
    // compare against.
    explicit Shown(const Inputs::State& state) : inputs([](int64_t cents) { return ZeltoMoney::input(cents); })
    {
        // Connected within one thread, so the call is direct: when click() returns, the new state
        // has already been applied. The lambda keeps `this`, so a Shown has to stay where it was
        // built.
        QObject::connect(&inputs, &Inputs::edited, &inputs, [this](const Inputs::State& next) { inputs.setState(next); });
        inputs.setState(state);
        // Without this no child counts as visible, and hasButton() and shows() would answer false
        // for everything.
        inputs.show();
    }
    template <typename T>
    T* find(const QString& name) const
    {
        // Does not look at visibility, so a null result means that the control does not exist, not
        // that it is hidden.
        return inputs.findChild<T*>(name);
    }
    bool hasButton(const QString& text) const
    {
        // Tool buttons are not QPushButtons and are not searched, which is why the reload and
        // remove buttons are found by name.
        for (const auto* button : inputs.findChildren<QPushButton*>())
            if (button->text() == text && button->isVisible())
                return true;
        return false;
    }
    bool shows(const QString& text) const
    {
        for (const auto* label : inputs.findChildren<QLabel*>())
            if (label->text() == text && label->isVisible())
                return true;
        return false;
    }
    Inputs inputs;
};

}  // namespace

TEST(ZeltoConnectedPaymentInputs, CashQuickAmountsAndChange)
{
    struct Quick {
        int64_t total;
        std::vector<int64_t> amounts;
    };
    // Only amounts strictly above the total are offered: 50,000 drops out when the total is
    // 50,000, and 200,000 leaves none.
    for (const Quick& c : {Quick{49'999, {50'000, 100'000, 200'000}}, Quick{50'000, {100'000, 200'000}},
                           Quick{150'000, {200'000}}, Quick{200'000, {}}}) {
        SCOPED_TRACE(c.total);
        EXPECT_EQ(Inputs::quickAmounts(c.total), c.amounts);
    }
    struct Change {
        const char* received;
        QString title;
        std::optional<int64_t> amount;
        bool shortfall;
    };
    // Blank or unreadable text gives no amount and no shortfall, so nothing is reported missing
    // before a number is typed. For "99.50" the result is 10,000 - 9,950 = 50: it stays positive,
    // and the title and flag tell which way it goes.
    for (const Change& c : {Change{"", "Cambio", std::nullopt, false}, Change{"cien", "Cambio", std::nullopt, false},
                            Change{"99.50", "Faltante", 50, true}, Change{"100", "Cambio", 0, false},
                            Change{"500", "Cambio", 40'000, false}}) {
        SCOPED_TRACE(c.received);
        const Inputs::Difference difference = Inputs::cashDifference(c.received, 10'000);
        EXPECT_EQ(difference.title, c.title);
        EXPECT_EQ(difference.amount, c.amount);
        EXPECT_EQ(difference.shortfall, c.shortfall);
    }

    Inputs::State state;
    state.total = 42'350;
    state.options = optionsPaymentInputs(true, true);
    Shown shown(state);
    // The button's name carries its amount in cents. Paying 50,000 for 42,350 leaves 7,650 in
    // change.
    shown.find<QPushButton>("zelto-connected-sale-cash-quick-50000")->click();
    EXPECT_EQ(shown.inputs.state().form.received, "500.00");
    EXPECT_EQ(shown.find<QLabel>("zelto-connected-sale-cash-change-value")->text(), "76.50");
    shown.find<QPushButton>("zelto-connected-sale-cash-exact")->click();
    EXPECT_EQ(shown.inputs.state().form.received, "423.50");
}

TEST(ZeltoConnectedPaymentInputs, MixedSplitAndWhatIsLeft)
{
    Inputs::State state;
    // An odd total, to see where the spare cent goes: 50 to cash and 51 to card. The split also
    // drops the transfer and credit shares that were there.
    state.total = 101;
    state.options = optionsPaymentInputs(true, true);
    state.form.method = Method::mixed;
    state.form.allocations = {{Tender::transfer, "1"}, {Tender::credit, "5"}};
    const ZeltoConnectedCheckoutForm split = Inputs::halves(state.form, state.total);
    EXPECT_EQ(split.allocations, (std::map<Tender, QString>{{Tender::cash, "0.50"}, {Tender::card, "0.51"}}));

    // Credit without a customer does not count, even with text in it.
    EXPECT_EQ(Inputs::assigned(state), 100);
    state.total = 10'000;
    state.form.allocations = {{Tender::cash, "60"}, {Tender::card, "50"}};
    // Cash becomes what the other shares leave, 10,000 - 5,000, and replaces the 60 typed before
    // instead of adding to it.
    EXPECT_EQ(Inputs::completedInCash(state).allocations.at(Tender::cash), "50.00");
    state.form.allocations = {{Tender::cash, "10"}, {Tender::card, "150"}};
    // Card alone already exceeds the total by 5,000, and the cash share stops at zero instead of
    // going negative.
    EXPECT_EQ(Inputs::completedInCash(state).allocations.at(Tender::cash), "0.00");

    Shown shown(state);
    // 1,000 plus 15,000 is 6,000 over the total. After the half split nothing is left, and the
    // title returns to "Falta asignar" with 0.00.
    EXPECT_TRUE(shown.shows("Excedente"));
    EXPECT_EQ(shown.find<QLineEdit>("zelto-connected-sale-mixed-credit"), nullptr);
    shown.find<QPushButton>("zelto-connected-sale-mixed-half")->click();
    EXPECT_TRUE(shown.shows("Falta asignar"));
    EXPECT_EQ(shown.find<QLabel>("zelto-connected-sale-mixed-left")->text(), "0.00");
    // A cash share asks for the cash received.
    EXPECT_NE(shown.find<QLineEdit>("zelto-connected-sale-cash-received"), nullptr);

    // One cent cannot be shared: half of it rounds down to 0 for cash, leaving a single tender, so
    // the button is disabled.
    state.total = 1;
    state.form.allocations.clear();
    Shown tiny(state);
    EXPECT_FALSE(tiny.find<QPushButton>("zelto-connected-sale-mixed-half")->isEnabled());

    // Both shortcuts write a cash share, so they disappear when cash is not accepted.
    state.options = optionsPaymentInputs(false, true);
    Shown cardOnly(state);
    EXPECT_FALSE(cardOnly.hasButton("Mitad efectivo / tarjeta"));
    EXPECT_FALSE(cardOnly.hasButton("Completar en efectivo"));
}

TEST(ZeltoConnectedPaymentInputs, DepositAndAvailableCredit)
{
    Inputs::State state;
    state.total = 10'000;
    state.options = optionsPaymentInputs(true, true, true, true);
    state.form.method = Method::credit;
    // The balance is 20,000 past the limit; the label shows 0.00 instead of a negative amount.
    state.customer = ZeltoConnectedCheckoutCustomer{"cus-1", "Ana", true, 100'000, 120'000};
    Shown shown(state);
    EXPECT_EQ(shown.find<QLabel>("zelto-connected-sale-credit-available")->text(), "0.00");
    EXPECT_EQ(shown.find<QComboBox>("zelto-connected-sale-deposit-method"), nullptr);

    auto* deposit = shown.find<QLineEdit>("zelto-connected-sale-deposit");
    deposit->setFocus();
    deposit->setText("0.0");
    // setText() does not emit textEdited, so the test emits it to stand for typing. "0.0" is still
    // zero and brings up no method picker.
    Q_EMIT deposit->textEdited("0.0");
    EXPECT_EQ(shown.find<QComboBox>("zelto-connected-sale-deposit-method"), nullptr);
    // Looked up again because the edit went through setState, and the test should not rely on the
    // old field surviving that.
    deposit = shown.find<QLineEdit>("zelto-connected-sale-deposit");
    Q_EMIT deposit->textEdited("0.01");
    auto* method = shown.find<QComboBox>("zelto-connected-sale-deposit-method");
    ASSERT_NE(method, nullptr);
    // Four tenders are enabled and three are offered: credit is not a way to pay the advance of a
    // credit sale.
    EXPECT_EQ(method->count(), 3);
    EXPECT_NE(shown.find<QLineEdit>("zelto-connected-sale-cash-received"), nullptr);
}

TEST(ZeltoConnectedPaymentInputs, CardRoutesAndTheProof)
{
    Inputs::State state;
    state.total = 10'000;
    state.form.method = Method::card;
    state.options = optionsPaymentInputs(true, true);
    Shown none(state);
    EXPECT_TRUE(none.shows("Tu operador no tiene una terminal ni registro manual habilitados."));

    state.options.manualCardEnabled = true;
    state.options.availableTerminals = {terminalPaymentInputs("clip:A1", "Caja 1", false), terminalPaymentInputs("clip:B2", "Mía", true)};
    state.canReloadOptions = true;
    Shown card(state);
    auto* picker = card.find<QComboBox>("zelto-connected-sale-card-route");
    // The manual entry comes first, followed by the two terminals in the order of the options.
    ASSERT_EQ(picker->count(), 3);
    EXPECT_EQ(picker->itemText(0), "Registro manual de tarjeta externa");
    EXPECT_EQ(picker->itemText(1), QString::fromUtf8("Clip · Caja 1 · Compartida"));
    EXPECT_EQ(picker->itemText(2), QString::fromUtf8("Clip · Mía · Personal"));
    // Emitted by hand because changing the index from code does not emit activated, which is
    // reserved for a choice by the user.
    Q_EMIT picker->activated(2);
    EXPECT_EQ(card.inputs.state().cardRoute, ZeltoConnectedCardRoute::terminal("clip:B2"));
    EXPECT_TRUE(card.shows(QString::fromUtf8("Zelto enviará el importe de tarjeta a Mía.")));
    // The spy has to exist before the click to count it. The widget only asks for a reload;
    // fetching is up to its owner.
    QSignalSpy reload(&card.inputs, &Inputs::reloadOptionsRequested);
    card.find<QToolButton>("zelto-connected-sale-card-reload")->click();
    EXPECT_EQ(reload.count(), 1);

    state.form.method = Method::transfer;
    state.canUploadAttachment = true;
    state.form.attachmentID = 42;
    state.attachmentName = "recibo.pdf";
    // The ID, the name and the failure are all set so that removing the proof must clear the three
    // together; otherwise an old name or error would remain beside no file.
    state.attachmentFailure = "No se pudo subir.";
    Shown transfer(state);
    transfer.find<QToolButton>("zelto-connected-sale-remove-proof")->click();
    EXPECT_EQ(transfer.inputs.state().form.attachmentID, std::nullopt);
    EXPECT_EQ(transfer.inputs.state().attachmentName, "");
    EXPECT_EQ(transfer.inputs.state().attachmentFailure, std::nullopt);
    EXPECT_NE(transfer.find<QPushButton>("zelto-connected-sale-attach-proof"), nullptr);
}
