/*
 * Drives the sales history screen through its real widgets, with its load callback answered from
 * memory. A test fills `pages`, builds a view with make(), which already runs the first load, then
 * types a search, retries or turns pages and reads the widgets and state(). Each step that starts
 * a load is followed by settle(), so nothing is read while the view is still loading. The callback
 * also notes every request in `asked`, so a test can check what was asked for as well as what is
 * shown.
 */
#include <map>
#include <memory>

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyleOptionViewItem>
#include <QTableView>
#include <QTimeZone>
#include <QTest>

#include <gtest/gtest.h>

#include "connected/reports/screen/ZeltoConnectedSalesRows.h"
#include "connected/reports/screen/ZeltoConnectedSalesView.h"
#include "connected/session/ZeltoConnectedError.h"
#include "support/LayoutCheck.h"

namespace {

using Status = ZeltoConnectedSaleSummary::Status;

// A completed sale of 10.00; a folio of std::nullopt makes a sale without one. Tests fill in
// further fields, such as the date or customer, only where they matter.
ZeltoConnectedSaleSummary sale(const QString& id, std::optional<QString> folio)
{
    ZeltoConnectedSaleSummary summary;
    summary.id = id;
    summary.folio = std::move(folio);
    summary.status = Status::completed;
    summary.totalCents = 1000;
    return summary;
}

// The history over pages kept in memory by query; a query it does not know
// fails.
class SalesViewTest : public ::testing::Test {
protected:
    // Returns once the first load has ended, whether it succeeded or failed, so what the empty
    // query should give must be in `pages` beforehand. The callback holds `this`, so the view must
    // not outlive the fixture.
    std::unique_ptr<ZeltoConnectedSalesView> make(bool pendingOnly = false)
    {
        ZeltoConnectedSalesView::Inputs inputs;
        inputs.pendingOnly = pendingOnly;
        inputs.showTitle = false;
        inputs.load = [this](QString query, int64_t page, ZeltoCancelToken) -> QCoro::Task<ZeltoConnectedSalesPage> {
            // Noted before the lookup, so requests that fail are counted too.
            asked.emplace_back(query, page);
            const auto found = pages.find(query);
            // A query that is missing differs from one stored with an empty page: the first fails,
            // the second succeeds with no sales. The throw happens inside a coroutine, so it
            // reaches the view through the task and not from the call itself.
            if (found == pages.end())
                throw ZeltoConnectedError::status(503);
            ZeltoConnectedSalesPage result = found->second;
            // The copy takes the number asked for, so one stored page answers every page of its
            // query with the same sales, and the entry in the map stays as the test set it.
            result.page = page;
            co_return result;
        };
        auto view = std::make_unique<ZeltoConnectedSalesView>(std::move(inputs));
        view->resize(1024, 700);
        view->show();
        settle(*view);
        return view;
    }
    static void settle(ZeltoConnectedSalesView& view)
    {
        // Waits up to five seconds; a load that is still running then marks the test as failed but
        // does not stop it.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !view.state().loading; }, 5000));
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }
    static void search(ZeltoConnectedSalesView& view, const QString& text, bool withReturn)
    {
        auto* field = view.findChild<QLineEdit*>(QStringLiteral("zelto-connected-sales-search"));
        // Without this the new text would be typed after that of an earlier search.
        field->clear();
        QTest::keyClicks(field, text);
        if (withReturn)
            QTest::keyClick(field, Qt::Key_Return);
        else
            view.findChild<QPushButton*>(QStringLiteral("zelto-connected-sales-submit"))->click();
        settle(view);
    }
    // Gives an empty string when the empty notice is hidden, so a wrongly hidden notice fails the
    // comparison instead of matching its old text.
    static QString emptyTitle(ZeltoConnectedSalesView& view)
    {
        auto* empty = view.findChild<QWidget*>(QStringLiteral("zelto-connected-sales-empty"));
        return empty->isVisible() ? empty->findChild<QLabel*>()->text() : QString();
    }

