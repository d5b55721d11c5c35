/*
 * Takes one quote through the register's widgets: an order of two articles becomes a saved quote,
 * the quote is converted, and its order opens in a pane over the register. The test waits for the
 * state a click should bring before it goes on, and checks what was saved against the fake quote
 * service. Layout checks run at 1024 by 700 along the way.
 */
#include <QAction>
#include <QMenu>
#include <QMessageBox>
#include <QToolButton>

#include "connected/quotes/screen/ZeltoConnectedQuoteForm.h"
#include "connected/quotes/screen/ZeltoConnectedQuotesView.h"
#include "connected/workspace/WorkspaceTestFixture.h"
#include "connected/workspace/ZeltoConnectedLinkedOrderPanel.h"
#include "support/FakeServiceQuotes.h"
#include "support/LayoutCheck.h"

// The register's quotes as a cashier reaches them: from the order panel's
// "Cotizaciones" to the sales section's tab, in the smallest window the
// program is made for.
class QuotesTabTest : public RegisterCheckoutTest {
protected:
    // Null both while no view exists and while it exists hidden, so the test can poll it until the
    // tab is on screen.
    ZeltoConnectedQuotesView* quotesTab()
    {
        auto* view = workspace->findChild<ZeltoConnectedQuotesView*>();
        return view && view->isVisible() ? view : nullptr;
    }
    // The 170 ms wait passed and the listing answered.
    void listed(ZeltoConnectedQuotesView& view)
    {
        // The fixture's clock skips the debounce without sleeping; the answer still has to arrive,
        // hence the wait.
        workspaceClock.advance(ZeltoConnectedQuotesView::kDebounce);
        ASSERT_TRUE(until([&] { return !view.listing(); }));
    }
    // Null when no descendant has both this name and the type T.
    template <typename T = QWidget>
    T* in(QWidget& root, const char* name) const
    {
        return root.findChild<T*>(QString::fromLatin1(name));
    }

    FakeServiceQuotes quotes{operations};
};

TEST_F(QuotesTabTest, TheOrderBecomesAQuoteAndItsOrderOpensFromTheTab)
{
    // Shared with the workspace, so listed() moves the time on for the fake service too.
    quotes.clock = &workspaceClock;
    ZeltoConnectedRegisterWorkspace& open = settled();
    workspace->resize(1024, 700);
    addTwoArticles(open);

    named<QPushButton>("zelto-connected-sale-open-quotes")->click();
    ASSERT_TRUE(until([&] { return quotesTab() != nullptr; }));
    ZeltoConnectedQuotesView& view = *quotesTab();
    bool onQuotes = false;
    // The running "or" keeps a match from being lost when later segments differ.
    for (auto* segment : named("zelto-connected-sales-sections")->findChildren<QPushButton*>())
        onQuotes = onQuotes || (segment->text() == QStringLiteral("Cotizaciones") && segment->isChecked());
    EXPECT_TRUE(onQuotes);
    listed(view);
    EXPECT_EQ(LayoutCheck::faults(*workspace), QStringList());

    // "Nueva desde la orden", "Revisar importes", then "Crear cotización".
    in<QPushButton>(view, "zelto-connected-quote-create")->click();
    auto* form = qobject_cast<ZeltoConnectedQuoteForm*>(view.sheet());
    ASSERT_TRUE(form);
    // One button does both steps: this click asks for the reviewed amounts, the next one saves.
    in<QPushButton>(*form, "zelto-connected-quote-submit")->click();
    ASSERT_TRUE(until([&] { return form->reviewed().has_value(); })) << form->failure().value_or("").toStdString();
    EXPECT_TRUE(in(*form, "zelto-connected-quote-total")->isVisible());
    EXPECT_EQ(LayoutCheck::faults(*form), QStringList());
    // A QPointer turns null if the closing dialog is deleted, so the wait below accepts a deleted
    // sheet as well as a hidden one.
    const QPointer<QDialog> sheet = form;
    in<QPushButton>(*form, "zelto-connected-quote-submit")->click();
    ASSERT_TRUE(until([&] { return !sheet || !sheet->isVisible(); }));
    listed(view);
    ASSERT_TRUE(until([&] { return view.active().has_value(); }));
    EXPECT_EQ(in<QLabel>(view, "zelto-connected-quotes-message")->text(), QStringLiteral("✓ Cotización guardada en Quembino."));
    ASSERT_EQ(quotes.created(), 1);
    const QString id = quotes.quotes().front().id;
    EXPECT_EQ(view.active()->id, id);
    EXPECT_EQ(view.active()->lines->size(), 2u);

    // Converted, its order opens in the order pane over the register.
    auto* more = in<QToolButton>(view, "zelto-connected-quote-more");
    // Triggered directly on the action, so the menu never has to pop up.
    more->menu()->findChild<QAction*>(QStringLiteral("zelto-connected-quote-convert"))->trigger();
    ASSERT_TRUE(until([&] { return view.confirmation() != nullptr; }));
    view.confirmation()->findChild<QPushButton*>(QStringLiteral("zelto-connected-quote-decision-confirm"))->click();
    ASSERT_TRUE(until([&] {
        // Looked up on each poll, since the button may not exist until the conversion is answered.
        auto* order = in<QPushButton>(view, "zelto-connected-quote-open-order");
        return order && order->isVisible();
    }));
    EXPECT_EQ(LayoutCheck::faults(*workspace), QStringList());
    in<QPushButton>(view, "zelto-connected-quote-open-order")->click();
    ASSERT_TRUE(until([&] {
        auto* pane = workspace->findChild<ZeltoConnectedLinkedOrderPanel*>();
        return pane && pane->isVisible();
    }));
    // The order's id derives from the quote's: a quote "q1" would give "ord-q1".
    EXPECT_EQ(workspace->findChild<ZeltoConnectedLinkedOrderPanel*>()->orderID(), QStringLiteral("ord-") + id);
}
