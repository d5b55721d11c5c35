/*
 * Drives one shared sale view through its order side: the folding group of sale functions, the
 * article rows, the customer row, the banner of a counter order and the sheets opened from them.
 * Each test fills a View::Inputs with data and callbacks, hands it over with setInputs, then
 * presses controls found by object name. The callbacks record what reached them or throw, and a
 * thrown message is expected on the order's failure line or inside the sheet that caused it. The
 * view does not change its own inputs, so a test that wants the result of an action shown must
 * edit the inputs and call setInputs again. Functions in the folded group have to be unfolded
 * first, which is why many tests click the group's header before the function itself.
 */
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QToolButton>

#include <gtest/gtest.h>

#include "connected/sale/screen/SaleViewFixture.h"
#include "connected/sale/screen/ZeltoConnectedLineEditor.h"
#include "connected/sale/screen/ZeltoConnectedOrderDiscountEditor.h"
#include "connected/sale/screen/ZeltoConnectedSaleCartRow.h"
#include "connected/sale/screen/ZeltoConnectedSaleView.h"
#include "domain/ZeltoError.h"

namespace {

// MARK: - Sale functions

TEST_F(SaleViewTest, SaleFunctionsAreShownAndEnabledByTheInputsGiven)
{
    // This is the button that folds and unfolds the group; it is checked apart from the functions
    // because it must vanish together with them when the group has no place on the order.
    const QString header = QStringLiteral("zelto-connected-sale-functions");
    // The whole list is walked for each case, so a function that shows when it should not is
    // caught as well as one that is missing. It also serves as the expected set of the cases where
    // everything shows, so an id added here must appear in those cases too.
    const QStringList ids{
        QStringLiteral("zelto-connected-sale-open-quotes"), QStringLiteral("zelto-connected-sale-pause"),
        QStringLiteral("zelto-connected-sale-held"),        QStringLiteral("zelto-connected-sale-note"),
        QStringLiteral("zelto-connected-sale-quote-only"),  QStringLiteral("zelto-connected-sale-discount"),
        QStringLiteral("zelto-connected-sale-stock-exception"), QStringLiteral("zelto-connected-sale-clear-order"),
    };
    // Supplies each callback and something held, so that in the cases built on it a missing or
    // disabled function can be blamed on the one input changed afterwards.
    const auto everything = [this](View::Inputs& in) {
        in.onOpenQuotes = [] {};
        in.onPause = [] {};
        in.onResume = [](const QUuid&) {};
        in.onSaveNote = [](const QString&) {};
        in.onToggleQuoteOnly = [] {};
        in.onApplyDiscount = [](const std::optional<ZeltoConnectedOrderDiscount>&, const QString&) -> QCoro::Task<> { co_return; };
        in.onToggleStockException = [] {};
        in.onClearOrder = [] {};
        // Two drafts here and one counter order below make three held orders, the number the
        // button's label is checked against at the end of the test.
        in.heldDrafts.push_back({});
        in.heldDrafts.push_back({});
        in.heldCounters.resize(1);
        (void)this;
    };
    // `group` says whether the header shows, `present` which functions show under it, and
    // `disabled` which of those are greyed. An id listed in `disabled` but not in `present` would
    // go unnoticed, since the enabled state is read just for the functions present.
    struct Case {
        const char* name;
        std::function<void(View::Inputs&)> setUp;
        bool group;
        QStringList present;
        QStringList disabled;
    };
    // Each case changes an order that already has one line. "only quotes" shows that a single
    // callback is enough to bring up the group, and that a function without its callback is left
    // out instead of being greyed.
    const Case cases[] = {
        {"nothing given", [](View::Inputs&) {}, false, {}, {}},
        {"only quotes", [](View::Inputs& in) { in.onOpenQuotes = [] {}; }, true,
         {QStringLiteral("zelto-connected-sale-open-quotes")}, {}},
        {"everything", everything, true, ids, {}},
        {"counter order open", [&](View::Inputs& in) {
             // All the callbacks are still given, so the group can be gone only because a counter
             // order is open.
             everything(in);
             in.counterTitle = QStringLiteral("Vivid · Mesa 4");
         }, false, {}, {}},
        {"catalog hidden", [&](View::Inputs& in) {
             // With the catalog away the order can't be paused, while the other functions stay
             // usable.
             everything(in);
             in.catalogActive = false;
         }, true, ids, {QStringLiteral("zelto-connected-sale-pause")}},
        {"empty order", [&](View::Inputs& in) {
             // Pausing, discounting and clearing need lines to act on; the note, the held orders
             // and the quote-only switch do not.
             everything(in);
             in.lines.clear();
         }, true, ids,
         {QStringLiteral("zelto-connected-sale-pause"), QStringLiteral("zelto-connected-sale-discount"),
          QStringLiteral("zelto-connected-sale-clear-order")}},
        {"nothing held", [&](View::Inputs& in) {
             everything(in);
             // Both lists are emptied because the held orders are the drafts and the counter
             // orders together; the button stays in place but is greyed.
             in.heldDrafts = {};
             in.heldCounters.clear();
         }, true, ids, {QStringLiteral("zelto-connected-sale-held")}},
        {"quote only", [&](View::Inputs& in) {
             everything(in);
             in.quoteOnly = true;
         }, true, ids, {QStringLiteral("zelto-connected-sale-stock-exception")}},
        {"stock exception on with lines", [&](View::Inputs& in) {
             // The "everything" case has the same single line with the exception off and its
             // switch enabled, so it is the exception already being on that locks the switch here.
             everything(in);
             in.stockException = true;
         }, true, ids, {QStringLiteral("zelto-connected-sale-stock-exception")}},
        {"on the receipt", [&](View::Inputs& in) {
             everything(in);
             // On the receipt the sale is over, so what would change or set aside the order is
             // greyed and opening the quotes is the one function left.
             in.state = State::receipt(receipt());
         }, true, ids,
         {QStringLiteral("zelto-connected-sale-pause"), QStringLiteral("zelto-connected-sale-held"),
          QStringLiteral("zelto-connected-sale-note"), QStringLiteral("zelto-connected-sale-quote-only"),
          QStringLiteral("zelto-connected-sale-discount"), QStringLiteral("zelto-connected-sale-stock-exception"),
          QStringLiteral("zelto-connected-sale-clear-order")}},
    };
    // The same view goes through all the cases in order, so each one also checks the change from
    // the case before it, fold included.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        View::Inputs in = inputs({line(QStringLiteral("a"), 1)});
        c.setUp(in);
        view.setInputs(in);
        EXPECT_EQ(shown(header), c.group);
        // A case may find the group already unfolded by an earlier one, and a blind click would
        // then fold it. Two ids are tested because they cover the cases with a group: "only
        // quotes" shows the first, and the rest show both.
        if (c.group && !shown(QStringLiteral("zelto-connected-sale-open-quotes"))
            && !shown(QStringLiteral("zelto-connected-sale-clear-order")))
            click(header);
        for (const QString& id : ids) {
            EXPECT_EQ(shown(id), c.present.contains(id)) << id.toStdString();
            // A function that isn't shown has no enabled state worth asking about, so the second
            // check runs just for those expected on screen.
            if (c.present.contains(id)) {
                EXPECT_EQ(enabled(id), !c.disabled.contains(id)) << id.toStdString();
            }
        }
    }
    // Starts from fresh inputs, because the last case left the view on a receipt.
    View::Inputs in = inputs({line(QStringLiteral("a"), 1)});
    everything(in);
    in.draftNote = QStringLiteral("Sin cebolla");
    view.setInputs(in);
    // The count adds both kinds of held order: 2 drafts + 1 counter order = 3.
    EXPECT_EQ(find<QPushButton>(QStringLiteral("zelto-connected-sale-held"))->text(),
              QStringLiteral("Órdenes en espera (3)"));
    // With a note already on the draft the button offers to edit it.
    EXPECT_EQ(find<QPushButton>(QStringLiteral("zelto-connected-sale-note"))->text(), QStringLiteral("Editar nota"));
}

