/*
 * Exercises the checkout sheet of a connected sale by opening it with recording callbacks,
 * pressing its named widgets and comparing what it shows, what it holds and what it asks for. The
 * Checkout fixture builds the inputs, keeps the counters and owns the sheet. Two fake clocks drive
 * time: one is handed to the sheet for its own waits, the other holds the fixture's callbacks
 * half-way so a test can look at work in progress. A state change reaches an open sheet through
 * setInputs, usually with fresh or altered inputs. Amounts are in cents, so 15000 reads as 150.00.
 */
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "connected/sale/checkout/ZeltoConnectedSaleCheckout.h"
#include "connected/session/ZeltoConnectedError.h"
#include "domain/ZeltoError.h"
#include "domain/ZeltoMoney.h"
#include "support/FakeClock.h"

namespace {

using Sheet = ZeltoConnectedSaleCheckout;
using Method = ZeltoConnectedCheckoutMethod;
using Tender = ZeltoConnectedCheckoutTender;
using Phase = ZeltoConnectedCheckoutTerminalPhase;
using Route = ZeltoConnectedCardRoute;
using Options = ZeltoConnectedCheckoutOptions;
using namespace std::chrono_literals;

// The subtotal equals the total, and fields not set here keep their defaults. The id matters as
// much as the amount: tests change one and hold the other to tell a new quote from a new total.
ZeltoConnectedSaleQuoteDisplay quote(const QString& id, int64_t total)
{
    ZeltoConnectedSaleQuoteDisplay made;
    made.id = id;
    made.subtotalCents = total;
    made.totalCents = total;
    return made;
}

// The key is built from the reference, so terminal("A1") has the key "clip:A1". A preferred
// terminal is named by that key, not by the bare reference.
ZeltoConnectedTerminal terminal(const QString& reference)
{
    ZeltoConnectedTerminal made;
    made.key = "clip:" + reference;
    made.provider = ZeltoConnectedTerminalProvider::clip;
    made.reference = reference;
    made.label = "Caja " + reference;
    made.enabled = made.configured = true;
    return made;
}

// The flags are positional: cash, card, transfer, manual card. With no terminals given, the manual
// flag alone decides whether a card has a route.
Options options(bool cash, bool card, bool transfer, bool manual = false, std::vector<ZeltoConnectedTerminal> terminals = {},
                std::optional<QString> preferred = std::nullopt)
{
    Options made;
    made.cashEnabled = cash;
    made.cardEnabled = card;
    made.transferEnabled = transfer;
    made.manualCardEnabled = manual;
    made.availableTerminals = std::move(terminals);
    made.preferredTerminalKey = std::move(preferred);
    return made;
}

// The folio tells one charge from another for the polling, and canCheck false ends that polling
// even while the phase is still pending.
ZeltoConnectedCheckoutTerminalStatus pending(const QString& folio, bool canCheck = true)
{
    ZeltoConnectedCheckoutTerminalStatus status;
    status.phase = Phase::pending;
    status.message = "Esperando la respuesta de Clip.";
    status.orderFolio = folio;
    status.canCheck = canCheck;
    return status;
}

// The sheet with callbacks that record what they were asked.
struct Checkout {
    Checkout() = default;

    // The callbacks capture this, so the inputs must not be used after the Checkout they came from
    // is gone. Each call builds a fresh set around the same counters, so a sheet given new inputs
    // goes on adding to the old counts.
    Sheet::Inputs inputs(const ZeltoConnectedSaleState& state)
    {
        Sheet::Inputs made;
        made.state = state;
        made.canCharge = true;
        made.formatMoney = [](int64_t cents) { return ZeltoMoney::input(cents); };
        made.onLoadPaymentOptions = [this]() -> QCoro::Task<Options> {
            // Counted before the hold and before the failure, so a load that hangs or throws is
            // still seen as asked for.
            ++loads;
            if (optionsGated)
                co_await gate.sleep(1s);
            if (optionsFailure)
                throw ZeltoError::invalid(*optionsFailure);
            // Returns a copy, so a test can change loaded between two loads and the next one
            // answers with the new options.
            co_return loaded;
        };
        made.onCompletePayment = [this](const QString& quoteID, const ZeltoConnectedCheckoutInput& input) -> QCoro::Task<> {
            // Recorded before the hold: a submission still waiting on the gate already shows in
            // submitted.
            submitted.emplace_back(quoteID, input);
            if (submitGated)
                co_await gate.sleep(1s);
        };
        made.onPollTerminal = [this]() -> QCoro::Task<> {
            ++polls;
            // The co_return is what makes this lambda a coroutine; without a co_ keyword it would
            // have to return a Task itself.
            co_return;
        };
        // Held on the gate without a flag, so a check stays running until the test advances the
        // gate by a second.
        made.onCheckTerminal = [this]() -> QCoro::Task<> {
            ++checks;
            co_await gate.sleep(1s);
        };
        made.onReconcile = [this]() -> QCoro::Task<> { co_await gate.sleep(1s); };
        made.onUploadAttachment = [this](ZeltoConnectedTransferAttachment attachment) -> QCoro::Task<int64_t> {
            uploads.push_back(attachment.body);
            if (uploadGated)
                co_await gate.sleep(1s);
            // Ids follow the number of uploads: the first gets 70 + 1 = 71. A test can therefore
            // tell from the id which upload the form holds.
            co_return 70 + int64_t(uploads.size());
        };
        return made;
    }

