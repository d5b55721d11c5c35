/*
 * Checks the charging side of the sale view: the footer for each state, the amounts taken from the
 * lines or from a preview, the start of a quote and checkout, and the ways out of a sale left in
 * doubt. Inputs go in through setInputs and presses come back through callbacks, many of them
 * coroutines held at `service` so that a test can act while the answer is on its way. Two clocks
 * are moved by hand: `clock` runs the wait before a preview is asked, and `service` delivers the
 * answers. Advancing them in the wrong order would ask nothing or show nothing. Sheets and
 * confirmations are found by object name, and closed ones have to be deleted or skipped before the
 * next is looked for.
 */
#include <QApplication>
#include <QLineEdit>
#include <QDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QShortcut>
#include <QTest>

#include <gtest/gtest.h>

#include "connected/sale/screen/SaleViewFixture.h"
#include "connected/sale/screen/ZeltoConnectedSaleCartRow.h"
#include "connected/sale/screen/ZeltoConnectedSaleView.h"
#include "connected/session/ZeltoConnectedError.h"
#include "domain/ZeltoError.h"
#include "support/LayoutCheck.h"
#include "support/SpokenNames.h"

namespace {

// A card sale's $11.60 that may be left owing (`leavable`), its card `card`.
ZeltoConnectedPendingSale owingCard(ZeltoConnectedPendingSale::Card card, bool leavable = true)
{
    ZeltoConnectedPendingSale pending;
    // 1160 cents is the $11.60 the sheet's texts are compared with.
    pending.totalCents = 1160;
    pending.card = card;
    pending.canLeaveUnpaid = leavable;
    // The whole total is owing, as the card paid none of it.
    pending.unpaidCents = 1160;
    return pending;
}

// MARK: - Footer

TEST_F(SaleViewTest, TheFooterFollowsTheStateTheTerminalAndQuoteOnly)
{
    // Every piece is checked in every case, so two states showing their controls at the same time
    // would be caught.
    const QStringList footerPieces{
        QStringLiteral("zelto-connected-sale-terminal-open"), QStringLiteral("zelto-connected-sale-charging"),
        QStringLiteral("zelto-connected-sale-recover"),       QStringLiteral("zelto-connected-sale-discard-unsent"),
        QStringLiteral("zelto-connected-sale-view-receipt"),  QStringLiteral("zelto-connected-sale-amounts"),
        QStringLiteral("zelto-connected-sale-checkout"),      QStringLiteral("zelto-connected-sale-shortcut-cash"),
        QStringLiteral("zelto-connected-sale-create-quote"),  QStringLiteral("zelto-connected-sale-unavailable"),
    };
    // `shown` lists the pieces expected and no others. `checkoutEnabled` matters just for the
    // cases that list the checkout button; elsewhere its default is never read.
    struct Case {
        const char* name;
        State state;
        bool terminal;
        bool quoteOnly;
        QStringList shown;
        bool checkoutEnabled = false;
    };
    const QString amounts = QStringLiteral("zelto-connected-sale-amounts");
    const QString checkout = QStringLiteral("zelto-connected-sale-checkout");
    const QString quick = QStringLiteral("zelto-connected-sale-shortcut-cash");
    const QString unavailable = QStringLiteral("zelto-connected-sale-unavailable");
    // The cases also fix which input wins: a receipt comes before an open terminal charge, and the
    // terminal comes before charging and quote-only. While quoting, the same pieces stay on screen
    // disabled, so the footer doesn't jump when the quote arrives.
    const Case cases[] = {
        {"editing", State::editing(), false, false, {amounts, unavailable, checkout, quick}, true},
        {"quoting: shown but disabled", State::quoting(), false, false, {amounts, unavailable, checkout, quick}, false},
        {"quoted", State::quoted(display(2000)), false, false, {amounts, unavailable, checkout, quick}, true},
        {"editing, quote only", State::editing(), false, true,
         {amounts, QStringLiteral("zelto-connected-sale-create-quote")}},
        {"charging", State::charging(display(2000)), false, false, {QStringLiteral("zelto-connected-sale-charging")}},
        {"recovery", State::recovery(QStringLiteral("Verifica la venta.")), false, false,
         {QStringLiteral("zelto-connected-sale-recover"), QStringLiteral("zelto-connected-sale-discard-unsent")}},
        {"receipt", State::receipt(receipt()), false, false, {QStringLiteral("zelto-connected-sale-view-receipt")}},
        {"receipt wins over a terminal", State::receipt(receipt()), true, false,
         {QStringLiteral("zelto-connected-sale-view-receipt")}},
        {"terminal while editing", State::editing(), true, false, {QStringLiteral("zelto-connected-sale-terminal-open")}},
        {"terminal while charging", State::charging(display(2000)), true, true,
         {QStringLiteral("zelto-connected-sale-terminal-open")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        View::Inputs in = inputs({line(QStringLiteral("a"), 2)});
        in.state = c.state;
        in.quoteOnly = c.quoteOnly;
        // The reason and the callbacks are given in all the cases, so a piece that is absent is
        // absent because of the state, the terminal or quote-only.
        in.unavailableReason = QStringLiteral("Abre un turno para cobrar.");
        in.onDiscardUnsent = [] {};
        in.onCompletePayment = [](const QString&, const ZeltoConnectedCheckoutInput&) -> QCoro::Task<> { co_return; };
        in.onOpenQuotes = [] {};
        if (c.terminal)
            in.terminalStatus = terminal();
        view.setInputs(in);
        for (const QString& piece : footerPieces)
            EXPECT_EQ(shown(piece), c.shown.contains(piece)) << piece.toStdString();
        // The quick payment follows the checkout button: both lead to a charge, so one must not be
        // open while the other is closed.
        if (c.shown.contains(checkout)) {
            EXPECT_EQ(enabled(checkout), c.checkoutEnabled);
            EXPECT_EQ(enabled(quick), c.checkoutEnabled);
        }
    }
}

// A long article name is read whole in the order's row, however many lines
// it takes: held to two, its first and last lines were cut.
TEST_F(SaleViewTest, ALongArticleNameShowsWhole)
{
    ZeltoConnectedSaleLine long_ = line(QStringLiteral("l"), 1);
    long_.name = QStringLiteral("Rebanada de pastel de chocolate amargo con frutos rojos, crema batida y "
                                "almendras tostadas de temporada");
    view.setInputs(inputs({long_}));
    QCoreApplication::processEvents();
    auto* row = view.findChild<ZeltoConnectedSaleCartRow*>();
    ASSERT_NE(row, nullptr);
    QLabel* name = nullptr;
    // The name's label is recognised by its full text. A row that shortened the text itself would
    // leave `name` null and fail at the assertion.
    for (QLabel* each : row->findChildren<QLabel*>())
        if (each->text() == long_.name)
            name = each;
    ASSERT_NE(name, nullptr);
    // The height means nothing until the label is on screen, so the test waits for it and then
    // lets the layout run once more.
    ASSERT_TRUE(QTest::qWaitFor([&] { return name->isVisible(); }));
    QCoreApplication::processEvents();
    // heightForWidth gives the height the wrapped text needs at the width the label really got;
    // anything less would cut lines.
    EXPECT_GE(name->height(), name->heightForWidth(name->width()));
}

// Without a preview the view adds up the lines itself, and shows no sum at all when it can't give
// an exact one.
TEST_F(SaleViewTest, TheAmountsComeFromTheLinesUntilThePreviewArrives)
{
    const QString article = QStringLiteral("zelto-connected-sale-article-amount");
    const QString total = QStringLiteral("zelto-connected-sale-preview-total");
    struct Case {
        const char* name;
        std::vector<ZeltoConnectedSaleLine> lines;
        std::optional<QString> itemAmount;  // nothing: no article amount shown
        bool totalShown;
    };
    // The quantity is 0 and there is no price, so this line can count only through its given
    // total: 500 + 100 = 600 cents, or $6.00, in the case that uses it.
    ZeltoConnectedSaleLine withTotal = line(QStringLiteral("t"), 0, std::nullopt);
    withTotal.lineTotalCents = 500;
    // "two lines" gives 2 × 1050 + 99 = 2199 cents, or $21.99. A missing price, a quantity of 0
    // without a total, or a sum beyond int64_t leaves the amount out altogether; a partial or
    // wrapped sum would look like a real price.
    const Case cases[] = {
        {"empty order shows a zero total", {}, std::nullopt, true},
        {"two lines", {line(QStringLiteral("a"), 2, 1050), line(QStringLiteral("b"), 1, 99)},
         QStringLiteral("$21.99"), false},
        {"a line total counts as given", {withTotal, line(QStringLiteral("a"), 1, 100)}, QStringLiteral("$6.00"), false},
        {"missing price", {line(QStringLiteral("a"), 1, 1000), line(QStringLiteral("b"), 1, std::nullopt)},
         std::nullopt, false},
        {"quantity 0", {line(QStringLiteral("a"), 0, 1000)}, std::nullopt, false},
        {"sum overflows",
         {line(QStringLiteral("a"), 1, std::numeric_limits<int64_t>::max()), line(QStringLiteral("b"), 1, 1)},
         std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        View::Inputs in = inputs(c.lines);
        // With no preview to ask for, what is shown can come only from the lines.
        in.onPreviewOrder = nullptr;
        view.setInputs(in);
        EXPECT_EQ(shown(article), c.itemAmount.has_value());
        if (c.itemAmount) {
            const auto labels = find(article)->findChildren<QLabel*>();
            // The amount is the last label of the row, so a label added after it would break this
            // lookup.
            EXPECT_EQ(labels.last()->text(), *c.itemAmount);
        }
        EXPECT_EQ(shown(total), c.totalShown);
        EXPECT_EQ(find<QPushButton>(QStringLiteral("zelto-connected-sale-checkout"))->text(), QStringLiteral("Cobrar"));
        // Charging depends on having lines and not on the sum being known; the orders whose amount
        // is left out can still be charged.
        EXPECT_EQ(enabled(QStringLiteral("zelto-connected-sale-checkout")), !c.lines.empty());
    }
    // The label of the total isn't there for the last case, which has lines and no preview; it
    // appears with the empty order, whose total is known to be zero.
    EXPECT_EQ(find<QLabel>(QStringLiteral("zelto-connected-sale-total-amount")), nullptr);
    view.setInputs(inputs());
    EXPECT_EQ(find<QLabel>(QStringLiteral("zelto-connected-sale-total-amount"))->text(), QStringLiteral("$0.00"));
}

// MARK: - Live amounts

TEST_F(SaleViewTest, AQuickBurstOfChangesAsksForOnePreviewAndShowsIt)
{
    std::vector<ZeltoConnectedSaleLine> lines;
    // The changes fall at 0, 100 and 200 ms and the loop ends at 300 ms. If the first wait had not
    // been restarted, it would have run out by then and `previews` would not be empty.
    for (const char* id : {"a", "b", "c"}) {
        lines.push_back(line(QString::fromLatin1(id), 1));
        view.setInputs(inputs(lines));
        clock.advance(100ms);
    }
    EXPECT_TRUE(previews.empty());
    // This brings the clock to 500 ms, which is 300 ms after the last change.
    clock.advance(200ms);
    ASSERT_EQ(previews.size(), 1u);
    EXPECT_EQ(previews[0], std::nullopt);
    EXPECT_TRUE(shown(QStringLiteral("zelto-connected-sale-article-amount")));
    // The request has been made but its answer waits at the service; moving this clock delivers
    // it.
    service.advance(1s);
    EXPECT_EQ(view.currentPreview(), display(11600));
    EXPECT_TRUE(shown(QStringLiteral("zelto-connected-sale-preview-total")));
    EXPECT_FALSE(shown(QStringLiteral("zelto-connected-sale-article-amount")));
    // The total moves into the button, and the spoken name must follow the text that is now on it.
    EXPECT_EQ(find<QPushButton>(QStringLiteral("zelto-connected-sale-checkout"))->text(), QStringLiteral("Cobrar $116.00"));
    EXPECT_EQ(SpokenNames::of(*find<QPushButton>(QStringLiteral("zelto-connected-sale-checkout"))),
              QStringLiteral("Cobrar $116.00"));
    // Nothing changed: nothing more is asked.
    clock.advance(1s);
    EXPECT_EQ(previews.size(), 1u);
}

// An answer belongs to the order it was asked for. One that arrives after the order changed is
// dropped, and the changed order waits for its own.
TEST_F(SaleViewTest, ALateAnswerForAChangedOrderIsNotShown)
{
    view.setInputs(inputs({line(QStringLiteral("a"), 1)}));
    clock.advance(300ms);
    ASSERT_EQ(previews.size(), 1u);
    // The quantity changes while the first answer is held at the service.
    previewTotal = 23200;
    // The wait for the new quantity starts here, but `clock` doesn't move until later, so the
    // first answer arrives while no second request has gone out.
    view.setInputs(inputs({line(QStringLiteral("a"), 2)}));
    service.advance(1s);
    // Nothing is shown, since a total for one unit beside a line of two would be wrong.
    EXPECT_EQ(view.currentPreview(), std::nullopt);
    EXPECT_EQ(find<QPushButton>(QStringLiteral("zelto-connected-sale-checkout"))->text(), QStringLiteral("Cobrar"));
    // The dropped answer must not cancel the pending wait: the second request still goes out when
    // its 300 ms are over.
    clock.advance(300ms);
    ASSERT_EQ(previews.size(), 2u);
    service.advance(1s);
    EXPECT_EQ(view.currentPreview(), display(23200));
}

TEST_F(SaleViewTest, AFailedPreviewIsSilentAndTheArticleAmountShows)
{
    previewFails = true;
    // 3 × 1500 = 4500 cents, the $45.00 expected below when the preview fails.
    view.setInputs(inputs({line(QStringLiteral("a"), 3, 1500)}));
    clock.advance(300ms);
    service.advance(1s);
    // A failed preview isn't retried by itself, and it touches neither the order's failure line
    // nor the failure of a quote, because the cashier didn't ask for it.
    EXPECT_EQ(previews.size(), 1u);
    EXPECT_EQ(view.currentPreview(), std::nullopt);
    EXPECT_EQ(failureLine(), QString());
    EXPECT_EQ(view.quoteFailure(), std::nullopt);
    EXPECT_TRUE(shown(QStringLiteral("zelto-connected-sale-article-amount")));
    EXPECT_EQ(find(QStringLiteral("zelto-connected-sale-article-amount"))->findChildren<QLabel*>().last()->text(),
              QStringLiteral("$45.00"));
}

// A preview the service refuses for the session, even after the one
// renewal, says so over the article amount; every other failure stays
// silent; the next answer takes the line away.
TEST_F(SaleViewTest, APreviewRefusedForTheSessionSaysSoAndAnyOtherFailureIsSilent)
{
    struct Case {
        const char* name;
        ZeltoConnectedError failure;
        bool said;
    };
    // The 401, the 403 and the changed account concern who is signed in, something the cashier can
    // act on. The first three say nothing about the session and leave the article amount to speak
    // for itself.
    const Case cases[] = {
        {"no connection", ZeltoConnectedError::unavailable(), false},
        {"the service failing", ZeltoConnectedError::status(500), false},
        {"an answer that does not verify", ZeltoConnectedError::invalidResponse(), false},
        {"the session refused", ZeltoConnectedError::status(401), true},
        {"the operation forbidden to the account", ZeltoConnectedError::status(403), true},
        {"another account answering", ZeltoConnectedError::accountChanged(), true},
    };
    // The quantity goes up with each case, from 1 to 6, because an unchanged order would not be
    // asked about again.
    int64_t quantity = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Kept as an exception pointer so that failures can be changed between cases.
        previewRefusal = std::make_exception_ptr(c.failure);
        view.setInputs(inputs({line(QStringLiteral("a"), quantity++, 1500)}));
        clock.advance(300ms);
        service.advance(1s);
        EXPECT_EQ(view.currentPreview(), std::nullopt);
        EXPECT_EQ(shown(QStringLiteral("zelto-connected-sale-preview-failure")), c.said);
        if (c.said) {
            EXPECT_EQ(find<QLabel>(QStringLiteral("zelto-connected-sale-preview-failure"))->text(), c.failure.description());
        }
        // The preview has a line of its own; sharing the order's would let a background request
        // overwrite the result of something the cashier pressed.
        EXPECT_EQ(failureLine(), QString()) << "the order's own failure line stays free";
        EXPECT_TRUE(shown(QStringLiteral("zelto-connected-sale-article-amount")));
    }
    // The seventh order, with quantity 7, is answered normally, and that answer has to remove the
    // message of the last case.
    previewRefusal = nullptr;
    view.setInputs(inputs({line(QStringLiteral("a"), quantity, 1500)}));
    clock.advance(300ms);
    service.advance(1s);
    EXPECT_EQ(view.currentPreview(), display(11600));
    EXPECT_FALSE(shown(QStringLiteral("zelto-connected-sale-preview-failure")));
}

// The catalog's and the draft's revisions are part of what a preview describes, so a change in
// either makes the old answer useless even though the lines look the same.
TEST_F(SaleViewTest, ARevisionBumpAloneAsksAgainAndNothingIsAskedWithoutAnOrderToPrice)
{
    View::Inputs in = inputs({line(QStringLiteral("a"), 1)});
    view.setInputs(in);
    clock.advance(300ms);
    service.advance(1s);
    ASSERT_EQ(previews.size(), 1u);
    // Just the revision changes; the line is the one already priced.
    in.catalogRevision = 1;
    view.setInputs(in);
    // The old answer describes another catalog: it is gone at once.
    EXPECT_EQ(view.currentPreview(), std::nullopt);
    clock.advance(300ms);
    EXPECT_EQ(previews.size(), 2u);
    in.draftRevision = 1;
    view.setInputs(in);
    clock.advance(300ms);
    // The third request goes out although the second was never answered, since a request under way
    // must not hold back the next.
    EXPECT_EQ(previews.size(), 3u);
    // Delivers the outstanding answers so that none of them arrives in the middle of the cases
    // below.
    service.advance(1s);

    struct Case {
        const char* name;
        std::function<void(View::Inputs&)> change;
    };
    // Each case takes away one thing a preview needs; any single one must be enough to keep the
    // service from being asked.
    const Case quiet[] = {
        {"empty order", [](View::Inputs& i) { i.lines.clear(); }},
        {"cannot quote", [](View::Inputs& i) { i.canQuote = false; }},
        {"catalog not on screen", [](View::Inputs& i) { i.catalogActive = false; }},
        {"no preview action", [](View::Inputs& i) { i.onPreviewOrder = nullptr; }},
    };
    for (const Case& c : quiet) {
        SCOPED_TRACE(c.name);
        // Emptied for each case so that one unwanted request isn't mistaken for a later one.
        previews.clear();
        // The line is new to the view, so without the change under test it would be asked about; a
        // full second is well beyond the 300 ms wait.
        View::Inputs changed = inputs({line(QStringLiteral("z"), 5)});
        c.change(changed);
        view.setInputs(changed);
        clock.advance(1s);
        EXPECT_TRUE(previews.empty());
    }
}

// MARK: - Quote guards and recovery

TEST_F(SaleViewTest, ADoubleChargeStartsOneQuoteAndNoneStartsWhileTheSaleIsBusy)
{
    view.setInputs(inputs({line(QStringLiteral("a"), 1)}));
    click(QStringLiteral("zelto-connected-sale-checkout"));
    click(QStringLiteral("zelto-connected-sale-checkout"));
    // A direct call gets past the disabled button, so the guard has to be in the method as well.
    view.beginQuote();
    EXPECT_EQ(quotes, 1);
    EXPECT_TRUE(view.quoteStarting());
    EXPECT_TRUE(view.checkoutPresented());
    EXPECT_FALSE(enabled(QStringLiteral("zelto-connected-sale-checkout")));
    // Set while the quote is on its way: it is the answer that fails, after the checkout was
    // already presented.
    quoteFails = true;
    service.advance(1s);
    EXPECT_FALSE(view.quoteStarting());
    EXPECT_EQ(view.quoteFailure(),
              QStringLiteral("No se pudo conectar con Quembino. Vuelve a intentar cuando tengas conexión."));

    // Charging, recovery, receipt and quoting each have an operation or a result of their own,
    // which a new quote would disturb.
    const State busy[] = {State::charging(display(1000)), State::recovery(QStringLiteral("Pendiente.")),
                          State::receipt(receipt()), State::quoting()};
    for (const State& state : busy) {
        View::Inputs in = inputs({line(QStringLiteral("a"), 1)});
        in.state = state;
        view.setInputs(in);
        // Both ways in are tried for each state, and the count must stay at the 1 left by the
        // first part.
        view.beginQuote();
        view.openCheckout(std::nullopt);
    }
    EXPECT_EQ(quotes, 1);
}

// The quick button skips the choice of method, so the view has to remember it for the sheet, and
// the quote must be made for the customer stored with the order.
TEST_F(SaleViewTest, AQuickPaymentOpensTheCheckoutOnItsMethodAndQuotesForTheCustomer)
{
    std::vector<std::optional<QString>> quotedFor;
    View::Inputs in = inputs({line(QStringLiteral("a"), 1)});
    in.onCompletePayment = [](const QString&, const ZeltoConnectedCheckoutInput&) -> QCoro::Task<> { co_return; };
    // When a customer is set this callback takes the place of the plain quote, which is why
    // `quotes` stays at 0 below.
    in.onQuoteForCustomer = [&](const std::optional<QString>& id) -> QCoro::Task<> {
        quotedFor.push_back(id);
        co_return;
    };
    in.storedCustomer = ZeltoConnectedCheckoutCustomer{QStringLiteral("c-1"), QStringLiteral("Ana"), false, 0, 0};
    in.onStoreCustomer = [](const std::optional<ZeltoConnectedCheckoutCustomer>&) {};
    int sheets = 0;
    // The view asks this function for the checkout sheet and hands itself over as the panel, so
    // counting the calls counts the openings.
    view.setCheckoutSheet([&](View& panel) {
        ++sheets;
        auto* sheet = new QDialog(&panel);
        sheet->setObjectName(QStringLiteral("checkout"));
        return sheet;
    });
    view.setInputs(in);
    click(QStringLiteral("zelto-connected-sale-shortcut-transfer"));
    EXPECT_EQ(view.checkoutMethod(), ZeltoConnectedCheckoutMethod::transfer);
    EXPECT_EQ(sheets, 1);
    EXPECT_EQ(quotes, 0);
    EXPECT_EQ(quotedFor, (std::vector<std::optional<QString>>{QStringLiteral("c-1")}));
    // The sheet ends the sale through the panel.
    view.finishSale();
    EXPECT_FALSE(view.checkoutPresented());
    // The remembered method goes with the sale; left behind, it would be used for the next order.
    EXPECT_EQ(view.checkoutMethod(), std::nullopt);
    EXPECT_EQ(dones, 1);
}

// A discount beyond the operator's own limit is marked on the order, with
// the request made from there; the order is not charged while it is marked.
TEST_F(SaleViewTest, AMarkedDiscountIsSettledFromTheOrderBeforeItIsCharged)
{
    int requests = 0;
    int reads = 0;
    View::Inputs in = inputs({line(QStringLiteral("a"), 1)});
    in.onCompletePayment = [](const QString&, const ZeltoConnectedCheckoutInput&) -> QCoro::Task<> { co_return; };
    // The request waits a second at the service before it is refused, which leaves time for a
    // second press while the first is under way.
    in.onRequestDiscount = [&]() -> QCoro::Task<QString> {
        ++requests;
        co_await service.sleep(1s);
        throw ZeltoError::invalid(QStringLiteral("Escribe un motivo de 3 a 500 caracteres para solicitar la autorización."));
    };
    in.onReadDiscountRules = [&]() -> QCoro::Task<> {
        ++reads;
        co_return;
    };
    // The two flags after the text choose the action on the mark: the first offers to request the
    // approval, the second to ask how it stands. The optional third, used further down, says that
    // it was granted.
    in.discountMark = ZeltoConnectedDiscountMark{
        QStringLiteral("El descuento de 10% supera tu límite de 5%. Solicita autorización para cobrar."), true, false};
    int sheets = 0;
    view.setCheckoutSheet([&](View& panel) {
        ++sheets;
        return new QDialog(&panel);
    });
    view.setInputs(in);
    EXPECT_EQ(find<QLabel>(QStringLiteral("zelto-connected-sale-discount-mark-text"))->text(), in.discountMark->text);
    EXPECT_FALSE(enabled(QStringLiteral("zelto-connected-sale-checkout")));
    EXPECT_FALSE(enabled(QStringLiteral("zelto-connected-sale-shortcut-cash")));
    // Called on the view itself to show that the mark blocks the checkout as such, and not just
    // the buttons that lead to it.
    view.openCheckout(std::nullopt);
    EXPECT_EQ(sheets, 0) << "no total the charge would refuse";

    auto* action = find<QPushButton>(QStringLiteral("zelto-connected-sale-discount-mark-action"));
    EXPECT_EQ(action->text(), QStringLiteral("Solicitar autorización"));
    action->click();
    // The second press falls within the first request and must not send another.
    action->click();
    EXPECT_EQ(requests, 1);
    service.advance(1s);
    ASSERT_TRUE(shown(QStringLiteral("zelto-connected-sale-discount-mark-failure")));
    EXPECT_EQ(find<QLabel>(QStringLiteral("zelto-connected-sale-discount-mark-failure"))->text(),
              QStringLiteral("Escribe un motivo de 3 a 500 caracteres para solicitar la autorización."));

    // A new mark replaces the old one, so the failure shown under the old one has to go; it was
    // about a request this mark no longer offers.
    in.discountMark = ZeltoConnectedDiscountMark{
        QStringLiteral("El descuento de 10% supera tu límite de 5%. Estado de la autorización: Pendiente."), false, true};
    view.setInputs(in);
    EXPECT_FALSE(shown(QStringLiteral("zelto-connected-sale-discount-mark-failure"))) << "said of the mark it was pressed on";
    // `action` is the pointer taken earlier: the same button changes its text and its job, and the
    // spoken name has to change with it.
    EXPECT_EQ(action->text(), QStringLiteral("Consultar autorización"));
    EXPECT_EQ(SpokenNames::of(*action), QStringLiteral("Consultar autorización")) << "what it does now, as it reads";
    action->click();
    // Reading is left to the press; until then `reads` was 0, so neither showing the mark nor
    // changing it asks the service.
    EXPECT_EQ(reads, 1);

    // Authorised: the mark says so, in green, and the order is charged.
    in.discountMark = ZeltoConnectedDiscountMark{
        QStringLiteral("El descuento de 10% supera tu límite de 5%. Autorizada: puedes cobrar."), false, false, true};
    view.setInputs(in);
    EXPECT_EQ(find<QLabel>(QStringLiteral("zelto-connected-sale-discount-mark-text"))->text(), in.discountMark->text);
    EXPECT_TRUE(find<QLabel>(QStringLiteral("zelto-connected-sale-discount-mark-text"))->styleSheet().contains("#2e7d32"));
    // With neither flag set there is nothing to press, and with the approval granted the mark no
    // longer blocks the charge.
    EXPECT_FALSE(shown(QStringLiteral("zelto-connected-sale-discount-mark-action")));
    EXPECT_TRUE(enabled(QStringLiteral("zelto-connected-sale-checkout")));

    in.discountMark.reset();
    view.setInputs(in);
    EXPECT_FALSE(shown(QStringLiteral("zelto-connected-sale-discount-mark")));
    // The mark can also go away entirely, for instance when the discount is taken off, and
    // charging is then open as for any order.
    EXPECT_TRUE(enabled(QStringLiteral("zelto-connected-sale-checkout")));
}

// An order whose articles are in a quote says so where the cashier looks,
// with the quote's folio and, once converted, the order it became; it
// offers to empty itself, and charging it asks first, naming that order.
TEST_F(SaleViewTest, AQuotedOrderSaysWhereItsArticlesAreAndAsksBeforeCharging)
{
    // `mark` is the text on the order itself and `question` the longer one asked before charging;
    // both are built from the same quote.
    struct Case {
        const char* name;
        ZeltoConnectedDraftQuote quote;
        QString mark;
        QString question;
    };
    // The quote holds its own id and folio, then the id and folio of the order it became. The
    // texts use folios, so "ord-25" appears nowhere and F-25 does; without a folio the quote is
    // spoken of in general terms.
    const Case cases[] = {
        {"quoted", {"q-1", QString("COT-3"), std::nullopt, std::nullopt},
         "Los artículos de esta orden están en la cotización COT-3.",
         "Los artículos de esta orden están en la cotización COT-3. Si cobras esta orden, no conviertas esa cotización en "
         "pedido: el cliente los pagaría dos veces."},
        {"converted", {"q-1", QString("COT-3"), QString("ord-25"), QString("F-25")},
         "Los artículos de esta orden están en la cotización COT-3, que se convirtió en el pedido F-25.",
         "Los artículos de esta orden ya están en el pedido F-25, de la cotización COT-3. Si cobras esta orden, el cliente "
         "los pagará dos veces: cobra el pedido F-25 desde la sección de ventas y vacía esta orden."},
        {"its quote not read", {"q-1", std::nullopt, std::nullopt, std::nullopt},
         "Los artículos de esta orden están en una cotización de Quembino.",
         "Los artículos de esta orden están en una cotización de Quembino. Si cobras esta orden, no conviertas esa "
         "cotización en pedido: el cliente los pagaría dos veces."},
    };
    // Boxes already answered may still be children of the view, so the one on screen is looked
    // for, not the first by name.
    const auto question = [&]() -> QMessageBox* {
        for (auto* open : view.findChildren<QMessageBox*>(QStringLiteral("zelto-connected-sale-quoted-confirmation")))
            if (open->isVisible())
                return open;
        return nullptr;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int sheets = 0;
        int clears = 0;
        view.setCheckoutSheet([&](View& panel) {
            ++sheets;
            return new QDialog(&panel);
        });
        View::Inputs in = inputs({line(QStringLiteral("a"), 4)});
        in.onClearOrder = [&] { ++clears; };
        in.draftQuote = c.quote;
        view.setInputs(in);
        ASSERT_TRUE(shown(QStringLiteral("zelto-connected-sale-quoted")));
        EXPECT_EQ(find<QLabel>(QStringLiteral("zelto-connected-sale-quoted-text"))->text(), c.mark);

        // "Cobrar" asks; going back leaves everything as it was.
        click(QStringLiteral("zelto-connected-sale-checkout"));
        ASSERT_TRUE(question());
        EXPECT_EQ(question()->informativeText(), c.question);
        // Neither the sheet nor the quote may start before the question is answered.
        EXPECT_EQ(sheets, 0);
        EXPECT_EQ(quotes, 0);
        // Closing the question counts as going back: no charge and no clearing.
        question()->reject();
        QApplication::processEvents();
        EXPECT_EQ(sheets, 0);
        EXPECT_EQ(clears, 0);
        // Charged anyway, as the person chose.
        click(QStringLiteral("zelto-connected-sale-checkout"));
        question()->findChild<QPushButton*>(QStringLiteral("zelto-connected-sale-quoted-charge"))->click();
        EXPECT_EQ(sheets, 1);
        EXPECT_TRUE(view.checkoutPresented());
        // Ends the presented checkout, so that the next press of the button starts from the
        // beginning and asks again.
        view.finishSale();
        // Lets the quote started by the charge finish, so that it isn't still under way when the
        // button is pressed below.
        service.advance(1s);
        QApplication::processEvents();
        // Emptied from the question, and from the order itself.
        click(QStringLiteral("zelto-connected-sale-checkout"));
        question()->findChild<QPushButton*>(QStringLiteral("zelto-connected-sale-quoted-clear-confirm"))->click();
        // The question was already a confirmation, so its own button empties the order without a
        // second one.
        EXPECT_EQ(clears, 1);
        QApplication::processEvents();
        // The button on the mark goes through the usual confirmation for clearing, which is looked
        // for among the visible boxes for the same reason as above.
        click(QStringLiteral("zelto-connected-sale-quoted-clear"));
        QMessageBox* confirmation = nullptr;
        for (auto* open : view.findChildren<QMessageBox*>(QStringLiteral("zelto-connected-sale-clear-confirmation")))
            confirmation = open->isVisible() ? open : confirmation;
        ASSERT_NE(confirmation, nullptr);
        confirmation->findChild<QPushButton*>(QStringLiteral("zelto-connected-sale-clear-confirm"))->click();
        EXPECT_EQ(clears, 2);
        QApplication::processEvents();
        // The charge in this case made a quote, and the next case expects none before its question
        // is answered.
        quotes = 0;
    }

    // A table's order is not the working order its quote holds.
    View::Inputs counter = inputs({line(QStringLiteral("serve-1"), 1)});
    // The quote is the same that showed its mark before, so what hides it now is the counter
    // title.
    counter.draftQuote = cases[0].quote;
    counter.counterTitle = QStringLiteral("Vivid · Mesa 2");
    view.setInputs(counter);
    EXPECT_FALSE(shown(QStringLiteral("zelto-connected-sale-quoted")));
    View::Inputs plain = inputs({line(QStringLiteral("a"), 1)});
    view.setInputs(plain);
    EXPECT_FALSE(shown(QStringLiteral("zelto-connected-sale-quoted")));
    click(QStringLiteral("zelto-connected-sale-checkout"));
    EXPECT_EQ(question(), nullptr) << "an order no quote holds is charged at once";
}

TEST_F(SaleViewTest, RecoveryRunsOnceShowsItsFailureAndTheReceiptOpensTheCheckout)
{
    View::Inputs in = inputs({line(QStringLiteral("a"), 1)});
    in.state = State::recovery(QStringLiteral("Zelto aún no pudo confirmar la venta."));
    // Replaces the fixture's action with one that takes a second and then fails, so the button can
    // be seen both while it works and afterwards.
    in.onReconcile = [this]() -> QCoro::Task<> {
        ++reconciles;
        co_await service.sleep(1s);
        throw ZeltoConnectedError::unavailable();
    };
    view.setInputs(in);
    EXPECT_EQ(find<QLabel>(QStringLiteral("zelto-connected-sale-recovery-message"))->text(),
              QStringLiteral("Zelto aún no pudo confirmar la venta."));
    // No callback for discarding is given here, and without it the recovery shows no such button.
    EXPECT_FALSE(shown(QStringLiteral("zelto-connected-sale-discard-unsent")));
    click(QStringLiteral("zelto-connected-sale-recover"));
    // The second press lands while the first is being answered; two reconciliations of one sale
    // must not run together.
    click(QStringLiteral("zelto-connected-sale-recover"));
    EXPECT_EQ(reconciles, 1);
    EXPECT_EQ(find<QPushButton>(QStringLiteral("zelto-connected-sale-recover"))->text(),
              QStringLiteral("Consultando Quembino…"));
    EXPECT_FALSE(enabled(QStringLiteral("zelto-connected-sale-recover")));
    service.advance(1s);
    EXPECT_EQ(failureLine(), QStringLiteral("No se pudo conectar con Quembino. Vuelve a intentar cuando tengas conexión."));
    // After a failure the button opens again, since the sale is still unresolved and has to be
    // asked about until it is settled.
    EXPECT_TRUE(enabled(QStringLiteral("zelto-connected-sale-recover")));

    EXPECT_FALSE(view.checkoutPresented());
    in.state = State::receipt(receipt());
    view.setInputs(in);
    // The receipt presents the checkout without a press, so the cashier sees that the sale went
    // through, and the failure of the last attempt goes away.
    EXPECT_TRUE(view.checkoutPresented());
    EXPECT_EQ(failureLine(), QString());
    EXPECT_EQ(find<QLabel>(QStringLiteral("zelto-connected-sale-folio"))->text(), QStringLiteral("F-100"));
}

// Discarding drops a sale for good, so it asks first. A refusal after the confirmation has no
// sheet to stay in and goes to the order's failure line.
TEST_F(SaleViewTest, DiscardingAsksFirstAndShowsARefusal)
{
    int discards = 0;
    View::Inputs in = inputs({line(QStringLiteral("a"), 1)});
    in.state = State::recovery(QStringLiteral("Pendiente."));
    in.onDiscardUnsent = [&] {
        ++discards;
        throw ZeltoError::invalid(QStringLiteral("Ya hay una operación en curso."));
    };
    view.setInputs(in);
    click(QStringLiteral("zelto-connected-sale-discard-unsent"));
    EXPECT_EQ(discards, 0);
    auto* confirmation = view.findChild<QMessageBox*>(QStringLiteral("zelto-connected-sale-discard-confirmation"));
    ASSERT_NE(confirmation, nullptr);
    // The callback runs once and throws, so the count reaches 1 even though nothing was discarded.
    confirmation->findChild<QPushButton*>(QStringLiteral("zelto-connected-sale-discard-confirm"))->click();
    EXPECT_EQ(discards, 1);
    EXPECT_EQ(failureLine(), QStringLiteral("Ya hay una operación en curso."));
}

// A sale whose answer was lost: searched once per press, its finding shown,
// given up only through the sheet that names what to hand back and asks why;
// another operator's sale offers no resend.
TEST_F(SaleViewTest, APendingSaleIsSearchedAndGivenUpOnlyWithAReason)
{
    int searches = 0;
    std::vector<QString> reasons;
    View::Inputs in = inputs({line(QStringLiteral("a"), 1)});
    in.state = State::recovery(QStringLiteral("Beto tiene una venta por $11.60 sin confirmar."));
    ZeltoConnectedPendingSale pending;
    // Another operator recorded the sale, so the panel leaves out the resend and offers the
    // search.
    pending.own = false;
    pending.recordedBy = QStringLiteral("Beto");
    pending.totalCents = 1160;
    pending.handBackCents = 1160;
    pending.canSearch = true;
    in.pendingSale = pending;
    in.onSearchPending = [&]() -> QCoro::Task<> {
        ++searches;
        co_await service.sleep(1s);
    };
    in.onAbandonPending = [&](const QString& reason) {
        reasons.push_back(reason);
        // The reason is recorded before the size is compared, so the first attempt is refused and
        // the second goes through.
        if (reasons.size() == 1)
            throw ZeltoError::invalid(QStringLiteral("Busca la venta en Quembino antes de anular el cobro pendiente."));
    };
    view.setInputs(in);
    EXPECT_FALSE(shown(QStringLiteral("zelto-connected-sale-recover"))) << "only its recorder resends it";
    EXPECT_TRUE(shown(QStringLiteral("zelto-connected-sale-search-pending")));
    // Giving up isn't offered until the inputs allow it with `canAbandon`, which is left unset
    // here.
    EXPECT_FALSE(shown(QStringLiteral("zelto-connected-sale-abandon-pending")));
    click(QStringLiteral("zelto-connected-sale-search-pending"));
    // The first search is still waiting at the service, so this press must not start another.
    click(QStringLiteral("zelto-connected-sale-search-pending"));
    EXPECT_EQ(searches, 1);
    EXPECT_EQ(find<QPushButton>(QStringLiteral("zelto-connected-sale-search-pending"))->text(),
              QStringLiteral("Buscando en Quembino…"));
    service.advance(1s);
    EXPECT_TRUE(enabled(QStringLiteral("zelto-connected-sale-search-pending")));

    // What the search found comes back through the inputs. Only now does the panel show the
    // finding and offer to give the sale up.
    pending.canAbandon = true;
    pending.finding = QStringLiteral("Quembino no tiene esta venta.");
    in.pendingSale = pending;
    view.setInputs(in);
    EXPECT_EQ(find<QLabel>(QStringLiteral("zelto-connected-sale-pending-finding"))->text(),
              QStringLiteral("Quembino no tiene esta venta."));
    click(QStringLiteral("zelto-connected-sale-abandon-pending"));
    // Pressing the control opens the sheet and nothing more; the callback waits for the reason and
    // its confirmation.
    EXPECT_TRUE(reasons.empty());
    QDialog* sheet = view.findChild<QDialog*>(QStringLiteral("zelto-connected-sale-abandon-sheet"));
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->findChild<QLabel*>(QStringLiteral("zelto-connected-sale-abandon-amount"))->text().contains("$11.60"));
    auto* confirm = sheet->findChild<QPushButton*>(QStringLiteral("zelto-connected-sale-abandon-confirm"));
    auto* reason = sheet->findChild<QLineEdit*>(QStringLiteral("zelto-connected-sale-abandon-reason"));
    EXPECT_FALSE(confirm->isEnabled()) << "no reason, no abandonment";
    // Blank characters don't count as a reason, so the confirmation must stay closed.
    reason->setText(QStringLiteral("  "));
    EXPECT_FALSE(confirm->isEnabled());
    reason->setText(QStringLiteral("Se devolvió el efectivo"));
    confirm->click();
    EXPECT_EQ(reasons, std::vector<QString>{QStringLiteral("Se devolvió el efectivo")});
    EXPECT_EQ(sheet->findChild<QLabel*>(QStringLiteral("zelto-connected-sale-abandon-error"))->text(),
              QStringLiteral("Busca la venta en Quembino antes de anular el cobro pendiente."));
    EXPECT_TRUE(sheet->isVisible()) << "a refusal keeps the sheet and its reason";
    // The text isn't typed again: the sheet kept it through the refusal, and this press sends the
    // same reason.
    confirm->click();
    EXPECT_EQ(reasons.size(), 2u);
    EXPECT_FALSE(sheet->isVisible());
}

// A card the terminal did not charge: the order is left owing it only
// through the sheet that asks why; a refusal keeps the sheet, success names
// the order in an alert.
TEST_F(SaleViewTest, AnUnchargedCardLeavesTheOrderOwingOnlyWithAReason)
{
    std::vector<QString> reasons;
    View::Inputs in = inputs({line(QStringLiteral("a"), 1)});
    in.state = State::recovery(QStringLiteral("El proveedor confirmó que este intento no se cobró."));
    // Here nothing is to be handed back, because the card was not charged; the amount named in the
    // sheet is what the order will owe.
    ZeltoConnectedPendingSale pending;
    pending.totalCents = 1160;
    pending.canLeaveUnpaid = true;
    pending.unpaidCents = 1160;
    in.pendingSale = pending;
    // Unlike giving up a sale, this takes time and returns a text, so the sheet has to hold its
    // confirmation closed until the answer arrives.
    in.onLeaveUnpaid = [&](const QString& reason) -> QCoro::Task<QString> {
        reasons.push_back(reason);
        co_await service.sleep(1s);
        if (reasons.size() == 1)
            throw ZeltoError::invalid(QStringLiteral("Consulta el cobro en la terminal antes de dejar el pedido con saldo "
                                                     "pendiente."));
        co_return QStringLiteral("El pedido F-1 quedó en Quembino con $11.60 por cobrar.");
    };
    view.setInputs(in);
    EXPECT_FALSE(shown(QStringLiteral("zelto-connected-sale-abandon-pending")));
    click(QStringLiteral("zelto-connected-sale-leave-unpaid"));
    // The sheet goes by the same name as the one that gives up a sale; its confirm button's text
    // tells which of the two it is.
    QDialog* sheet = view.findChild<QDialog*>(QStringLiteral("zelto-connected-sale-abandon-sheet"));
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->findChild<QLabel*>(QStringLiteral("zelto-connected-sale-abandon-amount"))->text().contains("$11.60"));
    auto* confirm = sheet->findChild<QPushButton*>(QStringLiteral("zelto-connected-sale-abandon-confirm"));
    EXPECT_EQ(confirm->text(), QStringLiteral("Dejar con saldo"));
    EXPECT_FALSE(confirm->isEnabled());
    sheet->findChild<QLineEdit*>(QStringLiteral("zelto-connected-sale-abandon-reason"))->setText(QStringLiteral("Rechazada"));
    confirm->click();
    EXPECT_FALSE(confirm->isEnabled()) << "one request at a time";
    service.advance(1s);
    EXPECT_EQ(sheet->findChild<QLabel*>(QStringLiteral("zelto-connected-sale-abandon-error"))->text(),
              QStringLiteral("Consulta el cobro en la terminal antes de dejar el pedido con saldo pendiente."));
    EXPECT_TRUE(sheet->isVisible());
    confirm->click();
    service.advance(1s);
    // Two entries with the same reason: the refused attempt and the repeated one, without typing
    // it again.
    EXPECT_EQ(reasons, (std::vector<QString>{QStringLiteral("Rechazada"), QStringLiteral("Rechazada")}));
    EXPECT_FALSE(sheet->isVisible());
    auto* notice = view.findChild<QMessageBox*>(QStringLiteral("zelto-connected-sale-left-unpaid"));
    ASSERT_NE(notice, nullptr);
    // The alert shows the returned text as it came; the view adds nothing to it.
    EXPECT_EQ(notice->text(), QStringLiteral("El pedido F-1 quedó en Quembino con $11.60 por cobrar."));
}

// The sheet that leaves a card part owing says what is known of the card:
// only the provider's word reads "not charged"; a charge in doubt is said to
// be unconfirmed, with where to look before charging again. While the
// terminal may still answer, the panel says why it waits and offers no way
// it would refuse.
TEST_F(SaleViewTest, TheCardLeftOwingIsCalledUnchargedOnlyOnTheProvidersWord)
{
    using Card = ZeltoConnectedPendingSale::Card;
    // Begins with a space because it is joined to the sentence about the card; it is the same for
    // the three cases.
    const QString owing = QStringLiteral(" El pedido queda en Quembino con $11.60 por cobrar y la caja vuelve a vender; se "
                                         "guarda quién lo dejó así, cuándo y por qué.");
    struct Case {
        const char* name;
        Card card;
        QString said;
    };
    // The three sentences keep apart what is known: nothing was sent, the provider denied the
    // charge, or nobody can tell. The last one must never read like the second, or the customer
    // could be charged twice.
    const std::vector<Case> cases = {
        {"never sent", Card::notSent, QStringLiteral("El cobro no se envió a la terminal.")},
        {"the provider said it was not charged", Card::notCharged,
         QStringLiteral("El proveedor confirmó que la tarjeta no se cobró.")},
        {"sent and never confirmed", Card::unconfirmed,
         QStringLiteral("No se pudo confirmar si la tarjeta se cobró: Quembino no registra el pago, pero la terminal pudo "
                        "haberlo cobrado. Revisa el registro de la terminal y el del banco antes de volver a cobrarle al "
                        "cliente.")},
    };
    // No callback to check the terminal is given, so the sheet has nothing to wait for and says
    // its text as soon as it opens.
    View::Inputs in = inputs({line(QStringLiteral("a"), 1)});
    in.state = State::recovery(QStringLiteral("El proveedor aún no tiene una referencia verificable."));
    in.terminalStatus = terminal();
    in.onLeaveUnpaid = [](const QString&) -> QCoro::Task<QString> { co_return QString(); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        in.pendingSale = owingCard(c.card);
        view.setInputs(in);
        EXPECT_FALSE(shown(QStringLiteral("zelto-connected-sale-pending-wait")));
        click(QStringLiteral("zelto-connected-sale-leave-unpaid"));
        QDialog* sheet = view.findChild<QDialog*>(QStringLiteral("zelto-connected-sale-abandon-sheet"));
        ASSERT_NE(sheet, nullptr);
        EXPECT_EQ(sheet->findChild<QLabel*>(QStringLiteral("zelto-connected-sale-abandon-amount"))->text(), c.said + owing);
        sheet->close();
        // Delivers the deletion the closed sheet left pending. Otherwise the next lookup by name
        // could find the old sheet with the previous case's text.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Within the ten minutes: the reason, the time and what to do instead
    // of a button that would only refuse.
    const QString waiting = QStringLiteral("No se pudo confirmar el cobro con tarjeta y la terminal aún puede registrarlo. "
                                           "Podrás dejar el pedido con saldo pendiente a partir de las 12:10.");
    // `canLeaveUnpaid` is not set this time; the panel gets the text in `waiting` instead and
    // shows it where the button would be.
    ZeltoConnectedPendingSale pending;
    pending.totalCents = 1160;
    pending.card = Card::unconfirmed;
    pending.unpaidCents = 1160;
    pending.waiting = waiting;
    in.pendingSale = pending;
    view.setInputs(in);
    EXPECT_FALSE(shown(QStringLiteral("zelto-connected-sale-leave-unpaid")));
    ASSERT_TRUE(shown(QStringLiteral("zelto-connected-sale-pending-wait")));
    // The pointer to the terminal's control is added by the view after the given text, so it can
    // be left out when there is no such control.
    EXPECT_EQ(find<QLabel>(QStringLiteral("zelto-connected-sale-pending-wait"))->text(),
              waiting + QStringLiteral(" Mientras tanto, consulta el cobro con «Ver cobro en terminal»."));

    // Without this register's card panel (another operator's charge) there
    // is no such control to point to.
    in.terminalStatus.reset();
    view.setInputs(in);
    EXPECT_FALSE(shown(QStringLiteral("zelto-connected-sale-terminal-open")));
    EXPECT_EQ(find<QLabel>(QStringLiteral("zelto-connected-sale-pending-wait"))->text(), waiting);
}

// A charge sent before the register started is spoken of only once the
// service answered about it: meanwhile the order says it asks, offers no way
// out, and when the service could not be asked it says only that, pointing
// to the control beside it that asks again.
TEST_F(SaleViewTest, AChargeNotYetAskedAboutIsNotSpokenOf)
{
    using Card = ZeltoConnectedPendingSale::Card;
    const QString silent = QStringLiteral("Quembino no responde. El cobro sigue en la terminal y no se enviará de nuevo.");
    // `checking` and `unread` are the two ways of not knowing yet: still asking, or asked without
    // an answer. `said` is what the panel shows in each.
    struct Case {
        const char* name;
        bool checking;
        std::optional<QString> unread;
        QString said;
    };
    const std::vector<Case> cases = {
        {"being asked about", true, std::nullopt, QStringLiteral("Consultando el cobro…")},
        {"the service silent", false, silent, silent + QStringLiteral(" Consulta el cobro con «Ver cobro en terminal».")},
    };
    View::Inputs in = inputs({line(QStringLiteral("a"), 1)});
    in.state = State::recovery(QStringLiteral("Consultando el cobro…"));
    in.terminalStatus = terminal();
    in.onLeaveUnpaid = [](const QString&) -> QCoro::Task<QString> { co_return QString(); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Not leavable, so the callback given above isn't enough by itself to offer the way out.
        ZeltoConnectedPendingSale pending = owingCard(Card::unconfirmed, false);
        pending.checkingCharge = c.checking;
        pending.chargeUnread = c.unread;
        in.pendingSale = pending;
        view.setInputs(in);
        EXPECT_FALSE(shown(QStringLiteral("zelto-connected-sale-leave-unpaid")));
        ASSERT_TRUE(shown(QStringLiteral("zelto-connected-sale-pending-wait")));
        EXPECT_EQ(find<QLabel>(QStringLiteral("zelto-connected-sale-pending-wait"))->text(), c.said);
        // The terminal's control stays open in both cases, since it is the one way to learn more
        // about the charge.
        EXPECT_TRUE(shown(QStringLiteral("zelto-connected-sale-terminal-open")));
        EXPECT_TRUE(find<QPushButton>(QStringLiteral("zelto-connected-sale-terminal-open"))->isEnabled());
    }
}

// Before the sheet that leaves the order owing says what the service holds
// of a charge confirmed neither way, the charge is read again: until the
// answer the sheet says it asks and takes no confirmation; a payment found
// meanwhile closes it (the order shows its sale), a read that fails says
// nothing of the payment.
TEST_F(SaleViewTest, TheSheetThatLeavesAChargeInDoubtReadsItAgainFirst)
{
    using Card = ZeltoConnectedPendingSale::Card;
    // This is the full text of the sheet for an unconfirmed card, the sentence about the card
    // followed by the one about the debt.
    const QString unconfirmed =
        QStringLiteral("No se pudo confirmar si la tarjeta se cobró: Quembino no registra el pago, pero la terminal pudo "
                       "haberlo cobrado. Revisa el registro de la terminal y el del banco antes de volver a cobrarle al "
                       "cliente. El pedido queda en Quembino con $11.60 por cobrar y la caja vuelve a vender; se guarda "
                       "quién lo dejó así, cuándo y por qué.");
    // The three results of reading the charge again; each leaves the sheet in a different
    // condition.
    enum class Answer { stillUnpaid, paid, unanswered };
    struct Case {
        const char* name;
        // For a payment found, the sheet closes and the two texts are not read; for a silent
        // service, it stays open but refuses to confirm.
        Answer answer;
        // The sheet after the answer: open, what it says, what it refuses with.
        bool open;
        QString said;
        QString refusal;
    };
    const std::vector<Case> cases = {
        {"still without the payment", Answer::stillUnpaid, true, unconfirmed, QString()},
        {"paid meanwhile", Answer::paid, false, QString(), QString()},
        {"the service silent", Answer::unanswered, true,
         QStringLiteral("No se pudo consultar el cobro en Quembino, así que no se sabe si registró el pago. Cierra esta "
                        "ventana y vuelve a intentarlo."),
         ZeltoConnectedError::unavailable().description()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        View::Inputs in = inputs({line(QStringLiteral("a"), 1)});
        in.state = State::recovery(QStringLiteral("Esperando el pago en la terminal."));
        in.terminalStatus = terminal();
        in.pendingSale = owingCard(Card::unconfirmed);
        in.onLeaveUnpaid = [](const QString&) -> QCoro::Task<QString> { co_return QString(); };
        int checks = 0;
        // `in` is captured by copy, as it was before this callback was set, while the rest is
        // captured by reference; the answer can then build its own inputs from it.
        in.onCheckTerminal = [&, in]() -> QCoro::Task<> {
            ++checks;
            co_await service.sleep(1s);
            if (c.answer == Answer::unanswered)
                throw ZeltoConnectedError::unavailable();
            if (c.answer == Answer::paid) {
                // A payment found comes in as it would from the model: the state turns to a
                // receipt and both the terminal and the pending sale are gone. The sheet has to
                // close on that change alone.
                View::Inputs paid = in;
                paid.state = State::receipt({});
                paid.terminalStatus.reset();
                paid.pendingSale.reset();
                view.setInputs(paid);
            }
        };
        view.setInputs(in);
        click(QStringLiteral("zelto-connected-sale-leave-unpaid"));
        QDialog* sheet = view.findChild<QDialog*>(QStringLiteral("zelto-connected-sale-abandon-sheet"));
        ASSERT_NE(sheet, nullptr);
        auto* said = sheet->findChild<QLabel*>(QStringLiteral("zelto-connected-sale-abandon-amount"));
        auto* confirm = sheet->findChild<QPushButton*>(QStringLiteral("zelto-connected-sale-abandon-confirm"));
        EXPECT_EQ(checks, 1) << "read again as the sheet opens";
        EXPECT_EQ(said->text(), QStringLiteral("Consultando el cobro…"));
        // A reason normally opens the confirmation, so its staying closed here is due to the
        // reading still under way.
        sheet->findChild<QLineEdit*>(QStringLiteral("zelto-connected-sale-abandon-reason"))->setText(QStringLiteral("Sin respuesta"));
        EXPECT_FALSE(confirm->isEnabled()) << "nothing is confirmed before the service said what it holds";
        service.advance(1s);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The sheet is looked up again because in the paid case it may have been deleted, and the
        // earlier pointer would then be dangling.
        sheet = view.findChild<QDialog*>(QStringLiteral("zelto-connected-sale-abandon-sheet"));
        EXPECT_EQ(sheet && sheet->isVisible(), c.open);
        // `said` and `confirm` belong to the sheet, so they may be used only when it is still
        // there.
        if (!c.open)
            continue;
        EXPECT_EQ(said->text(), c.said);
        // The text changed after the sheet had taken its size, and the longer one must still fit.
        EXPECT_EQ(LayoutCheck::faults(*sheet), QStringList()) << "said whole, in the room kept for it";
        EXPECT_EQ(sheet->findChild<QLabel*>(QStringLiteral("zelto-connected-sale-abandon-error"))->text(), c.refusal);
        // After a failed reading the confirmation stays closed even with a reason typed; the order
        // can't be left owing on an answer nobody gave.
        EXPECT_EQ(confirm->isEnabled(), c.refusal.isEmpty());
        sheet->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Opening the checkout cuts off previews still under way, because the quote now gives the amounts,
// but an answer already shown describes the order as it stands and may remain.
TEST_F(SaleViewTest, AnAnswerKeptBeforeTheCheckoutOpenedStaysWhileOneInFlightIsDropped)
{
    View::Inputs in = inputs({line(QStringLiteral("a"), 1)});
    view.setInputs(in);
    clock.advance(300ms);
    service.advance(1s);
    ASSERT_EQ(view.currentPreview(), display(11600));
    // The catalog revision changes and the checkout opens while that preview is asked.
    in.catalogRevision = 1;
    view.setInputs(in);
    clock.advance(300ms);
    // The second request has gone out and its answer is being held; that is the moment the
    // checkout opens.
    ASSERT_EQ(previews.size(), 2u);
    click(QStringLiteral("zelto-connected-sale-checkout"));
    service.advance(1s);
    // There is nothing to fall back on: the first answer was dropped with the old catalog revision
    // and the second came too late.
    EXPECT_EQ(view.currentPreview(), std::nullopt);

    View::Inputs other = inputs({line(QStringLiteral("b"), 1)});
    // Ending the sale comes before the new order, so that its preview is asked with no checkout
    // open.
    view.finishSale();
    view.setInputs(other);
    clock.advance(300ms);
    service.advance(1s);
    ASSERT_EQ(view.currentPreview(), display(11600));
    click(QStringLiteral("zelto-connected-sale-checkout"));
    // This time no request was under way, so opening the checkout has nothing to drop.
    EXPECT_EQ(view.currentPreview(), display(11600));
}

// The shortcut must obey the same conditions as the button. They are tried one at a time, so a
// missing guard shows up as an extra quote.
TEST_F(SaleViewTest, CommandReturnChargesOnlyWhileChargeIsEnabled)
{
    auto* shortcut = find<QShortcut>(QStringLiteral("zelto-connected-sale-checkout-shortcut"));
    View::Inputs in = inputs({line(QStringLiteral("a"), 1)});
    in.catalogActive = false;
    view.setInputs(in);
    // The signal is emitted by hand, which reaches the handler whatever the shortcut's own enabled
    // flag says.
    Q_EMIT shortcut->activated();
    EXPECT_EQ(quotes, 0);
    in.catalogActive = true;
    // The catalog is back, so quote-only is the one thing left to stop the charge.
    in.quoteOnly = true;
    view.setInputs(in);
    Q_EMIT shortcut->activated();
    EXPECT_EQ(quotes, 0);
    in.quoteOnly = false;
    view.setInputs(in);
    Q_EMIT shortcut->activated();
    // With both obstacles gone the same signal starts exactly one quote, which shows that the
    // earlier zeros were not due to a dead shortcut.
    EXPECT_EQ(quotes, 1);
}

}  // namespace
