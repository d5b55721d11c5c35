#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include "connected/sale/screen/ZeltoConnectedLineEditor.h"
#include "connected/sale/screen/ZeltoConnectedOrderDiscountEditor.h"
#include "connected/sale/screen/ZeltoConnectedSaleCartRow.h"
#include "connected/sale/screen/ZeltoConnectedSaleView.h"
#include "connected/session/ZeltoConnectedError.h"
#include "domain/ZeltoError.h"
#include "support/FakeClock.h"
#include "support/SpokenNames.h"

namespace {

using namespace std::chrono_literals;
using View = ZeltoConnectedSaleView;
using State = ZeltoConnectedSaleState;
using Phase = ZeltoConnectedCheckoutTerminalPhase;

ZeltoConnectedSaleLine line(const QString& id, int64_t quantity, std::optional<int64_t> price = 1000)
{
    ZeltoConnectedSaleLine result;
    result.id = id;
    result.name = QStringLiteral("Artículo ") + id;
    result.quantity = quantity;
    result.unitPriceCents = price;
    return result;
}

ZeltoConnectedSaleQuoteDisplay display(int64_t total)
{
    ZeltoConnectedSaleQuoteDisplay result;
    result.id = QStringLiteral("q-1");
    result.subtotalCents = total - total / 10;
    result.taxCents = total / 10;
    result.totalCents = total;
    return result;
}

ZeltoConnectedCheckoutTerminalStatus terminal()
{
    ZeltoConnectedCheckoutTerminalStatus status;
    status.phase = Phase::pending;
    status.orderFolio = QStringLiteral("T-77");
    return status;
}

ZeltoConnectedSaleReceiptDisplay receipt()
{
    ZeltoConnectedSaleReceiptDisplay result;
    result.folio = QStringLiteral("F-100");
    result.totalCents = 2000;
    return result;
}

// A panel over hand-made inputs whose actions record their calls. The
// service's answers wait on their own clock, released by the test.
class SaleViewTest : public ::testing::Test {
protected:
    SaleViewTest() : view(nullptr, clock)
    {
        view.resize(420, 800);
        view.show();
    }

    View::Inputs inputs(std::vector<ZeltoConnectedSaleLine> lines = {})
    {
        View::Inputs in;
        in.lines = std::move(lines);
        in.canEdit = true;
        in.canQuote = true;
        in.catalogActive = true;
        in.onSetQuantity = [this](const QString& id, int64_t quantity) {
            quantities.emplace_back(id, quantity);
            if (refuse)
                throw ZeltoError::invalid(*refuse);
        };
        in.onQuote = [this]() -> QCoro::Task<> {
            ++quotes;
            co_await service.sleep(1s);
            if (quoteFails)
                throw ZeltoConnectedError::unavailable();
        };
        in.onReconcile = [this]() -> QCoro::Task<> {
            ++reconciles;
            co_await service.sleep(1s);
        };
        in.onDone = [this] { ++dones; };
        in.onPreviewOrder = [this](const std::optional<QString>& customerID) -> QCoro::Task<ZeltoConnectedSaleQuoteDisplay> {
            previews.push_back(customerID);
            const int64_t total = previewTotal;
            const bool fails = previewFails;
            const std::exception_ptr refusal = previewRefusal;
            co_await service.sleep(1s);
            if (refusal)
                std::rethrow_exception(refusal);
            if (fails)
                throw ZeltoConnectedError::unavailable();
            co_return display(total);
        };
        return in;
    }

    template <typename T = QWidget>
    T* find(const QString& name) const
    {
        return view.findChild<T*>(name);
    }
    bool shown(const QString& name) const
    {
        const QWidget* widget = find(name);
        return widget && widget->isVisible();
    }
    bool enabled(const QString& name) const
    {
        const QWidget* widget = find(name);
        return widget && widget->isEnabled();
    }
    void click(const QString& name) { find<QPushButton>(name)->click(); }
    QString failureLine() const
    {
        const auto* line = find<QLabel>(QStringLiteral("zelto-connected-sale-error"));
        return line->isVisible() ? line->text() : QString();
    }
    QDialog* openDialog(const QString& name) const
    {
        for (QWidget* window : QApplication::topLevelWidgets())
            if (window->objectName() == name && window->isVisible())
                return qobject_cast<QDialog*>(window);
        return nullptr;
    }

    FakeClock clock;
    FakeClock service;
    View view;
    std::vector<std::pair<QString, int64_t>> quantities;
    std::optional<QString> refuse;
    int quotes = 0;
    bool quoteFails = false;
    int reconciles = 0;
    int dones = 0;
    std::vector<std::optional<QString>> previews;
    int64_t previewTotal = 11600;
    bool previewFails = false;
    // Thrown by the previews in place of their answer.
    std::exception_ptr previewRefusal;
};

// MARK: - Footer

TEST_F(SaleViewTest, TheFooterFollowsTheStateTheTerminalAndQuoteOnly)
{
    const QStringList footerPieces{
        QStringLiteral("zelto-connected-sale-terminal-open"), QStringLiteral("zelto-connected-sale-charging"),
        QStringLiteral("zelto-connected-sale-recover"),       QStringLiteral("zelto-connected-sale-discard-unsent"),
        QStringLiteral("zelto-connected-sale-view-receipt"),  QStringLiteral("zelto-connected-sale-amounts"),
        QStringLiteral("zelto-connected-sale-checkout"),      QStringLiteral("zelto-connected-sale-shortcut-cash"),
        QStringLiteral("zelto-connected-sale-create-quote"),  QStringLiteral("zelto-connected-sale-unavailable"),
    };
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
        in.unavailableReason = QStringLiteral("Abre un turno para cobrar.");
        in.onDiscardUnsent = [] {};
        in.onCompletePayment = [](const QString&, const ZeltoConnectedCheckoutInput&) -> QCoro::Task<> { co_return; };
        in.onOpenQuotes = [] {};
        if (c.terminal)
            in.terminalStatus = terminal();
        view.setInputs(in);
        for (const QString& piece : footerPieces)
            EXPECT_EQ(shown(piece), c.shown.contains(piece)) << piece.toStdString();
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
    for (QLabel* each : row->findChildren<QLabel*>())
        if (each->text() == long_.name)
            name = each;
    ASSERT_NE(name, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return name->isVisible(); }));
    QCoreApplication::processEvents();
    EXPECT_GE(name->height(), name->heightForWidth(name->width()));
}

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
    ZeltoConnectedSaleLine withTotal = line(QStringLiteral("t"), 0, std::nullopt);
    withTotal.lineTotalCents = 500;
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
        in.onPreviewOrder = nullptr;
        view.setInputs(in);
        EXPECT_EQ(shown(article), c.itemAmount.has_value());
        if (c.itemAmount) {
            const auto labels = find(article)->findChildren<QLabel*>();
            EXPECT_EQ(labels.last()->text(), *c.itemAmount);
        }
        EXPECT_EQ(shown(total), c.totalShown);
        EXPECT_EQ(find<QPushButton>(QStringLiteral("zelto-connected-sale-checkout"))->text(), QStringLiteral("Cobrar"));
        EXPECT_EQ(enabled(QStringLiteral("zelto-connected-sale-checkout")), !c.lines.empty());
    }
    EXPECT_EQ(find<QLabel>(QStringLiteral("zelto-connected-sale-total-amount")), nullptr);
    view.setInputs(inputs());
    EXPECT_EQ(find<QLabel>(QStringLiteral("zelto-connected-sale-total-amount"))->text(), QStringLiteral("$0.00"));
}

// MARK: - Live amounts