    // Shows the sheet at once, because text and shows count only visible labels. Opening again on
    // the same Checkout replaces the earlier sheet.
    Sheet& open(Sheet::Inputs made)
    {
        sheet = std::make_unique<Sheet>(std::move(made), clock, nullptr, chooser);
        sheet->show();
        return *sheet;
    }

    // Gives null when there is no child of that name and type. The default type finds a widget of
    // whatever kind, which is enough to ask whether it exists or is visible.
    template <typename T = QWidget>
    T* find(const QString& name) const
    {
        return sheet->findChild<T*>(name);
    }
    // A missing label, a hidden one and an empty one all give the empty string, so comparing with
    // "" means that nothing is said, not that the label is gone.
    QString text(const QString& name) const
    {
        if (auto* label = find<QLabel>(name); label && label->isVisible())
            return label->text();
        return {};
    }
    // Compares the whole text of a label, not a part of it: "50.00" is found only if some visible
    // label says exactly that.
    bool shows(const QString& text) const
    {
        for (auto* label : sheet->findChildren<QLabel*>())
            if (label->isVisible() && label->text() == text)
                return true;
        return false;
    }
    // A failed ASSERT here leaves click, not the test that called it. QPushButton::click does
    // nothing on a disabled button, so a press that should be refused can be made the same way as
    // one that should work.
    void click(const QString& name) const
    {
        auto* button = find<QPushButton>(name);
        ASSERT_NE(button, nullptr) << name.toStdString();
        button->click();
    }

    // Stands in for the file dialog and answers at once with the path the test has set; nullopt
    // means no file was chosen.
    struct Chooser final : ZeltoConnectedProofChooser {
        std::optional<QString> path;
        std::optional<QString> choose(QWidget*) override { return path; }
    };

    // The sheet's own time, such as the pause between polls. Advancing it does not release a
    // callback held on the gate.
    FakeClock clock;
    // Held callbacks return once the test advances this second clock.
    FakeClock gate;
    std::shared_ptr<Chooser> chooser = std::make_shared<Chooser>();
    // The default offers each method and no terminals, so a card can go only by the manual route.
    Options loaded = options(true, true, true, true);
    std::optional<QString> optionsFailure;
    bool optionsGated = false;
    bool submitGated = false;
    bool uploadGated = false;
    int loads = 0;
    int polls = 0;
    int checks = 0;
    std::vector<std::pair<QString, ZeltoConnectedCheckoutInput>> submitted;
    std::vector<QByteArray> uploads;
    // Declared last and so destroyed first, while the clocks and the records its callbacks write
    // to still exist.
    std::unique_ptr<Sheet> sheet;
};

}  // namespace