// The limit of 100 belongs to the callback, not to the view: the view keeps passing on each press
// and shows whatever message comes back.
TEST_F(SaleViewTest, TheHundredAndFirstPauseShowsTheModelsRefusal)
{
    int held = 0;
    View::Inputs in = inputs({line(QStringLiteral("a"), 1)});
    in.onOpenQuotes = [] {};
    in.onPause = [&] {
        // The check comes before the count goes up, so presses 1 to 100 are accepted and press 101
        // throws with `held` still at 100.
        if (held == 100)
            throw ZeltoError::invalid(QStringLiteral("Recupera una de las 100 órdenes en espera."));
        ++held;
    };
    view.setInputs(in);
    click(QStringLiteral("zelto-connected-sale-functions"));
    // The inputs are not replaced between presses, so the order keeps its line and the button
    // stays enabled for all hundred.
    for (int i = 0; i < 100; ++i)
        click(QStringLiteral("zelto-connected-sale-pause"));
    EXPECT_EQ(held, 100);
    EXPECT_EQ(failureLine(), QString());
    click(QStringLiteral("zelto-connected-sale-pause"));
    EXPECT_EQ(failureLine(), QStringLiteral("Recupera una de las 100 órdenes en espera."));
    // The hidden command follows the same rule: not while the catalog is away.
    in.catalogActive = false;
    view.setInputs(in);
    // Counting from 0 again tells a run from no run in the checks below, and takes the callback
    // away from its refusal at 100, so that an accepted pause can follow.
    held = 0;
    // Emitting the signal runs what is connected to it whatever the shortcut's own enabled flag
    // says. The rule therefore has to hold where the signal arrives, and the test needs neither
    // focus nor a real key press.
    Q_EMIT find<QShortcut>(QStringLiteral("zelto-connected-sale-pause-shortcut"))->activated();
    EXPECT_EQ(held, 0);
    in.catalogActive = true;
    view.setInputs(in);
    Q_EMIT find<QShortcut>(QStringLiteral("zelto-connected-sale-pause-shortcut"))->activated();
    EXPECT_EQ(held, 1);
    // An accepted pause also takes away the message left by the refused one.
    EXPECT_EQ(failureLine(), QString());
}