TEST_F(SaleViewTest, AQuickBurstOfChangesAsksForOnePreviewAndShowsIt)
{
    std::vector<ZeltoConnectedSaleLine> lines;
    for (const char* id : {"a", "b", "c"}) {
        lines.push_back(line(QString::fromLatin1(id), 1));
        view.setInputs(inputs(lines));
        clock.advance(100ms);
    }
    EXPECT_TRUE(previews.empty());
    clock.advance(200ms);
    ASSERT_EQ(previews.size(), 1u);
    EXPECT_EQ(previews[0], std::nullopt);
    EXPECT_TRUE(shown(QStringLiteral("zelto-connected-sale-article-amount")));
    service.advance(1s);
    EXPECT_EQ(view.currentPreview(), display(11600));
    EXPECT_TRUE(shown(QStringLiteral("zelto-connected-sale-preview-total")));
    EXPECT_FALSE(shown(QStringLiteral("zelto-connected-sale-article-amount")));
    EXPECT_EQ(find<QPushButton>(QStringLiteral("zelto-connected-sale-checkout"))->text(), QStringLiteral("Cobrar $116.00"));
    EXPECT_EQ(SpokenNames::of(*find<QPushButton>(QStringLiteral("zelto-connected-sale-checkout"))),
              QStringLiteral("Cobrar $116.00"));
    // Nothing changed: nothing more is asked.
    clock.advance(1s);
    EXPECT_EQ(previews.size(), 1u);
}

TEST_F(SaleViewTest, ALateAnswerForAChangedOrderIsNotShown)
{
    view.setInputs(inputs({line(QStringLiteral("a"), 1)}));
    clock.advance(300ms);
    ASSERT_EQ(previews.size(), 1u);
    // The quantity changes while the first answer is held at the service.
    previewTotal = 23200;
    view.setInputs(inputs({line(QStringLiteral("a"), 2)}));
    service.advance(1s);
    EXPECT_EQ(view.currentPreview(), std::nullopt);
    EXPECT_EQ(find<QPushButton>(QStringLiteral("zelto-connected-sale-checkout"))->text(), QStringLiteral("Cobrar"));
    clock.advance(300ms);
    ASSERT_EQ(previews.size(), 2u);
    service.advance(1s);
    EXPECT_EQ(view.currentPreview(), display(23200));
}

TEST_F(SaleViewTest, AFailedPreviewIsSilentAndTheArticleAmountShows)
{
    previewFails = true;
    view.setInputs(inputs({line(QStringLiteral("a"), 3, 1500)}));
    clock.advance(300ms);
    service.advance(1s);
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
    const Case cases[] = {
        {"no connection", ZeltoConnectedError::unavailable(), false},
        {"the service failing", ZeltoConnectedError::status(500), false},
        {"an answer that does not verify", ZeltoConnectedError::invalidResponse(), false},
        {"the session refused", ZeltoConnectedError::status(401), true},
        {"the operation forbidden to the account", ZeltoConnectedError::status(403), true},
        {"another account answering", ZeltoConnectedError::accountChanged(), true},
    };
    int64_t quantity = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        previewRefusal = std::make_exception_ptr(c.failure);
        view.setInputs(inputs({line(QStringLiteral("a"), quantity++, 1500)}));
        clock.advance(300ms);
        service.advance(1s);
        EXPECT_EQ(view.currentPreview(), std::nullopt);
        EXPECT_EQ(shown(QStringLiteral("zelto-connected-sale-preview-failure")), c.said);
        if (c.said) {
            EXPECT_EQ(find<QLabel>(QStringLiteral("zelto-connected-sale-preview-failure"))->text(), c.failure.description());
        }
        EXPECT_EQ(failureLine(), QString()) << "the order's own failure line stays free";
        EXPECT_TRUE(shown(QStringLiteral("zelto-connected-sale-article-amount")));
    }
    previewRefusal = nullptr;
    view.setInputs(inputs({line(QStringLiteral("a"), quantity, 1500)}));
    clock.advance(300ms);
    service.advance(1s);
    EXPECT_EQ(view.currentPreview(), display(11600));
    EXPECT_FALSE(shown(QStringLiteral("zelto-connected-sale-preview-failure")));
}