TEST(ZeltoConnectedSaleCheckout, LoadedOptionsAdjustMethodAdvanceTenderAndCardRoute)
{
    const auto a = terminal("A1"), b = terminal("B2");
    // With no reload the sheet loads once. An empty route is itself an expectation: the sheet must
    // have no card route.
    struct Case {
        const char* name;
        std::optional<Method> initialMethod;
        Options first;
        std::optional<Options> reload;
        Method method;
        Tender advance;
        std::optional<Route> route;
    };
    // The last four rows turn on what the first load left behind. In the "still offered" row the
    // first load picks clip:B2; the second prefers clip:A1, but B2 is still in the list and stays.
    // In the row before it, B2 has gone from the list and the choice falls to clip:A1.
    const Case cases[] = {
        {"cash off: the first method offered", std::nullopt, options(false, true, true, true), std::nullopt, Method::card,
         Tender::card, Route::manual()},
        {"the sale screen's method stays though disabled", Method::transfer, options(true, false, false), std::nullopt,
         Method::transfer, Tender::cash, std::nullopt},
        {"nothing offered: method left", std::nullopt, options(false, false, false), std::nullopt, Method::cash,
         Tender::cash, std::nullopt},
        {"the preferred terminal", std::nullopt, options(true, true, false, true, {a, b}, b.key), std::nullopt,
         Method::cash, Tender::cash, Route::terminal(b.key)},
        {"no preferred: the first terminal before manual", std::nullopt, options(true, true, false, true, {a, b}),
         std::nullopt, Method::cash, Tender::cash, Route::terminal(a.key)},
        {"a remembered terminal no longer offered", std::nullopt, options(true, true, false, true, {a, b}, b.key),
         options(true, true, false, true, {a}), Method::cash, Tender::cash, Route::terminal(a.key)},
        {"a remembered terminal still offered is kept", std::nullopt, options(true, true, false, true, {a, b}, b.key),
         options(true, true, false, true, {a, b}, a.key), Method::cash, Tender::cash, Route::terminal(b.key)},
        {"manual withdrawn, no terminals: no route", std::nullopt, options(true, true, false, true),
         options(true, true, false, false), Method::cash, Tender::cash, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Checkout checkout;
        checkout.loaded = c.first;
        Sheet::Inputs inputs = checkout.inputs(ZeltoConnectedSaleState::quoted(quote("q-1", 10000)));
        inputs.initialMethod = c.initialMethod;
        Sheet& sheet = checkout.open(inputs);
        // The reload runs on the same sheet, since a route can be remembered only by the sheet
        // that chose it.
        if (c.reload) {
            checkout.loaded = *c.reload;
            sheet.loadOptions();
        }
        // Opening the sheet already loads the options once, so an explicit reload makes two.
        EXPECT_EQ(checkout.loads, c.reload ? 2 : 1);
        EXPECT_EQ(sheet.view().form.method, c.method);
        // The advance tender is adjusted apart from the method: with only cash offered, the sale
        // screen's transfer stays as the method while the advance is cash.
        EXPECT_EQ(sheet.view().form.depositMethod, c.advance);
        EXPECT_EQ(sheet.view().cardRoute, c.route);
        EXPECT_FALSE(sheet.working());
    }
}

TEST(ZeltoConnectedSaleCheckout, TheMethodOfTheSaleScreenFailsValidationWhenDisabled)
{
    Checkout checkout;
    checkout.loaded = options(true, false, false);
    Sheet::Inputs inputs = checkout.inputs(ZeltoConnectedSaleState::quoted(quote("q-1", 10000)));
    // The method comes from the sale screen, so the sheet keeps it and explains why it cannot be
    // used instead of changing it silently.
    inputs.initialMethod = Method::transfer;
    checkout.open(inputs);
    EXPECT_EQ(checkout.text("zelto-connected-sale-method-unavailable"), "Transferencia no está habilitado en esta caja.");
    EXPECT_FALSE(checkout.find<QPushButton>("zelto-connected-sale-submit")->isEnabled());
}

TEST(ZeltoConnectedSaleCheckout, ASecondPressWhileSubmittingIsDropped)
{
    Checkout checkout;
    // Holds the first submission open, so that the next attempts arrive while it is still running.
    checkout.submitGated = true;
    Sheet& sheet = checkout.open(checkout.inputs(ZeltoConnectedSaleState::quoted(quote("q-1", 15000))));
    auto* received = checkout.find<QLineEdit>("zelto-connected-sale-cash-received");
    ASSERT_NE(received, nullptr);
    QTest::keyClicks(received, "200");
    checkout.click("zelto-connected-sale-submit");
    checkout.click("zelto-connected-sale-submit");
    // Calls submit directly, past the button, so the refusal is shown to be in submit as well and
    // not merely in a disabled button.
    sheet.submit(quote("q-1", 15000), std::nullopt);
    ASSERT_EQ(checkout.submitted.size(), 1U);
    EXPECT_EQ(checkout.submitted[0].first, "q-1");
    // The 200 typed becomes 20000 cents received against an amount of 15000; the part keeps both
    // figures, and the change of 5000 is not sent as a field of its own.
    ZeltoConnectedCheckoutInput expected{Method::cash, {{Tender::cash, 15000, 20000, std::nullopt, std::nullopt}}, std::nullopt};
    EXPECT_EQ(checkout.submitted[0].second, expected);
    EXPECT_TRUE(sheet.view().isSubmitting);

    // Lets the held callback return, which ends the submission. From here a refusal can no longer
    // come from the one in progress.
    checkout.gate.advance(1s);
    EXPECT_FALSE(sheet.view().isSubmitting);
    // Another quote, or a sale being charged, submits nothing.
    sheet.submit(quote("q-2", 15000), std::nullopt);
    // Here the id matches the sheet's quote, so the charging state alone must stop the submission.
    Sheet::Inputs charging = checkout.inputs(ZeltoConnectedSaleState::charging(quote("q-1", 15000)));
    sheet.setInputs(charging);
    sheet.submit(quote("q-1", 15000), std::nullopt);
    EXPECT_EQ(checkout.submitted.size(), 1U);
}

// A charge refused on its way out takes the quote with it: the sheet, back
// on its first panel, says why and keeps the cash typed for the next quote
// of the same amount; a quote of another amount asks for the cash anew.
TEST(ZeltoConnectedSaleCheckout, ARefusedChargeIsSaidAndItsCashWaitsForAQuoteOfTheSameTotal)
{
    Checkout checkout;
    const QString refused = ZeltoConnectedError::unavailable().description();
    Sheet::Inputs made = checkout.inputs(ZeltoConnectedSaleState::quoted(quote("q-1", 1000)));
    made.onCompletePayment = [&](const QString&, const ZeltoConnectedCheckoutInput&) -> QCoro::Task<> {
        // As the sale model does: the quote goes, then the refusal comes.
        checkout.sheet->setInputs(checkout.inputs(ZeltoConnectedSaleState::editing()));
        throw ZeltoConnectedError::unavailable();
        // Never reached, but it makes the lambda a coroutine. The refusal then travels inside the
        // Task and is raised where the sheet awaits it, not at the moment of the call.
        co_return;
    };
    Sheet& sheet = checkout.open(std::move(made));
    // The sale cannot be submitted without options, so the test stops here if the load has not
    // finished.
    ASSERT_TRUE(sheet.view().options);
    QTest::keyClicks(checkout.find<QLineEdit>("zelto-connected-sale-cash-received"), "20");
    checkout.click("zelto-connected-sale-submit");
    QCoreApplication::processEvents();
    EXPECT_EQ(checkout.text("zelto-connected-cash-payment-error"), refused);
    // The text is kept just as it was typed, although the quote it belonged to has been taken away
    // by the callback.
    EXPECT_EQ(sheet.view().form.received, QStringLiteral("20"));
    EXPECT_NE(checkout.find<QPushButton>("zelto-connected-quote-retry"), nullptr);

    // Asking for the amounts again clears the old answer at once.
    checkout.click("zelto-connected-quote-retry");
    QCoreApplication::processEvents();
    EXPECT_EQ(checkout.text("zelto-connected-cash-payment-error"), QString());
    EXPECT_TRUE(checkout.shows(QStringLiteral("Confirma los importes de la orden en Quembino antes de cobrar.")));

    // New id, same total of 1000: the cash typed is still right and stays, in the form and in the
    // field alike.
    sheet.setInputs(checkout.inputs(ZeltoConnectedSaleState::quoted(quote("q-2", 1000))));
    EXPECT_EQ(sheet.view().form.received, QStringLiteral("20"));
    EXPECT_EQ(checkout.find<QLineEdit>("zelto-connected-sale-cash-received")->text(), QStringLiteral("20"));
    // At a total of 2000 the cash typed for 1000 no longer answers the question, so the field
    // starts empty.
    sheet.setInputs(checkout.inputs(ZeltoConnectedSaleState::quoted(quote("q-3", 2000))));
    EXPECT_EQ(sheet.view().form.received, QString());
}

TEST(ZeltoConnectedSaleCheckout, AZeroTotalSubmitsCashWithoutParts)
{
    Checkout checkout;
    // Cash is switched off on purpose: a total of zero is still submitted as cash, since no money
    // has to be taken.
    checkout.loaded = options(false, true, false, true);
    checkout.open(checkout.inputs(ZeltoConnectedSaleState::quoted(quote("q-0", 0))));
    EXPECT_TRUE(checkout.shows("Revisar venta"));
    EXPECT_TRUE(checkout.shows("Esta venta tiene total de cero."));
    // The method buttons are built but hidden, so this asks for visibility and not for absence.
    EXPECT_FALSE(checkout.find("zelto-connected-sale-method-cash")->isVisible());
    checkout.click("zelto-connected-sale-submit");
    ASSERT_EQ(checkout.submitted.size(), 1U);
    EXPECT_EQ(checkout.submitted[0].second, (ZeltoConnectedCheckoutInput{Method::cash, {}, std::nullopt}));

    // Only the cash charge: 0 received.
    Checkout cashOnly;
    Sheet::Inputs inputs = cashOnly.inputs(ZeltoConnectedSaleState::quoted(quote("q-0", 0)));
    // Without onCompletePayment the sheet falls back to onCharge, which takes only the quote id
    // and the cash received. No options are loaded on this path, and the zero sale must go through
    // without them.
    inputs.onCompletePayment = nullptr;
    inputs.onLoadPaymentOptions = nullptr;
    std::optional<std::pair<QString, int64_t>> charged;
    inputs.onCharge = [&](const QString& id, int64_t receivedCents) -> QCoro::Task<> {
        charged = {id, receivedCents};
        co_return;
    };
    cashOnly.open(inputs);
    cashOnly.click("zelto-connected-sale-submit");
    EXPECT_EQ(charged, (std::pair<QString, int64_t>{"q-0", 0}));
}

TEST(ZeltoConnectedSaleCheckout, AFailedOptionsLoadShowsItsMessageAndHoldsTheSale)
{
    Checkout checkout;
    checkout.optionsFailure = "Quembino no respondió.";
    Sheet& sheet = checkout.open(checkout.inputs(ZeltoConnectedSaleState::quoted(quote("q-1", 10000))));
    EXPECT_EQ(checkout.text("zelto-connected-sale-options-failure"), "Quembino no respondió.");
    EXPECT_FALSE(sheet.view().options);
    // validated reports missing options by throwing. The failure line runs only if it returns, and
    // an exception of another type leaves the test and fails it too.
    try {
        sheet.validated(quote("q-1", 10000));
        ADD_FAILURE() << "validated without options";
    } catch (const ZeltoError& error) {
        EXPECT_EQ(error.description(), Sheet::kOptionsPending);
    }
    EXPECT_FALSE(checkout.find<QPushButton>("zelto-connected-sale-submit")->isEnabled());
    // No retry by itself; the button asks again.
    EXPECT_EQ(checkout.loads, 1);
    // Cleared before the press, so the second load answers with the options in loaded.
    checkout.optionsFailure.reset();
    checkout.click("zelto-connected-sale-options-retry");
    EXPECT_EQ(checkout.loads, 2);
    EXPECT_TRUE(sheet.view().options);
    EXPECT_EQ(checkout.text("zelto-connected-sale-options-failure"), "");
}

TEST(ZeltoConnectedSaleCheckout, NoDismissalWhileMoneyMoves)
{
    // start runs on a sheet already open with quote q-1 and brings it to the moment at which
    // closing is tried.
    struct Case {
        const char* name;
        std::function<void(Checkout&, Sheet&)> start;
        bool dismissible;
    };
    const Case cases[] = {
        {"charging",
         [](Checkout& c, Sheet& s) { s.setInputs(c.inputs(ZeltoConnectedSaleState::charging(quote("q-1", 10000)))); },
         false},
        {"submitting",
         [](Checkout& c, Sheet& s) {
             c.submitGated = true;
             s.setInputs(c.inputs(ZeltoConnectedSaleState::quoted(quote("q-1", 10000))));
             // Fills in the cash, without which the submission would not go out; the count checked
             // two lines below proves that it did.
             c.click("zelto-connected-sale-cash-exact");
             c.click("zelto-connected-sale-submit");
             EXPECT_EQ(c.submitted.size(), 1U);
         },
         false},
        {"recovering",
         [](Checkout& c, Sheet& s) {
             s.setInputs(c.inputs(ZeltoConnectedSaleState::recovery("Venta sin respuesta.")));
             c.click("zelto-connected-sale-sheet-recover");
         },
         false},
        {"uploading",
         [](Checkout& c, Sheet& s) {
             // Set before attachProof, so that the upload is still waiting on the gate when the
             // test tries to close the sheet.
             c.uploadGated = true;
             s.chooseMethod(Method::transfer);
             s.attachProof();
         },
         false},
        {"only loading options",
         [](Checkout& c, Sheet& s) {
             // The first load has finished by now, so the gate affects only a load started by the
             // new quote. Waiting for options moves no money and must not keep the sheet open.
             c.optionsGated = true;
             s.setInputs(c.inputs(ZeltoConnectedSaleState::quoted(quote("q-2", 10000))));
         },
         true},
    };
    QTemporaryDir folder;
    const QString proof = folder.filePath("comprobante.pdf");
    {
        // The block closes the file, so its bytes are on disk before a case reads it.
        QFile file(proof);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Checkout checkout;
        checkout.chooser->path = proof;
        checkout.loaded = options(true, true, true, true);
        Sheet& sheet = checkout.open(checkout.inputs(ZeltoConnectedSaleState::quoted(quote("q-1", 10000))));
        c.start(checkout, sheet);
        // The rule is tried three ways: as the sheet reports it, by Escape and by close. A sheet
        // that may not be dismissed has to outlast both attempts.
        EXPECT_EQ(sheet.dismissible(), c.dismissible);
        QTest::keyClick(&sheet, Qt::Key_Escape);
        sheet.close();
        EXPECT_EQ(sheet.isVisible(), !c.dismissible);
        // Releases what the case left held, so the callbacks end before their Checkout is
        // destroyed at the end of the pass.
        checkout.gate.advance(1s);
    }
}

TEST(ZeltoConnectedSaleCheckout, APendingChargeIsPolledEveryTwoSecondsAtMost45Times)
{
    Checkout checkout;
    Sheet::Inputs inputs = checkout.inputs(ZeltoConnectedSaleState::quoted(quote("q-1", 10000)));
    inputs.terminalStatus = pending("F-1");
    Sheet& sheet = checkout.open(inputs);
    EXPECT_EQ(checkout.text("zelto-connected-sale-terminal-status"), "Cobro en terminal");
    // One millisecond short of the interval nothing is asked; the next one brings the first poll.
    // The sheet does not poll on opening.
    checkout.clock.advance(1999ms);
    EXPECT_EQ(checkout.polls, 0);
    checkout.clock.advance(1ms);
    EXPECT_EQ(checkout.polls, 1);
    // Sixty more intervals offer far more than the limit, but the first poll counts too, so only
    // 44 of them ask.
    for (int pass = 0; pass < 60; ++pass)
        checkout.clock.advance(2s);
    EXPECT_EQ(checkout.polls, 45);
    // The loop has ended, not merely stopped asking: no sleep is left on the sheet's clock.
    EXPECT_EQ(checkout.clock.pendingSleeps(), 0);

    // A new folio starts again from zero.
    inputs.terminalStatus = pending("F-2");
    // The ten passes that follow add ten polls, 45 + 10 = 55, which they could not do if the
    // used-up window of F-1 still counted.
    sheet.setInputs(inputs);
    for (int pass = 0; pass < 10; ++pass)
        checkout.clock.advance(2s);
    EXPECT_EQ(checkout.polls, 55);
    // Nothing to check any more: the polling stops.
    inputs.terminalStatus = pending("F-2", false);
    // The folio is the same, so only canCheck has changed, and that is enough to stop polling well
    // inside the window.
    sheet.setInputs(inputs);
    for (int pass = 0; pass < 10; ++pass)
        checkout.clock.advance(2s);
    EXPECT_EQ(checkout.polls, 55);
    // And a status that went away, too.
    inputs.terminalStatus = pending("F-3");
    sheet.setInputs(inputs);
    checkout.clock.advance(2s);
    EXPECT_EQ(checkout.polls, 56);
    inputs.terminalStatus.reset();
    sheet.setInputs(inputs);
    checkout.clock.advance(10s);
    EXPECT_EQ(checkout.polls, 56);
}

// "Cobro en terminal" lasts as long as the customer takes at the terminal:
// it shows that it is waiting, and stops once the charge has an outcome.
TEST(ZeltoConnectedSaleCheckout, TheTerminalsWaitShowsItsProgress)
{
    Checkout checkout;
    Sheet::Inputs inputs = checkout.inputs(ZeltoConnectedSaleState::quoted(quote("q-1", 10000)));
    inputs.terminalStatus = pending("F-1");
    Sheet& sheet = checkout.open(inputs);
    // A ring that does not exist and one that is hidden both count as not waiting.
    const auto waiting = [&] {
        QWidget* ring = checkout.find(QStringLiteral("zelto-connected-sale-terminal-waiting"));
        return ring && ring->isVisible();
    };
    EXPECT_EQ(checkout.text("zelto-connected-sale-terminal-status"), "Cobro en terminal");
    EXPECT_TRUE(waiting());
    // Same folio, so this is an outcome of the same charge and not a new one.
    ZeltoConnectedCheckoutTerminalStatus declined = pending("F-1", false);
    declined.phase = Phase::declined;
    inputs.terminalStatus = declined;
    sheet.setInputs(inputs);
    QCoreApplication::processEvents();
    EXPECT_EQ(checkout.text("zelto-connected-sale-terminal-status"), "Pago rechazado");
    EXPECT_FALSE(waiting());
}

// A charge in doubt that cannot be left owing yet: the terminal panel says
// why, until when and what to do meanwhile, beside its check button.
TEST(ZeltoConnectedSaleCheckout, TheTerminalPanelSaysWhyTheChargeWaits)
{
    Checkout checkout;
    Sheet::Inputs inputs = checkout.inputs(ZeltoConnectedSaleState::quoted(quote("q-1", 10000)));
    ZeltoConnectedCheckoutTerminalStatus review = pending("F-1");
    // The phase is in doubt but canCheck stays true from pending, which is why the check button
    // must remain usable.
    review.phase = Phase::needsReview;
    inputs.terminalStatus = review;
    Sheet& sheet = checkout.open(inputs);
    // With no terminalWait given, the label is not there at all; a null result is expected, not a
    // hidden widget.
    EXPECT_EQ(checkout.find(QStringLiteral("zelto-connected-sale-terminal-wait")), nullptr);
    inputs.terminalWait = QStringLiteral("Podrás dejar el pedido con saldo pendiente a partir de las 12:10.");
    sheet.setInputs(inputs);
    QCoreApplication::processEvents();
    EXPECT_EQ(checkout.text("zelto-connected-sale-terminal-wait"),
              "Podrás dejar el pedido con saldo pendiente a partir de las 12:10.");
    bool canCheck = false;
    // More than one widget may carry this name and findChild would return just one, so it is
    // enough that one of them can be seen and pressed.
    for (QWidget* check : sheet.findChildren<QWidget*>(QStringLiteral("zelto-connected-sale-terminal-check")))
        canCheck = canCheck || (check->isVisible() && check->isEnabled());
    EXPECT_TRUE(canCheck) << "what can be done meanwhile";
}

// While Quembino does not answer about a charge at the terminal, nothing is
// known of the terminal: the panel says only that the service is silent and
// that the charge is not sent again, and says the wait again once it answers.
TEST(ZeltoConnectedSaleCheckout, WhileQuembinoIsSilentThePanelSaysOnlyThat)
{
    const QString wait = QStringLiteral("La terminal aún no responde. Si no responde, podrás dejar el pedido con saldo "
                                        "pendiente a partir de las 12:02.");
    Checkout checkout;
    Sheet::Inputs inputs = checkout.inputs(ZeltoConnectedSaleState::quoted(quote("q-1", 10000)));
    inputs.terminalStatus = pending("F-1");
    inputs.terminalWait = wait;
    // Captured by reference and read after the wait, so changing it while a poll hangs decides how
    // that same poll ends.
    bool silent = true;
    inputs.onPollTerminal = [&]() -> QCoro::Task<> {
        ++checkout.polls;
        // A request to a stopped service hangs until its time-out.
        co_await checkout.gate.sleep(15s);
        if (silent)
            throw ZeltoConnectedError::unavailable();
    };
    checkout.open(inputs);
    EXPECT_EQ(checkout.text("zelto-connected-sale-terminal-wait"), wait);
    // The sheet's clock starts the poll and the gate ends it: after these two seconds the request
    // is out and hangs until the gate has moved fifteen.
    checkout.clock.advance(2s);
    EXPECT_EQ(checkout.polls, 1);
    checkout.gate.advance(15s);
    QCoreApplication::processEvents();
    // The failed poll puts the silence in place of the wait, so both labels are checked together.
    EXPECT_EQ(checkout.text("zelto-connected-sale-terminal-unanswered"), QString::fromUtf8(Sheet::kChargeUnanswered));
    EXPECT_EQ(checkout.text("zelto-connected-sale-terminal-wait"), QString()) << "nothing said of the terminal";
    // The next pass hangs as well: the silence is still all that is said.
    checkout.clock.advance(2s);
    QCoreApplication::processEvents();
    EXPECT_EQ(checkout.polls, 2);
    EXPECT_EQ(checkout.text("zelto-connected-sale-terminal-wait"), QString());
    // The second poll is already hanging; it now returns without throwing, and that answer alone
    // brings the wait back.
    silent = false;
    checkout.gate.advance(15s);
    QCoreApplication::processEvents();
    EXPECT_EQ(checkout.text("zelto-connected-sale-terminal-unanswered"), QString());
    EXPECT_EQ(checkout.text("zelto-connected-sale-terminal-wait"), wait);
}

// Silence before any charge left says nothing of the terminal: the charge
// is still to send, and the failure is said as any other.
TEST(ZeltoConnectedSaleCheckout, SilenceBeforeTheChargeLeftIsTheGeneralFailure)
{
    Checkout checkout;
    Sheet::Inputs inputs = checkout.inputs(ZeltoConnectedSaleState::quoted(quote("q-1", 10000)));
    ZeltoConnectedCheckoutTerminalStatus ready;
    // The charge has not left yet. This phase makes the same unavailable error a general failure
    // here, where a failed poll of a pending charge reports the charge as unanswered.
    ready.phase = Phase::readyToSend;
    ready.message = QStringLiteral("El pedido está preparado. Confirma el envío del cobro a la terminal.");
    ready.orderFolio = QStringLiteral("F-1");
    ready.canRetry = true;
    inputs.terminalStatus = ready;
    inputs.onRetryTerminal = []() -> QCoro::Task<> {
        throw ZeltoConnectedError::unavailable();
        co_return;
    };
    checkout.open(inputs);
    checkout.click("zelto-connected-sale-terminal-retry");
    QCoreApplication::processEvents();
    EXPECT_EQ(checkout.text("zelto-connected-sale-terminal-unanswered"), QString());
    EXPECT_EQ(checkout.text("zelto-connected-sale-action-failure"), ZeltoConnectedError::unavailable().description());
}

TEST(ZeltoConnectedSaleCheckout, APollPassIsSkippedWhileAnotherActionRuns)
{
    Checkout checkout;
    Sheet::Inputs inputs = checkout.inputs(ZeltoConnectedSaleState::quoted(quote("q-1", 10000)));
    inputs.terminalStatus = pending("F-1");
    Sheet& sheet = checkout.open(inputs);
    // The check is held on the gate, so the sheet stays busy through the passes that follow.
    checkout.click("zelto-connected-sale-terminal-check");
    EXPECT_EQ(checkout.checks, 1);
    EXPECT_TRUE(sheet.working());
    for (int pass = 0; pass < 3; ++pass)
        checkout.clock.advance(2s);
    EXPECT_EQ(checkout.polls, 0);
    checkout.gate.advance(1s);
    EXPECT_FALSE(sheet.working());
    checkout.clock.advance(2s);
    EXPECT_EQ(checkout.polls, 1);
    // The skipped passes still counted against the window.
    for (int pass = 0; pass < 60; ++pass)
        checkout.clock.advance(2s);
    // The three skipped passes use up part of the window of 45, which leaves 45 - 3 = 42 polls,
    // the one just counted among them.
    EXPECT_EQ(checkout.polls, 42);
}

TEST(ZeltoConnectedSaleCheckout, TheProofUploadedIsTheBytesReadWhenChosen)
{
    QTemporaryDir folder;
    // The eight-byte PNG signature and 100 filler bytes, so the content agrees with the file's
    // extension.
    const QByteArray png = QByteArray("\x89PNG\r\n\x1A\n", 8) + QByteArray(100, 'x');
    const QString path = folder.filePath("recibo.png");
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(png);
    }
    const QString empty = folder.filePath("vacio.pdf");
    // Opening for writing creates the file, and the temporary closes it at the end of the
    // statement, leaving it with zero bytes.
    QFile(empty).open(QIODevice::WriteOnly);

    Checkout checkout;
    checkout.uploadGated = true;
    Sheet::Inputs inputs = checkout.inputs(ZeltoConnectedSaleState::quoted(quote("q-1", 10000)));
    inputs.initialMethod = Method::transfer;
    Sheet& sheet = checkout.open(inputs);
    checkout.chooser->path = path;
    checkout.click("zelto-connected-sale-attach-proof");
    ASSERT_EQ(checkout.uploads.size(), 1U);
    // The file changes while the upload runs: what was read is what was sent.
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QByteArray(200, 'y'));
    }
    // Asks for containment, not equality: the body holds the file's bytes and other text around
    // them. The name sent is comprobante.png, while the sheet goes on showing the chosen name,
    // recibo.png.
    EXPECT_TRUE(checkout.uploads[0].contains(png));
    EXPECT_TRUE(checkout.uploads[0].contains("comprobante.png"));
    checkout.gate.advance(1s);
    EXPECT_EQ(sheet.view().form.attachmentID, 71);
    EXPECT_EQ(sheet.view().attachmentName, "recibo.png");

    // Refused before any request; the earlier proof stays.
    checkout.uploadGated = false;
    // An empty file and a folder get the same message as a file that is too large. Neither reaches
    // the upload callback, so the count stays at one and the id at 71.
    for (const QString& refused : {empty, folder.path()}) {
        SCOPED_TRACE(refused.toStdString());
        checkout.chooser->path = refused;
        sheet.attachProof();
        EXPECT_EQ(sheet.view().attachmentFailure, "Elige un comprobante de hasta 8 MB.");
        EXPECT_EQ(sheet.view().form.attachmentID, 71);
        EXPECT_EQ(checkout.uploads.size(), 1U);
    }
}