// A choice in the held sheet is acted on once and then forgotten. The three openings cover closing
// without choosing, choosing, and closing again after a choice made earlier.
TEST_F(SaleViewTest, ConsultingAHeldCounterOrderOpensItOnceTheSheetHasClosed)
{
    std::vector<QString> opened;
    // Kind `serve` and reference "42" give the id "serve:42", which both ends the name of the
    // row's button and identifies the order handed to the callback.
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
    // The close button must leave `opened` empty; otherwise looking at the list would be enough to
    // switch orders.
    sheet->findChild<QPushButton*>(QStringLiteral("zelto-connected-sale-held-close"))->click();
    EXPECT_TRUE(opened.empty());

    click(QStringLiteral("zelto-connected-sale-held"));
    sheet = openDialog(QStringLiteral("zelto-connected-sale-held-orders"));
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->findChild<QLabel*>() != nullptr);
    sheet->findChild<QPushButton*>(QStringLiteral("zelto-connected-sale-consult-serve:42"))->click();
    // The whole vector is compared, so a second opening caused by the same press would fail here
    // as well as a wrong id.
    EXPECT_EQ(opened, std::vector<QString>{QStringLiteral("serve:42")});
    EXPECT_EQ(openDialog(QStringLiteral("zelto-connected-sale-held-orders")), nullptr);
    // Reopened and closed again: still one opening.
    click(QStringLiteral("zelto-connected-sale-held"));
    // If the earlier choice were still remembered when the sheet closes, this rejection would open
    // table 42 a second time and the size would be 2.
    openDialog(QStringLiteral("zelto-connected-sale-held-orders"))->reject();
    EXPECT_EQ(opened.size(), 1u);
}