TEST_F(SaleViewTest, ARevisionBumpAloneAsksAgainAndNothingIsAskedWithoutAnOrderToPrice)
{
    View::Inputs in = inputs({line(QStringLiteral("a"), 1)});
    view.setInputs(in);
    clock.advance(300ms);
    service.advance(1s);
    ASSERT_EQ(previews.size(), 1u);
    in.catalogRevision = 1;
    view.setInputs(in);
    // The old answer describes another catalog: it is gone at once.
    EXPECT_EQ(view.currentPreview(), std::nullopt);
    clock.advance(300ms);
    EXPECT_EQ(previews.size(), 2u);
    in.draftRevision = 1;
    view.setInputs(in);
    clock.advance(300ms);
    EXPECT_EQ(previews.size(), 3u);
    service.advance(1s);

    struct Case {
        const char* name;
        std::function<void(View::Inputs&)> change;
    };
    const Case quiet[] = {
        {"empty order", [](View::Inputs& i) { i.lines.clear(); }},
        {"cannot quote", [](View::Inputs& i) { i.canQuote = false; }},
        {"catalog not on screen", [](View::Inputs& i) { i.catalogActive = false; }},
        {"no preview action", [](View::Inputs& i) { i.onPreviewOrder = nullptr; }},
    };
    for (const Case& c : quiet) {
        SCOPED_TRACE(c.name);
        previews.clear();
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
    view.beginQuote();
    EXPECT_EQ(quotes, 1);
    EXPECT_TRUE(view.quoteStarting());
    EXPECT_TRUE(view.checkoutPresented());
    EXPECT_FALSE(enabled(QStringLiteral("zelto-connected-sale-checkout")));
    quoteFails = true;
    service.advance(1s);
    EXPECT_FALSE(view.quoteStarting());
    EXPECT_EQ(view.quoteFailure(),
              QStringLiteral("No se pudo conectar con Quembino. Vuelve a intentar cuando tengas conexión."));

    const State busy[] = {State::charging(display(1000)), State::recovery(QStringLiteral("Pendiente.")),
                          State::receipt(receipt()), State::quoting()};
    for (const State& state : busy) {
        View::Inputs in = inputs({line(QStringLiteral("a"), 1)});
        in.state = state;
        view.setInputs(in);
        view.beginQuote();
        view.openCheckout(std::nullopt);
    }
    EXPECT_EQ(quotes, 1);
}

TEST_F(SaleViewTest, AQuickPaymentOpensTheCheckoutOnItsMethodAndQuotesForTheCustomer)
{
    std::vector<std::optional<QString>> quotedFor;
    View::Inputs in = inputs({line(QStringLiteral("a"), 1)});
    in.onCompletePayment = [](const QString&, const ZeltoConnectedCheckoutInput&) -> QCoro::Task<> { co_return; };
    in.onQuoteForCustomer = [&](const std::optional<QString>& id) -> QCoro::Task<> {
        quotedFor.push_back(id);
        co_return;
    };
    in.storedCustomer = ZeltoConnectedCheckoutCustomer{QStringLiteral("c-1"), QStringLiteral("Ana"), false, 0, 0};
    in.onStoreCustomer = [](const std::optional<ZeltoConnectedCheckoutCustomer>&) {};
    int sheets = 0;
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
    in.onRequestDiscount = [&]() -> QCoro::Task<QString> {
        ++requests;
        co_await service.sleep(1s);
        throw ZeltoError::invalid(QStringLiteral("Escribe un motivo de 3 a 500 caracteres para solicitar la autorización."));
    };
    in.onReadDiscountRules = [&]() -> QCoro::Task<> {
        ++reads;
        co_return;
    };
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
    view.openCheckout(std::nullopt);
    EXPECT_EQ(sheets, 0) << "no total the charge would refuse";

    auto* action = find<QPushButton>(QStringLiteral("zelto-connected-sale-discount-mark-action"));
    EXPECT_EQ(action->text(), QStringLiteral("Solicitar autorización"));
    action->click();
    action->click();
    EXPECT_EQ(requests, 1);
    service.advance(1s);
    ASSERT_TRUE(shown(QStringLiteral("zelto-connected-sale-discount-mark-failure")));
    EXPECT_EQ(find<QLabel>(QStringLiteral("zelto-connected-sale-discount-mark-failure"))->text(),
              QStringLiteral("Escribe un motivo de 3 a 500 caracteres para solicitar la autorización."));

    in.discountMark = ZeltoConnectedDiscountMark{
        QStringLiteral("El descuento de 10% supera tu límite de 5%. Estado de la autorización: Pendiente."), false, true};
    view.setInputs(in);
    EXPECT_FALSE(shown(QStringLiteral("zelto-connected-sale-discount-mark-failure"))) << "said of the mark it was pressed on";
    EXPECT_EQ(action->text(), QStringLiteral("Consultar autorización"));
    EXPECT_EQ(SpokenNames::of(*action), QStringLiteral("Consultar autorización")) << "what it does now, as it reads";
    action->click();
    EXPECT_EQ(reads, 1);

    // Authorised: the mark says so, in green, and the order is charged.
    in.discountMark = ZeltoConnectedDiscountMark{
        QStringLiteral("El descuento de 10% supera tu límite de 5%. Autorizada: puedes cobrar."), false, false, true};
    view.setInputs(in);
    EXPECT_EQ(find<QLabel>(QStringLiteral("zelto-connected-sale-discount-mark-text"))->text(), in.discountMark->text);
    EXPECT_TRUE(find<QLabel>(QStringLiteral("zelto-connected-sale-discount-mark-text"))->styleSheet().contains("#2e7d32"));
    EXPECT_FALSE(shown(QStringLiteral("zelto-connected-sale-discount-mark-action")));
    EXPECT_TRUE(enabled(QStringLiteral("zelto-connected-sale-checkout")));

    in.discountMark.reset();
    view.setInputs(in);
    EXPECT_FALSE(shown(QStringLiteral("zelto-connected-sale-discount-mark")));
    EXPECT_TRUE(enabled(QStringLiteral("zelto-connected-sale-checkout")));
}

// An order whose articles are in a quote says so where the cashier looks,
// with the quote's folio and, once converted, the order it became; it
// offers to empty itself, and charging it asks first, naming that order.
TEST_F(SaleViewTest, AQuotedOrderSaysWhereItsArticlesAreAndAsksBeforeCharging)
{
    struct Case {
        const char* name;
        ZeltoConnectedDraftQuote quote;
        QString mark;
        QString question;
    };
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
        EXPECT_EQ(sheets, 0);
        EXPECT_EQ(quotes, 0);
        question()->reject();
        QApplication::processEvents();
        EXPECT_EQ(sheets, 0);
        EXPECT_EQ(clears, 0);
        // Charged anyway, as the person chose.
        click(QStringLiteral("zelto-connected-sale-checkout"));
        question()->findChild<QPushButton*>(QStringLiteral("zelto-connected-sale-quoted-charge"))->click();
        EXPECT_EQ(sheets, 1);
        EXPECT_TRUE(view.checkoutPresented());
        view.finishSale();
        service.advance(1s);
        QApplication::processEvents();
        // Emptied from the question, and from the order itself.
        click(QStringLiteral("zelto-connected-sale-checkout"));
        question()->findChild<QPushButton*>(QStringLiteral("zelto-connected-sale-quoted-clear-confirm"))->click();
        EXPECT_EQ(clears, 1);
        QApplication::processEvents();
        click(QStringLiteral("zelto-connected-sale-quoted-clear"));
        QMessageBox* confirmation = nullptr;
        for (auto* open : view.findChildren<QMessageBox*>(QStringLiteral("zelto-connected-sale-clear-confirmation")))
            confirmation = open->isVisible() ? open : confirmation;
        ASSERT_NE(confirmation, nullptr);
        confirmation->findChild<QPushButton*>(QStringLiteral("zelto-connected-sale-clear-confirm"))->click();
        EXPECT_EQ(clears, 2);
        QApplication::processEvents();
        quotes = 0;
    }

    // A table's order is not the working order its quote holds.
    View::Inputs counter = inputs({line(QStringLiteral("serve-1"), 1)});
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
    in.onReconcile = [this]() -> QCoro::Task<> {
        ++reconciles;
        co_await service.sleep(1s);
        throw ZeltoConnectedError::unavailable();
    };
    view.setInputs(in);
    EXPECT_EQ(find<QLabel>(QStringLiteral("zelto-connected-sale-recovery-message"))->text(),
              QStringLiteral("Zelto aún no pudo confirmar la venta."));
    EXPECT_FALSE(shown(QStringLiteral("zelto-connected-sale-discard-unsent")));
    click(QStringLiteral("zelto-connected-sale-recover"));
    click(QStringLiteral("zelto-connected-sale-recover"));
    EXPECT_EQ(reconciles, 1);
    EXPECT_EQ(find<QPushButton>(QStringLiteral("zelto-connected-sale-recover"))->text(),
              QStringLiteral("Consultando Quembino…"));
    EXPECT_FALSE(enabled(QStringLiteral("zelto-connected-sale-recover")));
    service.advance(1s);
    EXPECT_EQ(failureLine(), QStringLiteral("No se pudo conectar con Quembino. Vuelve a intentar cuando tengas conexión."));
    EXPECT_TRUE(enabled(QStringLiteral("zelto-connected-sale-recover")));

    EXPECT_FALSE(view.checkoutPresented());
    in.state = State::receipt(receipt());
    view.setInputs(in);
    EXPECT_TRUE(view.checkoutPresented());
    EXPECT_EQ(failureLine(), QString());
    EXPECT_EQ(find<QLabel>(QStringLiteral("zelto-connected-sale-folio"))->text(), QStringLiteral("F-100"));
}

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
        if (reasons.size() == 1)
            throw ZeltoError::invalid(QStringLiteral("Busca la venta en Quembino antes de anular el cobro pendiente."));
    };
    view.setInputs(in);
    EXPECT_FALSE(shown(QStringLiteral("zelto-connected-sale-recover"))) << "only its recorder resends it";
    EXPECT_TRUE(shown(QStringLiteral("zelto-connected-sale-search-pending")));
    EXPECT_FALSE(shown(QStringLiteral("zelto-connected-sale-abandon-pending")));
    click(QStringLiteral("zelto-connected-sale-search-pending"));
    click(QStringLiteral("zelto-connected-sale-search-pending"));
    EXPECT_EQ(searches, 1);
    EXPECT_EQ(find<QPushButton>(QStringLiteral("zelto-connected-sale-search-pending"))->text(),
              QStringLiteral("Buscando en Quembino…"));
    service.advance(1s);
    EXPECT_TRUE(enabled(QStringLiteral("zelto-connected-sale-search-pending")));

    pending.canAbandon = true;
    pending.finding = QStringLiteral("Quembino no tiene esta venta.");
    in.pendingSale = pending;
    view.setInputs(in);
    EXPECT_EQ(find<QLabel>(QStringLiteral("zelto-connected-sale-pending-finding"))->text(),
              QStringLiteral("Quembino no tiene esta venta."));
    click(QStringLiteral("zelto-connected-sale-abandon-pending"));
    EXPECT_TRUE(reasons.empty());
    QDialog* sheet = view.findChild<QDialog*>(QStringLiteral("zelto-connected-sale-abandon-sheet"));
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->findChild<QLabel*>(QStringLiteral("zelto-connected-sale-abandon-amount"))->text().contains("$11.60"));
    auto* confirm = sheet->findChild<QPushButton*>(QStringLiteral("zelto-connected-sale-abandon-confirm"));
    auto* reason = sheet->findChild<QLineEdit*>(QStringLiteral("zelto-connected-sale-abandon-reason"));
    EXPECT_FALSE(confirm->isEnabled()) << "no reason, no abandonment";
    reason->setText(QStringLiteral("  "));
    EXPECT_FALSE(confirm->isEnabled());
    reason->setText(QStringLiteral("Se devolvió el efectivo"));
    confirm->click();
    EXPECT_EQ(reasons, std::vector<QString>{QStringLiteral("Se devolvió el efectivo")});
    EXPECT_EQ(sheet->findChild<QLabel*>(QStringLiteral("zelto-connected-sale-abandon-error"))->text(),
              QStringLiteral("Busca la venta en Quembino antes de anular el cobro pendiente."));
    EXPECT_TRUE(sheet->isVisible()) << "a refusal keeps the sheet and its reason";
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
    ZeltoConnectedPendingSale pending;
    pending.totalCents = 1160;
    pending.canLeaveUnpaid = true;
    pending.unpaidCents = 1160;
    in.pendingSale = pending;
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
    EXPECT_EQ(reasons, (std::vector<QString>{QStringLiteral("Rechazada"), QStringLiteral("Rechazada")}));
    EXPECT_FALSE(sheet->isVisible());
    auto* notice = view.findChild<QMessageBox*>(QStringLiteral("zelto-connected-sale-left-unpaid"));
    ASSERT_NE(notice, nullptr);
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
    const QString owing = QStringLiteral(" El pedido queda en Quembino con $11.60 por cobrar y la caja vuelve a vender; se "
                                         "guarda quién lo dejó así, cuándo y por qué.");
    struct Case {
        const char* name;
        Card card;
        QString said;
    };
    const std::vector<Case> cases = {
        {"never sent", Card::notSent, QStringLiteral("El cobro no se envió a la terminal.")},
        {"the provider said it was not charged", Card::notCharged,
         QStringLiteral("El proveedor confirmó que la tarjeta no se cobró.")},
        {"sent and never confirmed", Card::unconfirmed,
         QStringLiteral("No se pudo confirmar si la tarjeta se cobró: Quembino no registra el pago, pero la terminal pudo "
                        "haberlo cobrado. Revisa el registro de la terminal y el del banco antes de volver a cobrarle al "
                        "cliente.")},
    };
    View::Inputs in = inputs({line(QStringLiteral("a"), 1)});
    in.state = State::recovery(QStringLiteral("El proveedor aún no tiene una referencia verificable."));
    in.terminalStatus = terminal();
    in.onLeaveUnpaid = [](const QString&) -> QCoro::Task<QString> { co_return QString(); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZeltoConnectedPendingSale pending;
        pending.totalCents = 1160;
        pending.card = c.card;
        pending.canLeaveUnpaid = true;
        pending.unpaidCents = 1160;
        in.pendingSale = pending;
        view.setInputs(in);
        EXPECT_FALSE(shown(QStringLiteral("zelto-connected-sale-pending-wait")));
        click(QStringLiteral("zelto-connected-sale-leave-unpaid"));
        QDialog* sheet = view.findChild<QDialog*>(QStringLiteral("zelto-connected-sale-abandon-sheet"));
        ASSERT_NE(sheet, nullptr);
        EXPECT_EQ(sheet->findChild<QLabel*>(QStringLiteral("zelto-connected-sale-abandon-amount"))->text(), c.said + owing);
        sheet->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Within the ten minutes: the reason, the time and what to do instead
    // of a button that would only refuse.
    const QString waiting = QStringLiteral("No se pudo confirmar el cobro con tarjeta y la terminal aún puede registrarlo. "
                                           "Podrás dejar el pedido con saldo pendiente a partir de las 12:10.");
    ZeltoConnectedPendingSale pending;
    pending.totalCents = 1160;
    pending.card = Card::unconfirmed;
    pending.unpaidCents = 1160;
    pending.waiting = waiting;
    in.pendingSale = pending;
    view.setInputs(in);
    EXPECT_FALSE(shown(QStringLiteral("zelto-connected-sale-leave-unpaid")));
    ASSERT_TRUE(shown(QStringLiteral("zelto-connected-sale-pending-wait")));
    EXPECT_EQ(find<QLabel>(QStringLiteral("zelto-connected-sale-pending-wait"))->text(), waiting);
}