TEST(ZeltoConnectedSaleCheckout, TheReceiptSummary)
{
    struct Case {
        const char* name;
        ZeltoConnectedSaleReceiptDisplay display;
        const char* heading;
        QStringList shown;
        QStringList hidden;
    };
    // In the mixed row the cash part is 5000 and the card part 8000, together the total of 13000.
    // The customer hands over 10000 in cash, so the change is 10000 - 5000 = 5000, reckoned on the
    // cash part and not on the total. The advance has 5000 paid and 10000 owing, and shows no cash
    // received because that figure is zero.
    const Case cases[] = {
        {"cash with change", {"F-1", 15000, 20000, 5000, Method::cash, 15000, 0, std::nullopt, {}}, "Venta registrada",
         {"Efectivo recibido", "Cambio a entregar"}, {"Pagado", "Saldo por cobrar"}},
        {"an advance", {"F-2", 15000, 0, 0, Method::cod, 5000, 10000, std::nullopt, {}}, "Pedido registrado",
         {"Pagado", "Saldo por cobrar"}, {"Efectivo recibido"}},
        {"cash and card", {"F-3", 13000, 10000, 5000, Method::mixed, 13000, 0, std::nullopt, {{"Efectivo", 5000}, {"Tarjeta", 8000}}},
         "Venta registrada", {"Efectivo", "50.00", "Tarjeta", "80.00", "Efectivo recibido", "100.00", "Cambio a entregar"},
         {"Saldo por cobrar"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Checkout checkout;
        bool done = false;
        Sheet::Inputs inputs = checkout.inputs(ZeltoConnectedSaleState::receipt(c.display));
        inputs.onDone = [&] { done = true; };
        checkout.open(inputs);
        EXPECT_EQ(checkout.text("zelto-connected-sale-recorded"), c.heading);
        for (const QString& title : c.shown)
            EXPECT_TRUE(checkout.shows(title)) << title.toStdString();
        for (const QString& title : c.hidden)
            EXPECT_FALSE(checkout.shows(title)) << title.toStdString();
        checkout.click("zelto-connected-sale-done");
        EXPECT_TRUE(done);
    }
}

// Each method's fields take the height they show, up to the method's most:
// the card's route is not given a mixed payment's room to leave empty.
TEST(ZeltoConnectedSaleCheckout, TheFieldsTakeNoMoreHeightThanTheyShow)
{
    struct Case {
        const char* name;
        Method method;
    };
    for (const Case& c : {Case{"card", Method::card}, Case{"cash", Method::cash}, Case{"mixed", Method::mixed},
                          Case{"transfer", Method::transfer}}) {
        SCOPED_TRACE(c.name);
        Checkout checkout;
        Sheet::Inputs inputs = checkout.inputs(ZeltoConnectedSaleState::quoted(quote("q-1", 10000)));
        inputs.initialMethod = c.method;
        Sheet& sheet = checkout.open(inputs);
        // Lets pending layout work run first; the heights read below would otherwise be from
        // before it.
        QCoreApplication::processEvents();
        auto* fields = sheet.findChild<QScrollArea*>();
        ASSERT_NE(fields, nullptr);
        const QWidget* content = fields->widget();
        // Wrapped text needs more height in a narrower column, so where the content supports it
        // the height is asked for at the viewport's real width.
        const int shown = content->hasHeightForWidth() ? content->heightForWidth(fields->viewport()->width())
                                                       : content->sizeHint().height();
        // Content shorter than 65 pixels may still be given 65, and the frame is added above and
        // below. Content of 40 may thus take 65 plus two frame widths, and content of 200 no more
        // than 200 plus the same.
        EXPECT_LE(fields->height(), std::max(shown, 65) + 2 * fields->frameWidth());
        // The other side of the bound: the area may be shorter than its content only if a scroll
        // bar lets the user reach the rest.
        EXPECT_TRUE(content->height() >= shown || fields->verticalScrollBar()->isVisible());
    }
}