// The resume callback throws, so the cashier must be left where the choice was made: the sheet
// stays open and carries the message itself.
TEST_F(SaleViewTest, AFailedResumeKeepsTheHeldSheetOpenWithTheMessage)
{
    View::Inputs in = inputs({line(QStringLiteral("a"), 1)});
    in.onOpenQuotes = [] {};
    ZeltoConnectedOrderDraft draft;
    draft.id = QUuid::createUuid();
    // One line of quantity 1 is enough for the summary of the draft, which starts with the count
    // of articles; no customer is set, and the draft is then listed as "Público general".
    draft.lines.resize(1);
    draft.lines[0].quantity = 1;
    in.heldDrafts.push_back(draft);
    in.onResume = [](const QUuid&) { throw ZeltoError::invalid(QStringLiteral("No se pudo guardar.")); };
    view.setInputs(in);
    click(QStringLiteral("zelto-connected-sale-functions"));
    click(QStringLiteral("zelto-connected-sale-held"));
    QDialog* sheet = openDialog(QStringLiteral("zelto-connected-sale-held-orders"));
    ASSERT_NE(sheet, nullptr);
    // These labels are checked by their text, wherever they sit in the sheet, so the arrangement
    // of a held row can change without breaking the test.
    const QStringList texts = [&] {
        QStringList all;
        for (auto* label : sheet->findChildren<QLabel*>())
            all << label->text();
        return all;
    }();
    EXPECT_TRUE(texts.contains(QStringLiteral("Público general")));
    EXPECT_TRUE(std::any_of(texts.begin(), texts.end(),
                            [](const QString& t) { return t.startsWith(QStringLiteral("1 artículos · ")); }));
    // The button's name ends in the draft's id without braces. QUuid adds them by default, so
    // leaving the format out would look for a name that doesn't exist.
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
    // Line b sits exactly at its maximum, 3 of 3, while a and c are given no maximum here.
    ZeltoConnectedSaleLine capped = line(QStringLiteral("b"), 3);
    capped.maximumQuantity = 3;
    view.setInputs(inputs({line(QStringLiteral("a"), 1), capped, line(QStringLiteral("c"), 2)}));
    // The heading adds up units and not rows: 1 + 3 + 2 = 6.
    EXPECT_EQ(find<QLabel>(QStringLiteral("zelto-connected-sale-units"))->text(), QStringLiteral("6 artículos"));
    // A line of one unit can't be decreased; taking it off the order is left to the remove button.
    EXPECT_FALSE(enabled(QStringLiteral("zelto-connected-sale-decrease-a")));
    EXPECT_TRUE(enabled(QStringLiteral("zelto-connected-sale-increase-a")));
    EXPECT_FALSE(enabled(QStringLiteral("zelto-connected-sale-increase-b")));
    EXPECT_TRUE(enabled(QStringLiteral("zelto-connected-sale-decrease-b")));
    find<QToolButton>(QStringLiteral("zelto-connected-sale-remove-a"))->click();
    find<QToolButton>(QStringLiteral("zelto-connected-sale-increase-c"))->click();
    // The callback receives the new quantity and not the difference: removing a sends 0, and
    // increasing c from 2 sends 3.
    EXPECT_EQ(quantities, (std::vector<std::pair<QString, int64_t>>{{QStringLiteral("a"), 0}, {QStringLiteral("c"), 3}}));

    // With `refuse` set, the same press that worked for another line ends in a message; once it is
    // reset, the next accepted press clears the failure line.
    refuse = QStringLiteral("Ajusta las cantidades a la existencia disponible antes de cobrar.");
    find<QToolButton>(QStringLiteral("zelto-connected-sale-increase-a"))->click();
    EXPECT_EQ(failureLine(), *refuse);
    refuse.reset();
    find<QToolButton>(QStringLiteral("zelto-connected-sale-increase-a"))->click();
    EXPECT_EQ(failureLine(), QString());

    // The line has 2 units on purpose: with 1, the decrease button would be disabled anyway and
    // would prove nothing about the terminal.
    View::Inputs frozen = inputs({line(QStringLiteral("a"), 2)});
    frozen.terminalStatus = terminal();
    view.setInputs(frozen);
    for (const char* id : {"zelto-connected-sale-decrease-a", "zelto-connected-sale-increase-a",
                           "zelto-connected-sale-remove-a", "zelto-connected-sale-quantity-a"})
        EXPECT_FALSE(enabled(QString::fromLatin1(id))) << id;
    // While a terminal charge is open the heading shows the folio that comes with its status.
    EXPECT_EQ(find<QLabel>(QStringLiteral("zelto-connected-sale-folio"))->text(), QStringLiteral("T-77"));

    view.setInputs(inputs({line(QStringLiteral("a"), 1)}));
    // The heading has its own wording for a single unit.
    EXPECT_EQ(find<QLabel>(QStringLiteral("zelto-connected-sale-units"))->text(), QStringLiteral("1 artículo"));
    View::Inputs empty = inputs();
    view.setInputs(empty);
    EXPECT_TRUE(shown(QStringLiteral("zelto-connected-sale-empty")));
    EXPECT_FALSE(shown(QStringLiteral("zelto-connected-sale-units")));
    // An order with no lines that is already being charged is not presented as an empty one
    // waiting for articles.
    empty.state = State::charging(display(0));
    view.setInputs(empty);
    EXPECT_FALSE(shown(QStringLiteral("zelto-connected-sale-empty")));
}