// MARK: - Sale functions

TEST_F(SaleViewTest, SaleFunctionsAreShownAndEnabledByTheInputsGiven)
{
    const QString header = QStringLiteral("zelto-connected-sale-functions");
    const QStringList ids{
        QStringLiteral("zelto-connected-sale-open-quotes"), QStringLiteral("zelto-connected-sale-pause"),
        QStringLiteral("zelto-connected-sale-held"),        QStringLiteral("zelto-connected-sale-note"),
        QStringLiteral("zelto-connected-sale-quote-only"),  QStringLiteral("zelto-connected-sale-discount"),
        QStringLiteral("zelto-connected-sale-stock-exception"), QStringLiteral("zelto-connected-sale-clear-order"),
    };
    const auto everything = [this](View::Inputs& in) {
        in.onOpenQuotes = [] {};
        in.onPause = [] {};
        in.onResume = [](const QUuid&) {};
        in.onSaveNote = [](const QString&) {};
        in.onToggleQuoteOnly = [] {};
        in.onApplyDiscount = [](const std::optional<ZeltoConnectedOrderDiscount>&, const QString&) -> QCoro::Task<> { co_return; };
        in.onToggleStockException = [] {};
        in.onClearOrder = [] {};
        in.heldDrafts.push_back({});
        in.heldDrafts.push_back({});
        in.heldCounters.resize(1);
        (void)this;
    };
    struct Case {
        const char* name;
        std::function<void(View::Inputs&)> setUp;
        bool group;
        QStringList present;
        QStringList disabled;
    };
    const Case cases[] = {
        {"nothing given", [](View::Inputs&) {}, false, {}, {}},
        {"only quotes", [](View::Inputs& in) { in.onOpenQuotes = [] {}; }, true,
         {QStringLiteral("zelto-connected-sale-open-quotes")}, {}},
        {"everything", everything, true, ids, {}},
        {"counter order open", [&](View::Inputs& in) {
             everything(in);
             in.counterTitle = QStringLiteral("Vivid · Mesa 4");
         }, false, {}, {}},
        {"catalog hidden", [&](View::Inputs& in) {
             everything(in);
             in.catalogActive = false;
         }, true, ids, {QStringLiteral("zelto-connected-sale-pause")}},
        {"empty order", [&](View::Inputs& in) {
             everything(in);
             in.lines.clear();
         }, true, ids,
         {QStringLiteral("zelto-connected-sale-pause"), QStringLiteral("zelto-connected-sale-discount"),
          QStringLiteral("zelto-connected-sale-clear-order")}},
        {"nothing held", [&](View::Inputs& in) {
             everything(in);
             in.heldDrafts = {};
             in.heldCounters.clear();
         }, true, ids, {QStringLiteral("zelto-connected-sale-held")}},
        {"quote only", [&](View::Inputs& in) {
             everything(in);
             in.quoteOnly = true;
         }, true, ids, {QStringLiteral("zelto-connected-sale-stock-exception")}},
        {"stock exception on with lines", [&](View::Inputs& in) {
             everything(in);
             in.stockException = true;
         }, true, ids, {QStringLiteral("zelto-connected-sale-stock-exception")}},
        {"on the receipt", [&](View::Inputs& in) {
             everything(in);
             in.state = State::receipt(receipt());
         }, true, ids,
         {QStringLiteral("zelto-connected-sale-pause"), QStringLiteral("zelto-connected-sale-held"),
          QStringLiteral("zelto-connected-sale-note"), QStringLiteral("zelto-connected-sale-quote-only"),
          QStringLiteral("zelto-connected-sale-discount"), QStringLiteral("zelto-connected-sale-stock-exception"),
          QStringLiteral("zelto-connected-sale-clear-order")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        View::Inputs in = inputs({line(QStringLiteral("a"), 1)});
        c.setUp(in);
        view.setInputs(in);
        EXPECT_EQ(shown(header), c.group);
        if (c.group && !shown(QStringLiteral("zelto-connected-sale-open-quotes"))
            && !shown(QStringLiteral("zelto-connected-sale-clear-order")))
            click(header);
        for (const QString& id : ids) {
            EXPECT_EQ(shown(id), c.present.contains(id)) << id.toStdString();
            if (c.present.contains(id)) {
                EXPECT_EQ(enabled(id), !c.disabled.contains(id)) << id.toStdString();
            }
        }
    }
    View::Inputs in = inputs({line(QStringLiteral("a"), 1)});
    everything(in);
    in.draftNote = QStringLiteral("Sin cebolla");
    view.setInputs(in);
    EXPECT_EQ(find<QPushButton>(QStringLiteral("zelto-connected-sale-held"))->text(),
              QStringLiteral("Órdenes en espera (3)"));
    EXPECT_EQ(find<QPushButton>(QStringLiteral("zelto-connected-sale-note"))->text(), QStringLiteral("Editar nota"));
}

TEST_F(SaleViewTest, TheHundredAndFirstPauseShowsTheModelsRefusal)
{
    int held = 0;
    View::Inputs in = inputs({line(QStringLiteral("a"), 1)});
    in.onOpenQuotes = [] {};
    in.onPause = [&] {
        if (held == 100)
            throw ZeltoError::invalid(QStringLiteral("Recupera una de las 100 órdenes en espera."));
        ++held;
    };
    view.setInputs(in);
    click(QStringLiteral("zelto-connected-sale-functions"));
    for (int i = 0; i < 100; ++i)
        click(QStringLiteral("zelto-connected-sale-pause"));
    EXPECT_EQ(held, 100);
    EXPECT_EQ(failureLine(), QString());
    click(QStringLiteral("zelto-connected-sale-pause"));
    EXPECT_EQ(failureLine(), QStringLiteral("Recupera una de las 100 órdenes en espera."));
    // The hidden command follows the same rule: not while the catalog is away.
    in.catalogActive = false;
    view.setInputs(in);
    held = 0;
    Q_EMIT find<QShortcut>(QStringLiteral("zelto-connected-sale-pause-shortcut"))->activated();
    EXPECT_EQ(held, 0);
    in.catalogActive = true;
    view.setInputs(in);
    Q_EMIT find<QShortcut>(QStringLiteral("zelto-connected-sale-pause-shortcut"))->activated();
    EXPECT_EQ(held, 1);
    EXPECT_EQ(failureLine(), QString());
}

TEST_F(SaleViewTest, ConsultingAHeldCounterOrderOpensItOnceTheSheetHasClosed)
{
    std::vector<QString> opened;
    ZeltoConnectedHeldCounterOrder table;
    table.kind = ZeltoConnectedHeldCounterOrder::Kind::serve;
    table.reference = QStringLiteral("42");
    table.label = QStringLiteral("Mesa 4");
    View::Inputs in = inputs({line(QStringLiteral("a"), 1)});
    in.onOpenQuotes = [] {};
    in.onResume = [](const QUuid&) {};
    in.heldCounters = {table};
    in.onOpenCounter = [&](const ZeltoConnectedHeldCounterOrder& order) { opened.push_back(order.id()); };
    view.setInputs(in);
    click(QStringLiteral("zelto-connected-sale-functions"));

    // Closed without a choice: nothing opens.
    click(QStringLiteral("zelto-connected-sale-held"));
    QDialog* sheet = openDialog(QStringLiteral("zelto-connected-sale-held-orders"));
    ASSERT_NE(sheet, nullptr);
    sheet->findChild<QPushButton*>(QStringLiteral("zelto-connected-sale-held-close"))->click();
    EXPECT_TRUE(opened.empty());

    click(QStringLiteral("zelto-connected-sale-held"));
    sheet = openDialog(QStringLiteral("zelto-connected-sale-held-orders"));
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->findChild<QLabel*>() != nullptr);
    sheet->findChild<QPushButton*>(QStringLiteral("zelto-connected-sale-consult-serve:42"))->click();
    EXPECT_EQ(opened, std::vector<QString>{QStringLiteral("serve:42")});
    EXPECT_EQ(openDialog(QStringLiteral("zelto-connected-sale-held-orders")), nullptr);
    // Reopened and closed again: still one opening.
    click(QStringLiteral("zelto-connected-sale-held"));
    openDialog(QStringLiteral("zelto-connected-sale-held-orders"))->reject();
    EXPECT_EQ(opened.size(), 1u);
}

TEST_F(SaleViewTest, AFailedResumeKeepsTheHeldSheetOpenWithTheMessage)
{
    View::Inputs in = inputs({line(QStringLiteral("a"), 1)});
    in.onOpenQuotes = [] {};
    ZeltoConnectedOrderDraft draft;
    draft.id = QUuid::createUuid();
    draft.lines.resize(1);
    draft.lines[0].quantity = 1;
    in.heldDrafts.push_back(draft);
    in.onResume = [](const QUuid&) { throw ZeltoError::invalid(QStringLiteral("No se pudo guardar.")); };
    view.setInputs(in);
    click(QStringLiteral("zelto-connected-sale-functions"));
    click(QStringLiteral("zelto-connected-sale-held"));
    QDialog* sheet = openDialog(QStringLiteral("zelto-connected-sale-held-orders"));
    ASSERT_NE(sheet, nullptr);
    const QStringList texts = [&] {
        QStringList all;
        for (auto* label : sheet->findChildren<QLabel*>())
            all << label->text();
        return all;
    }();
    EXPECT_TRUE(texts.contains(QStringLiteral("Público general")));
    EXPECT_TRUE(std::any_of(texts.begin(), texts.end(),
                            [](const QString& t) { return t.startsWith(QStringLiteral("1 artículos · ")); }));
    sheet->findChild<QPushButton*>(QStringLiteral("zelto-connected-sale-resume-")
                                   + draft.id.toString(QUuid::WithoutBraces))
        ->click();
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->findChild<QLabel*>(QStringLiteral("zelto-connected-sale-held-error"))->text(),
              QStringLiteral("No se pudo guardar."));
}