    // Keyed by the query as the view sends it, not as it was typed: "#a-0012" is looked up as
    // "a-0012". QString() is the list without a search.
    std::map<QString, ZeltoConnectedSalesPage> pages;
    std::vector<std::pair<QString, int64_t>> asked;
};

// A search without results has one message in both lists, and it replaces the list's own message
// about having no sales or no pending orders.
TEST_F(SalesViewTest, EmptyListsSayWhatIsEmpty)
{
    pages[QString()] = {};
    pages[QStringLiteral("z-9")] = {};
    auto all = make();
    EXPECT_EQ(emptyTitle(*all), QStringLiteral("Aún no hay ventas"));
    search(*all, QStringLiteral("z-9"), false);
    EXPECT_EQ(emptyTitle(*all), QStringLiteral("Sin ventas para este folio"));
    auto pending = make(true);
    EXPECT_EQ(emptyTitle(*pending), QStringLiteral("Sin pedidos con saldo pendiente"));
    search(*pending, QStringLiteral("z-9"), false);
    EXPECT_EQ(emptyTitle(*pending), QStringLiteral("Sin ventas para este folio"));
    EXPECT_EQ(LayoutCheck::faults(*pending), QStringList());
}

TEST_F(SalesViewTest, AFailureShowsItsSentenceAndRetryAsksAgain)
{
    // `pages` is still empty here, so the first load fails with 503.
    auto view = make();
    auto* failure = view->findChild<QWidget*>(QStringLiteral("zelto-connected-sales-failure"));
    ASSERT_TRUE(failure->isVisible());
    EXPECT_EQ(view->findChild<QLabel*>(QStringLiteral("zelto-connected-sales-failure-text"))->text(),
              ZeltoConnectedError::status(503).description());
    EXPECT_EQ(LayoutCheck::faults(*view), QStringList());
    pages[QString()] = ZeltoConnectedSalesPage{{sale("a", QStringLiteral("A-1"))}, 1, 1, 1};
    view->findChild<QPushButton*>(QStringLiteral("zelto-connected-sales-retry"))->click();
    settle(*view);
    // One request from make() and one from the retry button.
    EXPECT_EQ(asked.size(), 2u);
    EXPECT_TRUE(view->findChild<QWidget*>(QStringLiteral("zelto-connected-sales-table"))->isVisible());
}

// Return opens a sale whose folio matches in any case, whose id was typed, or which is the only
// result. The Buscar button never opens one here, nor does Return on a query that is empty once
// cleaned.
TEST_F(SalesViewTest, WhatASearchWithReturnOpens)
{
    struct Case {
        const char* name;
        const char* typed;
        bool withReturn;
        std::vector<ZeltoConnectedSaleSummary> found;
        // The id expected in the selection; std::nullopt means that no sheet may open.
        std::optional<QString> opened;
    };
    // In the first row "  #a-0012# " is cleaned to "a-0012", which matches folio A-0012, so "y"
    // opens although "x" is listed first.
    const std::vector<Case> cases = {
        {"the folio in another case", "  #a-0012# ", true,
         {sale("x", QStringLiteral("A-0011")), sale("y", QStringLiteral("A-0012"))}, QStringLiteral("y")},
        {"the same with Buscar", "#a-0012", false, {sale("x", QStringLiteral("A-0011")), sale("y", QStringLiteral("A-0012"))},
         std::nullopt},
        {"the only sale, whatever its folio", "a-0012", true, {sale("x", QStringLiteral("B-7"))}, QStringLiteral("x")},
        {"two sales of other folios", "a-0012", true, {sale("x", QStringLiteral("B-7")), sale("z", std::nullopt)},
         std::nullopt},
        {"the id itself", "doc-77", true, {sale("x", std::nullopt), sale("doc-77", QStringLiteral("C-1"))},
         QStringLiteral("doc-77")},
        {"only # and spaces search everything", " # ", true, {sale("x", QStringLiteral("B-7"))}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pages.clear();
        pages[QString()] = ZeltoConnectedSalesPage{c.found, 1, 1, std::nullopt};
        // The same sales answer each cleaned query of the table. Text sent with its # or spaces
        // would find no entry and fail with 503.
        pages[QStringLiteral("a-0012")] = pages[QString()];
        pages[QStringLiteral("doc-77")] = pages[QString()];
        auto view = make();
        search(*view, QString::fromUtf8(c.typed), c.withReturn);
        EXPECT_EQ(view->state().selection ? std::optional<QString>(view->state().selection->id) : std::nullopt, c.opened);
        EXPECT_EQ(bool(view->sheet()), bool(c.opened));
    }
}

// Every row's date and time is read whole in its column ("16 dic 2026,
// 0…" was cut).
TEST_F(SalesViewTest, EveryDateFitsItsColumn)
{
    std::vector<ZeltoConnectedSaleSummary> sales;
    // Month names differ in width, so all twelve are measured, each with two digits in day, hour
    // and minute.
    for (int month = 1; month <= 12; ++month) {
        ZeltoConnectedSaleSummary each = sale(QString::number(month), QStringLiteral("V-%1").arg(month));
        each.date = QDateTime(QDate(2026, month, 16), QTime(23, 59), QTimeZone::utc());
        sales.push_back(each);
    }
    pages[QString()] = ZeltoConnectedSalesPage{sales, 1, 1, 12};
    auto view = make();
    auto* table = view->findChild<QTableView*>(QStringLiteral("zelto-connected-sales-table"));
    ASSERT_TRUE(table && table->isVisible());
    const int column = ZeltoConnectedSalesRows::date;
    QStyleOptionViewItem option;
    // The size hint must be measured with the table's own font and style, or it would not tell
    // whether the shown text fits.
    option.initFrom(table);
    option.widget = table;
    for (int row = 0; row < table->model()->rowCount(); ++row) {
        const QModelIndex index = table->model()->index(row, column);
        SCOPED_TRACE(index.data().toString().toStdString());
        EXPECT_GE(table->horizontalHeader()->sectionSize(column), table->itemDelegate()->sizeHint(option, index).width());
    }
}

TEST_F(SalesViewTest, TheSheetSummarisesTheSaleAndPagesOpenNothingElse)
{
    // The 400 paid and 600 remaining add up to the total of 1000 from sale(). The original folio
    // equals the folio on purpose, so its row must be left out.
    ZeltoConnectedSaleSummary imported = sale("a", QStringLiteral("A-1"));
    imported.originalFolio = QStringLiteral("A-1");
    imported.customer = QStringLiteral("Ana Pérez");
    imported.paidCents = 400;
    imported.remainingCents = 600;
    pages[QStringLiteral("a-1")] = ZeltoConnectedSalesPage{{imported}, 1, 2, 31};
    // make() loads the empty query before the search is typed, so both need a page.
    pages[QString()] = ZeltoConnectedSalesPage{{imported}, 1, 2, 31};
    auto view = make();
    search(*view, QStringLiteral("a-1"), true);
    QDialog* sheet = view->sheet();
    ASSERT_TRUE(sheet);
    // Its own title, not the program's name.
    EXPECT_EQ(sheet->windowTitle(), QStringLiteral("Venta A-1"));
    QStringList texts;
    for (QLabel* each : sheet->findChildren<QLabel*>())
        texts << each->text();
    EXPECT_TRUE(texts.contains(QStringLiteral("Cliente")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Importe cobrado")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Saldo pendiente")));
    EXPECT_FALSE(texts.contains(QStringLiteral("Folio original"))) << "the same folio as the service's";
    EXPECT_FALSE(texts.contains(QStringLiteral("Fecha"))) << "no date, no row";
    sheet->findChild<QPushButton*>(QStringLiteral("zelto-connected-sale-summary-close"))->click();
    QCoreApplication::processEvents();
    EXPECT_FALSE(view->state().selection);

    // Page 2 of the same search opens nothing; back on page 1 the match opens again.
    view->findChild<QPushButton*>(QStringLiteral("zelto-connected-sales-next"))->click();
    settle(*view);
    // Turning the page keeps the searched text.
    EXPECT_EQ(asked.back(), (std::pair<QString, int64_t>{"a-1", 2}));
    EXPECT_FALSE(view->sheet());
    view->findChild<QPushButton*>(QStringLiteral("zelto-connected-sales-previous"))->click();
    settle(*view);
    ASSERT_TRUE(view->sheet());
    view->sheet()->reject();
    QCoreApplication::processEvents();

    // The builder's reload keeps query and page and opens nothing.
    view->setReloadRevision(1);
    settle(*view);
    EXPECT_EQ(asked.back(), (std::pair<QString, int64_t>{"a-1", 1}));
    EXPECT_FALSE(view->sheet());
    // The same query and page opened the sheet a moment ago, so this flag has to be off after a
    // reload, or the sheet would come back by itself.
    EXPECT_FALSE(view->state().request.openMatch);
}

}  // namespace