// A table's part paid by amount takes what it covers of each article,
// whole or not: each of its lines shows its amount, with no count of units
// beside it nor in the heading; a part by units shows its units.
TEST_F(SaleViewTest, ATablePartPaidByAmountShowsItsLinesByTheirAmounts)
{
    // Gives a line its total and no unit price, so the amount on the row has to come from the
    // total.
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
    // The two cases differ in `byAmount` alone; quantities and amounts are the same, so the
    // amounts are expected to read alike in both.
    for (const Case& c : {Case{"by amount", true, ""}, Case{"by units", false, "2 artículos"}}) {
        SCOPED_TRACE(c.name);
        View::Inputs in = inputs({tableLine("serve-0", "Café americano", 1, 600, c.byAmount),
                                  tableLine("serve-1", "Concha de vainilla", 1, 1800, c.byAmount)});
        // A table's part is shown for charging and not for editing, hence no editing together with
        // a counter title.
        in.canEdit = false;
        in.counterTitle = QStringLiteral("Vivid · Mesa 2");
        view.setInputs(in);
        EXPECT_EQ(shown(QStringLiteral("zelto-connected-sale-quantity-serve-0")), !c.byAmount);
        EXPECT_EQ(shown(QStringLiteral("zelto-connected-sale-decrease-serve-0")), !c.byAmount);
        const auto* units = find<QLabel>(QStringLiteral("zelto-connected-sale-units"));
        // A hidden label may still hold an older text, so its text counts just while it is
        // visible.
        EXPECT_EQ(units->isVisible() ? units->text() : QString(), c.units);
        QStringList amounts;
        // The search goes through all descendants, which can include rows no longer on screen, so
        // hidden ones are skipped. The amount is picked out by its accessible name, the one thing
        // that sets it apart from the row's other labels here.
        for (const auto* row : view.findChildren<ZeltoConnectedSaleCartRow*>())
            for (const QLabel* label : row->findChildren<QLabel*>())
                if (row->isVisible() && label->accessibleName().startsWith(QStringLiteral("Importe de ")))
                    amounts << label->text();
        // 600 and 1800 cents, in the order of the lines.
        EXPECT_EQ(amounts, (QStringList{QStringLiteral("$6.00"), QStringLiteral("$18.00")}));
    }
}