// MARK: - Lines and changes

TEST_F(SaleViewTest, RowsFollowTheLinesAndTheirLimits)
{
    ZeltoConnectedSaleLine capped = line(QStringLiteral("b"), 3);
    capped.maximumQuantity = 3;
    view.setInputs(inputs({line(QStringLiteral("a"), 1), capped, line(QStringLiteral("c"), 2)}));
    EXPECT_EQ(find<QLabel>(QStringLiteral("zelto-connected-sale-units"))->text(), QStringLiteral("6 artículos"));
    EXPECT_FALSE(enabled(QStringLiteral("zelto-connected-sale-decrease-a")));
    EXPECT_TRUE(enabled(QStringLiteral("zelto-connected-sale-increase-a")));
    EXPECT_FALSE(enabled(QStringLiteral("zelto-connected-sale-increase-b")));
    EXPECT_TRUE(enabled(QStringLiteral("zelto-connected-sale-decrease-b")));
    find<QToolButton>(QStringLiteral("zelto-connected-sale-remove-a"))->click();
    find<QToolButton>(QStringLiteral("zelto-connected-sale-increase-c"))->click();
    EXPECT_EQ(quantities, (std::vector<std::pair<QString, int64_t>>{{QStringLiteral("a"), 0}, {QStringLiteral("c"), 3}}));

    refuse = QStringLiteral("Ajusta las cantidades a la existencia disponible antes de cobrar.");
    find<QToolButton>(QStringLiteral("zelto-connected-sale-increase-a"))->click();
    EXPECT_EQ(failureLine(), *refuse);
    refuse.reset();
    find<QToolButton>(QStringLiteral("zelto-connected-sale-increase-a"))->click();
    EXPECT_EQ(failureLine(), QString());

    View::Inputs frozen = inputs({line(QStringLiteral("a"), 2)});
    frozen.terminalStatus = terminal();
    view.setInputs(frozen);
    for (const char* id : {"zelto-connected-sale-decrease-a", "zelto-connected-sale-increase-a",
                           "zelto-connected-sale-remove-a", "zelto-connected-sale-quantity-a"})
        EXPECT_FALSE(enabled(QString::fromLatin1(id))) << id;
    EXPECT_EQ(find<QLabel>(QStringLiteral("zelto-connected-sale-folio"))->text(), QStringLiteral("T-77"));

    view.setInputs(inputs({line(QStringLiteral("a"), 1)}));
    EXPECT_EQ(find<QLabel>(QStringLiteral("zelto-connected-sale-units"))->text(), QStringLiteral("1 artículo"));
    View::Inputs empty = inputs();
    view.setInputs(empty);
    EXPECT_TRUE(shown(QStringLiteral("zelto-connected-sale-empty")));
    EXPECT_FALSE(shown(QStringLiteral("zelto-connected-sale-units")));
    empty.state = State::charging(display(0));
    view.setInputs(empty);
    EXPECT_FALSE(shown(QStringLiteral("zelto-connected-sale-empty")));
}

// A table's part paid by amount takes what it covers of each article,
// whole or not: each of its lines shows its amount, with no count of units
// beside it nor in the heading; a part by units shows its units.
TEST_F(SaleViewTest, ATablePartPaidByAmountShowsItsLinesByTheirAmounts)
{
    const auto tableLine = [](const char* id, const char* name, int64_t quantity, int64_t cents, bool byAmount) {
        ZeltoConnectedSaleLine made;
        made.id = QString::fromLatin1(id);
        made.name = QString::fromUtf8(name);
        made.quantity = quantity;
        made.lineTotalCents = cents;
        made.byAmount = byAmount;
        return made;
    };
    struct Case {
        const char* name;
        bool byAmount;
        // The heading's count; "" for none.
        QString units;
    };
    for (const Case& c : {Case{"by amount", true, ""}, Case{"by units", false, "2 artículos"}}) {
        SCOPED_TRACE(c.name);
        View::Inputs in = inputs({tableLine("serve-0", "Café americano", 1, 600, c.byAmount),
                                  tableLine("serve-1", "Concha de vainilla", 1, 1800, c.byAmount)});
        in.canEdit = false;
        in.counterTitle = QStringLiteral("Vivid · Mesa 2");
        view.setInputs(in);
        EXPECT_EQ(shown(QStringLiteral("zelto-connected-sale-quantity-serve-0")), !c.byAmount);
        EXPECT_EQ(shown(QStringLiteral("zelto-connected-sale-decrease-serve-0")), !c.byAmount);
        const auto* units = find<QLabel>(QStringLiteral("zelto-connected-sale-units"));
        EXPECT_EQ(units->isVisible() ? units->text() : QString(), c.units);
        QStringList amounts;
        for (const auto* row : view.findChildren<ZeltoConnectedSaleCartRow*>())
            for (const QLabel* label : row->findChildren<QLabel*>())
                if (row->isVisible() && label->accessibleName().startsWith(QStringLiteral("Importe de ")))
                    amounts << label->text();
        EXPECT_EQ(amounts, (QStringList{QStringLiteral("$6.00"), QStringLiteral("$18.00")}));
    }
}