// Rows are costly to build, so a long order starts with some of them and adds more as the list is
// scrolled, stopping at View::kMaximumLines even though 250 lines are given.
TEST_F(SaleViewTest, ALongOrderBuildsItsRowsLazilyUpToTheLimitAndNarrowRowsGoCompact)
{
    std::vector<ZeltoConnectedSaleLine> lines;
    // Amounts that never elide: a large one needs the two-row arrangement at the narrowest panel.
    for (int i = 0; i < 250; ++i)
        lines.push_back(line(QString::number(i), 1, 99'999'999'99));
    view.setInputs(inputs(lines));
    // Counts the rows that exist as widgets, visible or not, which is what building them lazily is
    // about.
    const auto rows = [this] { return find(QStringLiteral("zelto-connected-sale-lines"))->findChildren<ZeltoConnectedSaleCartRow*>().size(); };
    EXPECT_LT(rows(), 200);
    EXPECT_GT(rows(), 0);
    auto* scroll = find<QScrollArea>(QStringLiteral("zelto-connected-sale-lines"));
    // Each pass lets pending rows and layout settle first, because the scroll bar's maximum is
    // stale until then, and afterwards jumps to the end to ask for more. Twenty passes must be
    // enough to reach the limit, so a much smaller batch size would need more.
    for (int i = 0; i < 20; ++i) {
        QApplication::processEvents();
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    }
    EXPECT_EQ(rows(), qsizetype(View::kMaximumLines));

    // One row is followed through both widths, so the same widget has to switch to the compact
    // arrangement and back again.
    auto* row = find(QStringLiteral("zelto-connected-sale-lines"))->findChildren<ZeltoConnectedSaleCartRow*>().first();
    view.resize(280, 800);
    // The resize reaches the rows through layout events, so the arrangement can be read only after
    // they have run.
    QApplication::processEvents();
    EXPECT_TRUE(row->isCompact());
    view.resize(700, 800);
    QApplication::processEvents();
    EXPECT_FALSE(row->isCompact());
}

// Clearing takes two steps, the button and its confirmation, and then does two things: it empties
// the order and resets the selected customer.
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
    // The first press may do no more than ask.
    EXPECT_EQ(clears, 0);
    auto* confirmation = view.findChild<QMessageBox*>(QStringLiteral("zelto-connected-sale-clear-confirmation"));
    ASSERT_NE(confirmation, nullptr);
    confirmation->findChild<QPushButton*>(QStringLiteral("zelto-connected-sale-clear-confirm"))->click();
    EXPECT_EQ(clears, 1);
    // An empty selection means no customer; it is reported once, together with the clearing.
    EXPECT_EQ(selections, std::vector<std::optional<QString>>{std::nullopt});
    // Not with a terminal charge under way.
    in.terminalStatus = terminal();
    view.setInputs(in);
    // The method is called on the view itself, so no button's state stands in the way; the count
    // has to stay at 1 while a terminal status is set.
    view.clearOrder();
    EXPECT_EQ(clears, 1);
}

// There are two ways to hold a customer. On the working order the choice goes out through the
// callbacks and comes back as `storedCustomer`; on a kiosk order the view holds it itself and
// calls neither callback.
TEST_F(SaleViewTest, ChoosingACustomerStoresItOrKeepsItForTheKioskOrder)
{
    const ZeltoConnectedCheckoutCustomer ana{QStringLiteral("c-1"), QStringLiteral("Ana"), true, 250000, 0};
    std::vector<std::optional<ZeltoConnectedCheckoutCustomer>> stored;
    std::vector<std::optional<QString>> selections;
    // Switches the store callback to refusing halfway through the test without building new
    // inputs.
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
    // The picker is built by a function that receives a callback for the choice and the parent for
    // its widget. Here it is one button that always chooses Ana.
    view.setCustomerPicker([&](const std::optional<ZeltoConnectedCheckoutCustomer>&, const auto&, const auto& choose,
                               QWidget* parent) {
        auto* pick = new QPushButton(QStringLiteral("Ana"), parent);
        pick->setObjectName(QStringLiteral("pick-ana"));
        // `choose` is copied into the slot because the parameter is a reference that may be gone
        // by the time the button is pressed.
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
    // The choice shows on the order after the inputs bring it back, and from then on the preview
    // is asked for that customer too.
    in.storedCustomer = ana;
    view.setInputs(in);
    EXPECT_TRUE(customer->text().startsWith(QStringLiteral("Ana")));
    EXPECT_EQ(view.previewRequest().customerID, QStringLiteral("c-1"));

    // A refused store shows the message and keeps the customer.
    storeFails = true;
    // An empty choice means going back to the general public. The callback refuses it, so both the
    // message and Ana must remain.
    view.chooseCustomer(std::nullopt);
    EXPECT_EQ(failureLine(), QStringLiteral("La orden ya no se puede cambiar."));
    EXPECT_TRUE(customer->text().startsWith(QStringLiteral("Ana")));

    // A kiosk order keeps its own customer, stored nowhere.
    stored.clear();
    selections.clear();
    in.counterTitle = QStringLiteral("Zuzud · Pedido 12");
    in.counterAllowsCustomer = true;
    // The lines of a kiosk order are not editable, yet the customer control has to stay enabled;
    // `counterAllowsCustomer` makes the difference.
    in.canEdit = false;
    view.setInputs(in);
    EXPECT_EQ(failureLine(), QString());
    EXPECT_TRUE(customer->isEnabled());
    view.chooseCustomer(ana);
    EXPECT_TRUE(stored.empty());
    EXPECT_TRUE(selections.empty());
    EXPECT_EQ(view.checkoutCustomer(), ana);
    // The kiosk order is closed and another one opened. The customer chosen for order 12 must not
    // be carried over to order 13.
    in.counterTitle.reset();
    view.setInputs(in);
    in.counterTitle = QStringLiteral("Zuzud · Pedido 13");
    view.setInputs(in);
    EXPECT_EQ(view.checkoutCustomer(), std::nullopt);
}

// The first save is refused and the second accepted without touching the text in between, which
// shows that a refusal loses nothing that was typed.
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
    // An empty note is a valid thing to save: it is how a note is removed, so the sheet must pass
    // it on and not block it.
    text->setPlainText(QString());
    sheet->findChild<QPushButton*>(QStringLiteral("zelto-connected-sale-note-save"))->click();
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->findChild<QLabel*>(QStringLiteral("zelto-connected-sale-note-error"))->text(),
              QStringLiteral("La nota admite hasta 2,000 caracteres."));
    refuseNote = false;
    sheet->findChild<QPushButton*>(QStringLiteral("zelto-connected-sale-note-save"))->click();
    // The refused attempt threw before recording anything, so the single entry is the empty note
    // of the second press.
    EXPECT_EQ(notes, std::vector<QString>{QString()});
    EXPECT_EQ(openDialog(QStringLiteral("zelto-connected-sale-note-editor")), nullptr);
    // The refusal was shown inside the sheet and must not be left behind on the order.
    EXPECT_EQ(failureLine(), QString());
}

// Two controls share the customer's place on the order: one picks a customer for the sale, the
// other leads to the customer of a table account. At most one of them is expected in each case.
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
    // The picker needs both the search and the quote for a customer, as the second and third cases
    // show by leaving one out.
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
             // The table's callback is also given here, so the case shows that a counter order
             // allowing a customer takes the picker even when the other control could be offered.
             in.counterAllowsCustomer = true;
             in.onEditServeCustomer = [] {};
         }, true, false},
        {"table account", [&](View::Inputs& in) {
             // Search and quote are given, but the counter order doesn't allow a customer of its
             // own, so the table's control takes the place of the picker.
             in.onSearchCustomers = search;
             in.onQuoteForCustomer = quote;
             in.counterTitle = QStringLiteral("Vivid · Mesa 2");
             in.onEditServeCustomer = [] {};
         }, false, true},
        {"table without its button", [&](View::Inputs& in) {
             in.onSearchCustomers = search;
             in.onQuoteForCustomer = quote;
             // Without its callback the table's control is left out, and the picker does not step
             // in for it.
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
    // Pausing succeeds while leaving throws, so the two presses below show a failure arriving and
    // then being cleared by the next accepted action.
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
    // Another title means another order, and that alone must drop the message; no action has
    // succeeded since.
    in.counterTitle = QStringLiteral("Vivid · Mesa 5");
    view.setInputs(in);
    EXPECT_EQ(failureLine(), QString());
}

// The editor starts with the order's current failure, refuses a bad quantity by itself, and on an
// accepted change clears the failure and closes.
TEST_F(SaleViewTest, TheQuantityButtonOpensTheLineEditorWhoseChangeClearsTheFailures)
{
    std::vector<int64_t> edited;
    View::Inputs in = inputs({line(QStringLiteral("a"), 2, 2550)});
    // Just the quantity is recorded; the other arguments of the edit are not under test.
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
    // The editor turns 0 down before calling onEditLine, which is why `edited` later holds nothing
    // but the 5.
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
    // The two passes differ in `quoteOnly` alone, so the missing request button in the second
    // can't come from a missing callback.
    for (const bool quoteOnly : {false, true}) {
        SCOPED_TRACE(quoteOnly ? "quote only" : "sale");
        View::Inputs in = inputs({line(QStringLiteral("a"), 1)});
        in.onOpenQuotes = [] {};
        in.quoteOnly = quoteOnly;
        // The discount is given in hundredths of a percent: 1250 is 12.5%, which the field shows
        // as "12.50".
        in.discount = ZeltoConnectedOrderDiscount::percent(1250);
        in.discountReason = QStringLiteral("Cliente frecuente");
        in.onApplyDiscount = [](const std::optional<ZeltoConnectedOrderDiscount>&, const QString&) -> QCoro::Task<> { co_return; };
        in.onRequestDiscount = []() -> QCoro::Task<QString> { co_return QStringLiteral("Pendiente"); };
        view.setInputs(in);
        // The view is shared by both passes, so the group is unfolded only if the function isn't
        // already on screen; a second click would fold it.
        if (!shown(QStringLiteral("zelto-connected-sale-discount")))
            click(QStringLiteral("zelto-connected-sale-functions"));
        click(QStringLiteral("zelto-connected-sale-discount"));
        auto* sheet = qobject_cast<ZeltoConnectedOrderDiscountEditor*>(openDialog(QStringLiteral("zelto-connected-discount")));
        ASSERT_NE(sheet, nullptr);
        EXPECT_EQ(sheet->findChild<QLineEdit*>(QStringLiteral("zelto-connected-discount-value"))->text(),
                  QStringLiteral("12.50"));
        // The comparison is with nullptr because for a quote the button is not built at all, as
        // opposed to hidden or disabled.
        EXPECT_EQ(sheet->findChild<QPushButton*>(QStringLiteral("zelto-connected-discount-request")) != nullptr,
                  !quoteOnly);
        sheet->reject();
        // Lets the closed sheet finish before the next pass looks for one with the same name.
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
    // Counts the readings, so the test can tell that opening the sheet asks once.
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
    // The sheet is still open when the inputs change, so setInputs has to hand the new state on to
    // it; no second opening is needed.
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
    // Unfolding is needed for the press, and the next assertion makes sure the function really was
    // on screen before its disappearance is taken as folding.
    if (!shown(QStringLiteral("zelto-connected-sale-discount")))
        click(QStringLiteral("zelto-connected-sale-functions"));
    ASSERT_TRUE(shown(QStringLiteral("zelto-connected-sale-discount")));
    click(QStringLiteral("zelto-connected-sale-discount"));
    QDialog* sheet = openDialog(QStringLiteral("zelto-connected-discount"));
    ASSERT_NE(sheet, nullptr);
    EXPECT_FALSE(shown(QStringLiteral("zelto-connected-sale-discount"))) << "folded behind the dialog";
    // The folded state is also put in words for assistive technology, so it must change together
    // with the arrangement.
    EXPECT_EQ(find<QPushButton>(QStringLiteral("zelto-connected-sale-functions"))->accessibleDescription(),
              QStringLiteral("Contraído"));
    sheet->reject();
    QApplication::processEvents();
}

}  // namespace