TEST_F(SaleViewTest, ALongOrderBuildsItsRowsLazilyUpToTheLimitAndNarrowRowsGoCompact)
{
    std::vector<ZeltoConnectedSaleLine> lines;
    // Amounts that never elide: a large one needs the two-row arrangement at the narrowest panel.
    for (int i = 0; i < 250; ++i)
        lines.push_back(line(QString::number(i), 1, 99'999'999'99));
    view.setInputs(inputs(lines));
    const auto rows = [this] { return find(QStringLiteral("zelto-connected-sale-lines"))->findChildren<ZeltoConnectedSaleCartRow*>().size(); };
    EXPECT_LT(rows(), 200);
    EXPECT_GT(rows(), 0);
    auto* scroll = find<QScrollArea>(QStringLiteral("zelto-connected-sale-lines"));
    for (int i = 0; i < 20; ++i) {
        QApplication::processEvents();
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    }
    EXPECT_EQ(rows(), qsizetype(View::kMaximumLines));

    auto* row = find(QStringLiteral("zelto-connected-sale-lines"))->findChildren<ZeltoConnectedSaleCartRow*>().first();
    view.resize(280, 800);
    QApplication::processEvents();
    EXPECT_TRUE(row->isCompact());
    view.resize(700, 800);
    QApplication::processEvents();
    EXPECT_FALSE(row->isCompact());
}

TEST_F(SaleViewTest, ClearingTheOrderAsksFirstAndResetsTheCustomer)
{
    std::vector<std::optional<QString>> selections;
    int clears = 0;
    View::Inputs in = inputs({line(QStringLiteral("a"), 1)});
    in.onClearOrder = [&] { ++clears; };
    in.onCustomerSelection = [&](const std::optional<QString>& id) { selections.push_back(id); };
    view.setInputs(in);
    click(QStringLiteral("zelto-connected-sale-functions"));
    click(QStringLiteral("zelto-connected-sale-clear-order"));
    EXPECT_EQ(clears, 0);
    auto* confirmation = view.findChild<QMessageBox*>(QStringLiteral("zelto-connected-sale-clear-confirmation"));
    ASSERT_NE(confirmation, nullptr);
    confirmation->findChild<QPushButton*>(QStringLiteral("zelto-connected-sale-clear-confirm"))->click();
    EXPECT_EQ(clears, 1);
    EXPECT_EQ(selections, std::vector<std::optional<QString>>{std::nullopt});
    // Not with a terminal charge under way.
    in.terminalStatus = terminal();
    view.setInputs(in);
    view.clearOrder();
    EXPECT_EQ(clears, 1);
}

TEST_F(SaleViewTest, ChoosingACustomerStoresItOrKeepsItForTheKioskOrder)
{
    const ZeltoConnectedCheckoutCustomer ana{QStringLiteral("c-1"), QStringLiteral("Ana"), true, 250000, 0};
    std::vector<std::optional<ZeltoConnectedCheckoutCustomer>> stored;
    std::vector<std::optional<QString>> selections;
    bool storeFails = false;
    View::Inputs in = inputs({line(QStringLiteral("a"), 1)});
    in.onQuoteForCustomer = [](const std::optional<QString>&) -> QCoro::Task<> { co_return; };
    in.onSearchCustomers = [](const QString&) -> QCoro::Task<std::vector<ZeltoConnectedCheckoutCustomer>> {
        co_return std::vector<ZeltoConnectedCheckoutCustomer>{};
    };
    in.onStoreCustomer = [&](const std::optional<ZeltoConnectedCheckoutCustomer>& customer) {
        if (storeFails)
            throw ZeltoError::invalid(QStringLiteral("La orden ya no se puede cambiar."));
        stored.push_back(customer);
    };
    in.onCustomerSelection = [&](const std::optional<QString>& id) { selections.push_back(id); };
    view.setCustomerPicker([&](const std::optional<ZeltoConnectedCheckoutCustomer>&, const auto&, const auto& choose,
                               QWidget* parent) {
        auto* pick = new QPushButton(QStringLiteral("Ana"), parent);
        pick->setObjectName(QStringLiteral("pick-ana"));
        QObject::connect(pick, &QPushButton::clicked, [choose, ana] { choose(ana); });
        return pick;
    });
    view.setInputs(in);
    auto* customer = find<QPushButton>(QStringLiteral("zelto-connected-sale-customer"));
    EXPECT_TRUE(customer->text().startsWith(QStringLiteral("Público general")));
    customer->click();
    QWidget* popover = find(QStringLiteral("zelto-connected-sale-customer-popover"));
    ASSERT_NE(popover, nullptr);
    popover->findChild<QPushButton*>(QStringLiteral("pick-ana"))->click();
    EXPECT_EQ(stored.size(), 1u);
    EXPECT_EQ(selections, std::vector<std::optional<QString>>{QStringLiteral("c-1")});
    in.storedCustomer = ana;
    view.setInputs(in);
    EXPECT_TRUE(customer->text().startsWith(QStringLiteral("Ana")));
    EXPECT_EQ(view.previewRequest().customerID, QStringLiteral("c-1"));

    // A refused store shows the message and keeps the customer.
    storeFails = true;
    view.chooseCustomer(std::nullopt);
    EXPECT_EQ(failureLine(), QStringLiteral("La orden ya no se puede cambiar."));
    EXPECT_TRUE(customer->text().startsWith(QStringLiteral("Ana")));

    // A kiosk order keeps its own customer, stored nowhere.
    stored.clear();
    selections.clear();
    in.counterTitle = QStringLiteral("Zuzud · Pedido 12");
    in.counterAllowsCustomer = true;
    in.canEdit = false;
    view.setInputs(in);
    EXPECT_EQ(failureLine(), QString());
    EXPECT_TRUE(customer->isEnabled());
    view.chooseCustomer(ana);
    EXPECT_TRUE(stored.empty());
    EXPECT_TRUE(selections.empty());
    EXPECT_EQ(view.checkoutCustomer(), ana);
    in.counterTitle.reset();
    view.setInputs(in);
    in.counterTitle = QStringLiteral("Zuzud · Pedido 13");
    view.setInputs(in);
    EXPECT_EQ(view.checkoutCustomer(), std::nullopt);
}

TEST_F(SaleViewTest, TheNoteSheetSavesAsTypedOrKeepsItsTextOnARefusal)
{
    std::vector<QString> notes;
    bool refuseNote = true;
    View::Inputs in = inputs({line(QStringLiteral("a"), 1)});
    in.onOpenQuotes = [] {};
    in.draftNote = QStringLiteral("Para llevar");
    in.onSaveNote = [&](const QString& note) {
        if (refuseNote)
            throw ZeltoError::invalid(QStringLiteral("La nota admite hasta 2,000 caracteres."));
        notes.push_back(note);
    };
    view.setInputs(in);
    click(QStringLiteral("zelto-connected-sale-functions"));
    click(QStringLiteral("zelto-connected-sale-note"));
    QDialog* sheet = openDialog(QStringLiteral("zelto-connected-sale-note-editor"));
    ASSERT_NE(sheet, nullptr);
    auto* text = sheet->findChild<QPlainTextEdit*>(QStringLiteral("zelto-connected-sale-note-text"));
    EXPECT_EQ(text->toPlainText(), QStringLiteral("Para llevar"));
    text->setPlainText(QString());
    sheet->findChild<QPushButton*>(QStringLiteral("zelto-connected-sale-note-save"))->click();
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->findChild<QLabel*>(QStringLiteral("zelto-connected-sale-note-error"))->text(),
              QStringLiteral("La nota admite hasta 2,000 caracteres."));
    refuseNote = false;
    sheet->findChild<QPushButton*>(QStringLiteral("zelto-connected-sale-note-save"))->click();
    EXPECT_EQ(notes, std::vector<QString>{QString()});
    EXPECT_EQ(openDialog(QStringLiteral("zelto-connected-sale-note-editor")), nullptr);
    EXPECT_EQ(failureLine(), QString());
}

TEST_F(SaleViewTest, TheCustomerRowDependsOnWhatIsOpenAndWhatIsGiven)
{
    const QString control = QStringLiteral("zelto-connected-sale-customer");
    const QString serve = QStringLiteral("zelto-connected-sale-serve-customer");
    const auto search = [](const QString&) -> QCoro::Task<std::vector<ZeltoConnectedCheckoutCustomer>> {
        co_return std::vector<ZeltoConnectedCheckoutCustomer>{};
    };
    const auto quote = [](const std::optional<QString>&) -> QCoro::Task<> { co_return; };
    struct Case {
        const char* name;
        std::function<void(View::Inputs&)> setUp;
        bool control;
        bool serve;
    };
    const Case cases[] = {
        {"working order with search and quote", [&](View::Inputs& in) {
             in.onSearchCustomers = search;
             in.onQuoteForCustomer = quote;
         }, true, false},
        {"no search", [&](View::Inputs& in) { in.onQuoteForCustomer = quote; }, false, false},
        {"no customer quote", [&](View::Inputs& in) { in.onSearchCustomers = search; }, false, false},
        {"kiosk order", [&](View::Inputs& in) {
             in.onSearchCustomers = search;
             in.onQuoteForCustomer = quote;
             in.counterTitle = QStringLiteral("Zuzud · Pedido 3");
             in.counterAllowsCustomer = true;
             in.onEditServeCustomer = [] {};
         }, true, false},
        {"table account", [&](View::Inputs& in) {
             in.onSearchCustomers = search;
             in.onQuoteForCustomer = quote;
             in.counterTitle = QStringLiteral("Vivid · Mesa 2");
             in.onEditServeCustomer = [] {};
         }, false, true},
        {"table without its button", [&](View::Inputs& in) {
             in.onSearchCustomers = search;
             in.onQuoteForCustomer = quote;
             in.counterTitle = QStringLiteral("Vivid · Mesa 2");
         }, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        View::Inputs in = inputs({line(QStringLiteral("a"), 1)});
        c.setUp(in);
        view.setInputs(in);
        EXPECT_EQ(shown(control), c.control);
        EXPECT_EQ(shown(serve), c.serve);
    }
}

TEST_F(SaleViewTest, TheCounterBannerPausesThroughTheDraftRuleAndLeavingShowsARefusal)
{
    int pauses = 0;
    View::Inputs in = inputs({line(QStringLiteral("a"), 1)});
    in.counterTitle = QStringLiteral("Vivid · Mesa 4");
    in.onPauseCounter = [&] { ++pauses; };
    in.onLeaveCounter = [] { throw ZeltoError::invalid(QStringLiteral("Cobra o pausa la mesa primero.")); };
    view.setInputs(in);
    EXPECT_EQ(find<QLabel>(QStringLiteral("zelto-connected-sale-counter-origin"))->text(), QStringLiteral("Vivid · Mesa 4"));
    click(QStringLiteral("zelto-connected-sale-leave-counter"));
    EXPECT_EQ(failureLine(), QStringLiteral("Cobra o pausa la mesa primero."));
    click(QStringLiteral("zelto-connected-sale-pause-counter"));
    EXPECT_EQ(pauses, 1);
    EXPECT_EQ(failureLine(), QString());
    // A new counter order starts without the old failures.
    view.editDraft([] { throw ZeltoError::invalid(QStringLiteral("Sin conexión.")); });
    in.counterTitle = QStringLiteral("Vivid · Mesa 5");
    view.setInputs(in);
    EXPECT_EQ(failureLine(), QString());
}

TEST_F(SaleViewTest, TheQuantityButtonOpensTheLineEditorWhoseChangeClearsTheFailures)
{
    std::vector<int64_t> edited;
    View::Inputs in = inputs({line(QStringLiteral("a"), 2, 2550)});
    in.onEditLine = [&](const QString&, int64_t quantity, int64_t, const std::optional<QString>&,
                        const std::optional<ZeltoDate>&) { edited.push_back(quantity); };
    view.setInputs(in);
    view.editDraft([] { throw ZeltoError::invalid(QStringLiteral("Sin conexión.")); });
    find<QToolButton>(QStringLiteral("zelto-connected-sale-quantity-a"))->click();
    auto* editor = view.findChild<ZeltoConnectedLineEditor*>();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->findChild<QLabel*>(QStringLiteral("zelto-connected-line-error"))->text(),
              QStringLiteral("Sin conexión."));
    editor->findChild<QLineEdit*>(QStringLiteral("zelto-connected-line-quantity"))->setText(QStringLiteral("0"));
    editor->apply();
    EXPECT_EQ(failureLine(), QString::fromUtf8(ZeltoConnectedLineEditor::kQuantityRefused));
    editor->findChild<QLineEdit*>(QStringLiteral("zelto-connected-line-quantity"))->setText(QStringLiteral("5"));
    editor->apply();
    EXPECT_EQ(edited, std::vector<int64_t>{5});
    EXPECT_EQ(failureLine(), QString());
    EXPECT_FALSE(editor->isVisible());
}

TEST_F(SaleViewTest, TheDiscountEntryOpensTheSheetOnTheOrdersDiscountWithoutApprovalForAQuote)
{
    for (const bool quoteOnly : {false, true}) {
        SCOPED_TRACE(quoteOnly ? "quote only" : "sale");
        View::Inputs in = inputs({line(QStringLiteral("a"), 1)});
        in.onOpenQuotes = [] {};
        in.quoteOnly = quoteOnly;
        in.discount = ZeltoConnectedOrderDiscount::percent(1250);
        in.discountReason = QStringLiteral("Cliente frecuente");
        in.onApplyDiscount = [](const std::optional<ZeltoConnectedOrderDiscount>&, const QString&) -> QCoro::Task<> { co_return; };
        in.onRequestDiscount = []() -> QCoro::Task<QString> { co_return QStringLiteral("Pendiente"); };
        view.setInputs(in);
        if (!shown(QStringLiteral("zelto-connected-sale-discount")))
            click(QStringLiteral("zelto-connected-sale-functions"));
        click(QStringLiteral("zelto-connected-sale-discount"));
        auto* sheet = qobject_cast<ZeltoConnectedOrderDiscountEditor*>(openDialog(QStringLiteral("zelto-connected-discount")));
        ASSERT_NE(sheet, nullptr);
        EXPECT_EQ(sheet->findChild<QLineEdit*>(QStringLiteral("zelto-connected-discount-value"))->text(),
                  QStringLiteral("12.50"));
        EXPECT_EQ(sheet->findChild<QPushButton*>(QStringLiteral("zelto-connected-discount-request")) != nullptr,
                  !quoteOnly);
        sheet->reject();
        QApplication::processEvents();
    }
}

// The discount sheet says where the approval stands now: opening it reads
// the approvals again, and a request cancelled elsewhere reads "Cancelado"
// in the open sheet, not "Pendiente".
TEST_F(SaleViewTest, TheDiscountSheetFollowsTheApprovalsStateNow)
{
    int reads = 0;
    View::Inputs in = inputs({line(QStringLiteral("a"), 1)});
    in.onOpenQuotes = [] {};
    in.discount = ZeltoConnectedOrderDiscount::percent(1000);
    in.discountStatus = QStringLiteral("Pendiente");
    in.onApplyDiscount = [](const std::optional<ZeltoConnectedOrderDiscount>&, const QString&) -> QCoro::Task<> { co_return; };
    in.onReadDiscountRules = [&]() -> QCoro::Task<> {
        ++reads;
        co_return;
    };
    view.setInputs(in);
    if (!shown(QStringLiteral("zelto-connected-sale-discount")))
        click(QStringLiteral("zelto-connected-sale-functions"));
    click(QStringLiteral("zelto-connected-sale-discount"));
    auto* sheet = qobject_cast<ZeltoConnectedOrderDiscountEditor*>(openDialog(QStringLiteral("zelto-connected-discount")));
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(reads, 1);
    EXPECT_EQ(sheet->outcome(), QStringLiteral("Pendiente"));
    in.discountStatus = QStringLiteral("Cancelado");
    view.setInputs(in);
    EXPECT_EQ(sheet->outcome(), QStringLiteral("Cancelado"));
    EXPECT_EQ(sheet->findChild<QLabel*>(QStringLiteral("zelto-connected-discount-outcome"))->text(),
              QStringLiteral("Cancelado"));
    sheet->reject();
    QApplication::processEvents();
}

// The discount is weighed against the order: "Funciones de venta" folds as
// its dialog opens, giving the order its room back.
TEST_F(SaleViewTest, TheSaleFunctionsFoldWhenTheDiscountOpens)
{
    View::Inputs in = inputs({line(QStringLiteral("a"), 1), line(QStringLiteral("b"), 2)});
    in.onApplyDiscount = [](const std::optional<ZeltoConnectedOrderDiscount>&, const QString&) -> QCoro::Task<> { co_return; };
    in.onOpenQuotes = [] {};
    view.setInputs(in);
    if (!shown(QStringLiteral("zelto-connected-sale-discount")))
        click(QStringLiteral("zelto-connected-sale-functions"));
    ASSERT_TRUE(shown(QStringLiteral("zelto-connected-sale-discount")));
    click(QStringLiteral("zelto-connected-sale-discount"));
    QDialog* sheet = openDialog(QStringLiteral("zelto-connected-discount"));
    ASSERT_NE(sheet, nullptr);
    EXPECT_FALSE(shown(QStringLiteral("zelto-connected-sale-discount"))) << "folded behind the dialog";
    EXPECT_EQ(find<QPushButton>(QStringLiteral("zelto-connected-sale-functions"))->accessibleDescription(),
              QStringLiteral("Contraído"));
    sheet->reject();
    QApplication::processEvents();
}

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
    ASSERT_EQ(previews.size(), 2u);
    click(QStringLiteral("zelto-connected-sale-checkout"));
    service.advance(1s);
    EXPECT_EQ(view.currentPreview(), std::nullopt);

    View::Inputs other = inputs({line(QStringLiteral("b"), 1)});
    view.finishSale();
    view.setInputs(other);
    clock.advance(300ms);
    service.advance(1s);
    ASSERT_EQ(view.currentPreview(), display(11600));
    click(QStringLiteral("zelto-connected-sale-checkout"));
    EXPECT_EQ(view.currentPreview(), display(11600));
}

TEST_F(SaleViewTest, CommandReturnChargesOnlyWhileChargeIsEnabled)
{
    auto* shortcut = find<QShortcut>(QStringLiteral("zelto-connected-sale-checkout-shortcut"));
    View::Inputs in = inputs({line(QStringLiteral("a"), 1)});
    in.catalogActive = false;
    view.setInputs(in);
    Q_EMIT shortcut->activated();
    EXPECT_EQ(quotes, 0);
    in.catalogActive = true;
    in.quoteOnly = true;
    view.setInputs(in);
    Q_EMIT shortcut->activated();
    EXPECT_EQ(quotes, 0);
    in.quoteOnly = false;
    view.setInputs(in);
    Q_EMIT shortcut->activated();
    EXPECT_EQ(quotes, 1);
}

}  // namespace
