/*
 * Drives the sales pane through its widgets and checks what it lists, what it shows and what the
 * register behind it then holds. The fixture records two sales before each test; openPane builds
 * the pane later, so a test can first change the register. Control leaves the pane through two
 * callbacks, one collecting receipts and one cancelling in the register, and the changed sales
 * come back through the stateChanged connection. Steps on a widget are mostly followed by drain()
 * before the result is read. Expected lists run from the newest sale to the oldest.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QToolButton>

#include "domain/ZeltoMoney.h"
#include "local/ZeltoLocalSaleCancellationPanel.h"
#include "local/ZeltoSalesView.h"
#include "local/engine/LocalTestSupport.h"
#include "platform/ZeltoFiles.h"
#include "ui/ScreenTestSupport.h"

using namespace LocalTest;
using namespace ScreenTest;

namespace {

// A demonstration register with two sales on two business days, and the
// sales pane built from it the way the window builds it.
class ZeltoSalesViewTest : public Fixture {
protected:
    // Set by a member initializer, which runs after the base Fixture has built its folder and
    // clock, so SetUp finds the register open.
    std::unique_ptr<ZeltoDemoRegister> store = openDemo(business());
    std::vector<ZeltoSale> receipts;
    // Declared after store and receipts and so destroyed before them: its callbacks capture this
    // and reach both members.
    std::unique_ptr<ZeltoSalesView> pane;
    // Both sales are copies from the moment of the charge. A later cancellation does not show in
    // them, which is why tests fetch the current record with stored().
    ZeltoSale rosaSale;
    ZeltoSale walkInSale;

    void SetUp() override
    {
        // 12:00 in Mexico City on 14 March: Rosa buys two coffees in cash.
        ZeltoCustomer rosa = store->state().customers[1];
        // Entry 1 of business() is Rosa, after the general customer. No customer is chosen for the
        // second order, and the searches for Rosa rely on it not being hers.
        store->selectCustomer(rosa);
        store->add(QStringLiteral("cafe"), 2);
        // The amount comes from the order's own totals, so the fixture holds no price or tax
        // arithmetic that a change in business() could break.
        rosaSale = store->complete(store->state().order, cash(ZeltoTotals(store->state().order).totalCents()));
        // The next day a walk-in customer buys bread by card.
        clock.advance(std::chrono::hours(24));
        store->add(QStringLiteral("pan"), 1);
        // Paying by card sets this sale apart from Rosa's for the payment method filter.
        walkInSale = store->complete(store->state().order, card(ZeltoTotals(store->state().order).totalCents()));
    }

    // Builds the pane from the sales the register holds at this moment, so a test that needs more
    // sales, or a cancelled one, prepares them before the call. The cancel callback catches
    // nothing: a refusal by the register travels back into the pane, which has to show it.
    void openPane(bool canCancel = true)
    {
        pane = std::make_unique<ZeltoSalesView>(
            store->state().sales, [this](const ZeltoSale& sale) { receipts.push_back(sale); },
            [this](const QUuid& id, const QString& reason) { store->cancelSale(id, reason); }, canCancel, nullptr,
            clock);
        // This is the route by which a cancellation or a new sale reaches the table. The pane is
        // the context object, so the connection ends with it and the lambda does not run once the
        // pane is gone.
        QObject::connect(store.get(), &ZeltoDemoRegister::stateChanged, pane.get(),
                         [this] { pane->setSales(store->state().sales); });
        // clickCell aims at positions in the table's viewport, so the pane needs a real size and
        // must be shown before a test clicks.
        pane->resize(1100, 700);
        pane->show();
        drain();
    }

    // This lookup and the ones below dereference pane, so they work only after openPane.
    QTableView* table() const { return named<QTableView>(*pane, QStringLiteral("zelto-local-sales-table")); }
    QPushButton* cancelButton() const { return named<QPushButton>(*pane, QStringLiteral("zelto-local-sale-cancel")); }
    QPushButton* receiptButton() const { return qobject_cast<QPushButton*>(button(*pane, QStringLiteral("Ver comprobante"))); }

    // Clicks the centre of a cell. visualRect answers in viewport coordinates, so the click goes
    // to the viewport and not to the table itself. Rows count as displayed, the newest sale being
    // row 0. A click in column 0, the folio, opens the receipt; tests that only want to select a
    // sale use another column.
    void clickCell(int row, int column) const
    {
        QTableView* view = table();
        const QRect cell = view->visualRect(view->model()->index(row, column));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cell.center());
        drain();
    }

    // The text replaces an earlier search, so an empty string brings the whole list back. keys(),
    // used on the same field elsewhere, adds to what is already there.
    void search(const QString& text) const
    {
        type(named<QLineEdit>(*pane, QStringLiteral("zelto-local-sales-search")), text);
        drain();
    }

    // Gives the order numbers in the sequence the pane lists them, so a comparison checks the
    // sorting along with the filters.
    std::vector<int64_t> listed() const
    {
        std::vector<int64_t> numbers;
        for (const ZeltoSale& sale : pane->visibleSales())
            numbers.push_back(sale.order.number);
        return numbers;
    }

    // The reference leads into the register's own list of sales, so read it before the next change
    // to the register. An unknown id throws, which fails the test instead of handing back some
    // other sale.
    const ZeltoSale& stored(const QUuid& id) const
    {
        for (const ZeltoSale& sale : store->state().sales)
            if (sale.id == id)
                return sale;
        throw std::logic_error("no such sale");
    }

    // The result -1 covers both an unknown product and one whose stock is not tracked, and so
    // stays apart from a tracked stock of 0.
    int64_t stock(const char* id) const
    {
        for (const ZeltoProduct& product : store->state().catalog)
            if (product.id == QLatin1String(id))
                return product.stock.value_or(-1);
        return -1;
    }

    // Returns whichever of the two empty-list titles is showing, or an empty string when neither
    // is. isVisibleTo asks about the label within the pane, so the answer does not hang on the
    // window itself being on screen.
    QString emptyTitle() const
    {
        for (QLabel* label : pane->findChildren<QLabel*>())
            if (label->isVisibleTo(pane.get())
                && (label->text() == QStringLiteral("Aún no hay ventas")
                    || label->text() == QStringLiteral("Sin ventas para estos filtros")))
                return label->text();
        return {};
    }

    // Null while no cancellation sheet is open, which is how the tests tell that it has closed.
    ZeltoLocalSaleCancellationPanel* panel() const { return openSheet<ZeltoLocalSaleCancellationPanel>(*pane); }
};

// Follows one sale all the way: the filters narrow the list to it, a click selects it, the sheet
// takes a reason, and the register's change returns to the same filtered list.
TEST_F(ZeltoSalesViewTest, FindsASaleBySearchAndDayAndCancelsItWithAReason)
{
    openPane();
    ASSERT_EQ(listed(), (std::vector<int64_t>{walkInSale.order.number, rosaSale.order.number}));
    // business() starts the coffee at 10 and Rosa took 2. The cancellation further down has to
    // bring these 8 back to 10.
    ASSERT_EQ(stock("cafe"), 8);

    // The customer is stored as "Rosa Almaraz", so finding her in capitals shows that the search
    // ignores case.
    search(QStringLiteral("ROSA"));
    EXPECT_EQ(listed(), (std::vector<int64_t>{rosaSale.order.number}));

    // The day filter starts on today, the day after Rosa's purchase.
    button(*pane, QStringLiteral("Filtrar por día"))->click();
    auto* day = accessible<QDateEdit>(*pane, QStringLiteral("Día"));
    ASSERT_TRUE(shown(day, *pane));
    EXPECT_EQ(day->date(), QDate(2026, 3, 15));
    // Search and day apply together: the search leaves only Rosa's sale, and that one was made on
    // the 14th.
    EXPECT_TRUE(listed().empty());
    EXPECT_EQ(emptyTitle(), QStringLiteral("Sin ventas para estos filtros"));
    EXPECT_FALSE(named<QPushButton>(*pane, QStringLiteral("sales-export-csv"))->isEnabled());
    day->setDate(QDate(2026, 3, 14));
    drain();
    ASSERT_EQ(listed(), (std::vector<int64_t>{rosaSale.order.number}));

    // Being the only row left does not select a sale; the two actions appear with the click.
    EXPECT_FALSE(shown(receiptButton(), *pane));
    EXPECT_FALSE(shown(cancelButton(), *pane));
    clickCell(0, 1);
    EXPECT_TRUE(shown(receiptButton(), *pane));
    ASSERT_TRUE(shown(cancelButton(), *pane));

    cancelButton()->click();
    drain();
    ZeltoLocalSaleCancellationPanel* sheet = panel();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->windowTitle(), QStringLiteral("Cancelar venta ") + rosaSale.order.folio());
    auto* reason = named<QPlainTextEdit>(*sheet, QStringLiteral("zelto-local-cancellation-reason"));
    auto* confirm = named<QPushButton>(*sheet, QStringLiteral("zelto-local-cancellation-submit"));
    EXPECT_FALSE(confirm->isEnabled());
    // The spaces around the reason are deliberate input: the stored reason is expected without
    // them.
    keys(reason, QStringLiteral("  Cliente se arrepintió  "));
    ASSERT_TRUE(confirm->isEnabled());
    confirm->click();
    drain();

    EXPECT_EQ(panel(), nullptr);
    // Fetched from the register, because rosaSale is still the copy from before the cancellation.
    const ZeltoSale& canceled = stored(rosaSale.id);
    ASSERT_TRUE(canceled.cancellation.has_value());
    EXPECT_EQ(canceled.cancellation->reason, QStringLiteral("Cliente se arrepintió"));
    EXPECT_EQ(stock("cafe"), 10);
    EXPECT_FALSE(stored(walkInSale.id).isCanceled());

    // The pane keeps its search, day and selection and shows the new status.
    ASSERT_EQ(listed(), (std::vector<int64_t>{rosaSale.order.number}));
    // Column 4 holds the status, and its tooltip carries the reason of the cancellation.
    const QModelIndex status = table()->model()->index(0, 4);
    EXPECT_EQ(status.data().toString(), QStringLiteral("Cancelada"));
    EXPECT_EQ(status.data(Qt::ToolTipRole).toString(), QStringLiteral("Cliente se arrepintió"));
    EXPECT_TRUE(shown(receiptButton(), *pane));
    EXPECT_FALSE(shown(cancelButton(), *pane));

    // The folio opens the receipt of its row, and so does "Ver comprobante".
    clickCell(0, 0);
    receiptButton()->click();
    // The first receipt comes from the folio and the second from the button. The first must
    // already be cancelled, so the pane has to pass on the sale it was last given and not the one
    // it opened with.
    ASSERT_EQ(receipts.size(), 2u);
    EXPECT_EQ(receipts[0].id, rosaSale.id);
    EXPECT_TRUE(receipts[0].isCanceled());
    EXPECT_EQ(receipts[1].id, rosaSale.id);
}

// From the keyboard a sale's receipt opens as by a click on its folio: the
// arrows move along the rows, Return opens the receipt of the row reached.
TEST_F(ZeltoSalesViewTest, ReturnOpensTheReceiptOfTheRowTheArrowsReached)
{
    openPane();
    // Row 0 is the walk-in sale. Column 2 lies outside the folio, so no receipt may open.
    clickCell(0, 2);
    ASSERT_EQ(pane->selectedSale()->id, walkInSale.id);
    EXPECT_TRUE(receipts.empty()) << "a click beside the folio selects";
    table()->setFocus();
    QTest::keyClick(table(), Qt::Key_Down);
    drain();
    ASSERT_EQ(pane->selectedSale()->id, rosaSale.id);
    EXPECT_TRUE(receipts.empty()) << "the arrows only select";

    QTest::keyClick(table(), Qt::Key_Return);
    drain();
    ASSERT_EQ(receipts.size(), 1u);
    EXPECT_EQ(receipts[0].id, rosaSale.id);
    QTest::keyClick(table(), Qt::Key_Up);
    // Qt has separate key codes for Return and for the keypad's Enter, so each gets its own check.
    // No drain stands between Up and Enter: the receipt must be that of the row just reached.
    QTest::keyClick(table(), Qt::Key_Enter, Qt::KeypadModifier);
    drain();
    ASSERT_EQ(receipts.size(), 2u);
    EXPECT_EQ(receipts[1].id, walkInSale.id);
}

TEST_F(ZeltoSalesViewTest, RefusedCancellationKeepsThePanelOpenWithItsReason)
{
    openPane();
    // The operator changes meanwhile to a role that cannot cancel sales; the
    // store refuses and the panel shows its message.
    store->changeDemoOperator(ZeltoDemoOperatorRole::sales);
    // The pane was opened with canCancel true and nothing tells it of the new role, so it still
    // offers the button and the refusal has to come from the register.
    clickCell(0, 1);
    cancelButton()->click();
    drain();
    ZeltoLocalSaleCancellationPanel* sheet = panel();
    ASSERT_NE(sheet, nullptr);
    auto* reason = named<QPlainTextEdit>(*sheet, QStringLiteral("zelto-local-cancellation-reason"));
    keys(reason, QStringLiteral("Cobro duplicado"));
    // Read after the role change, so that only the refused cancellation and the closing of the
    // sheet lie between this number and the comparisons below.
    const int64_t revision = store->state().revision;
    named<QPushButton>(*sheet, QStringLiteral("zelto-local-cancellation-submit"))->click();
    drain();

    // The same pointer is expected: the sheet stays open with the text typed so far, and is not
    // closed and built anew.
    EXPECT_EQ(panel(), sheet);
    EXPECT_EQ(reason->toPlainText(), QStringLiteral("Cobro duplicado"));
    QLabel* failure = nullptr;
    // Finds the message by its full text; failure stays null, and the assertion below stops the
    // test, if no label carries it.
    for (QLabel* label : sheet->findChildren<QLabel*>())
        if (label->text() == QStringLiteral("La cancelación requiere supervisión o administración."))
            failure = label;
    ASSERT_NE(failure, nullptr);
    EXPECT_TRUE(failure->isVisible());
    EXPECT_EQ(store->state().revision, revision);
    EXPECT_FALSE(stored(walkInSale.id).isCanceled());

    // Editing the reason keeps the message; "Volver" closes without a call.
    keys(reason, QStringLiteral(" otra vez"));
    EXPECT_TRUE(failure->isVisible());
    button(*sheet, QStringLiteral("Volver"))->click();
    drain();
    EXPECT_EQ(panel(), nullptr);
    EXPECT_EQ(store->state().revision, revision);
}

TEST_F(ZeltoSalesViewTest, ConfirmIsOfferedForAReasonOfThreeToFiveHundredUnits)
{
    struct Case {
        const char* name;
        QString reason;
        bool enabled;
    };
    // The length counts UTF-16 units, as QString does, once the outer white space is gone: "   ab
    // \n" leaves 2 and is refused. The emoji takes two units, so 498 letters and one emoji make
    // 500 and pass, while 499 and one make 501 and do not.
    const Case cases[] = {
        {"empty", QString(), false},
        {"two letters inside spaces", QStringLiteral("   ab \n"), false},
        {"three letters", QStringLiteral("abc"), true},
        {"500 units", QString(500, u'x'), true},
        {"501 units", QString(501, u'x'), false},
        {"499 units and a character outside the BMP", QString(498, u'x') + QStringLiteral("😀"), true},
        {"500 units counting a character outside the BMP as two", QString(499, u'x') + QStringLiteral("😀"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a new panel without a pane around it. The callback can be empty because
        // confirm is never clicked here.
        ZeltoLocalSaleCancellationPanel sheet(rosaSale, [](const QString&) {});
        named<QPlainTextEdit>(sheet, QStringLiteral("zelto-local-cancellation-reason"))->setPlainText(c.reason);
        EXPECT_EQ(named<QPushButton>(sheet, QStringLiteral("zelto-local-cancellation-submit"))->isEnabled(), c.enabled);
    }
}

TEST_F(ZeltoSalesViewTest, SummaryCountsActiveSalesAndEveryPayment)
{
    // Cancelled before the pane opens, so the pane starts with one active and one cancelled sale.
    store->cancelSale(rosaSale.id, QStringLiteral("Error de captura"));
    openPane();
    // Gives the first visible label that starts with the prefix, or an empty string when there is
    // none, so an empty result also proves that a label is hidden.
    auto shownText = [this](const QString& prefix) {
        for (QLabel* label : pane->findChildren<QLabel*>())
            if (label->isVisibleTo(pane.get()) && label->text().startsWith(prefix))
                return label->text();
        return QString();
    };
    // A payment made by cash() has a single part, so part 0 is all that Rosa paid.
    const int64_t rosaPaid = rosaSale.payment.parts[0].amountCents;
    const int64_t walkInTotal = walkInSale.totals.totalCents();
    // Rosa's cancelled sale leaves the count and the sales total, but her payment stays among the
    // payments: these add up to walkInTotal + rosaPaid.
    EXPECT_EQ(shownText(QStringLiteral("1 venta")), QStringLiteral("1 venta"));
    EXPECT_EQ(shownText(QStringLiteral("Canceladas ")), QStringLiteral("Canceladas 1"));
    EXPECT_EQ(shownText(QStringLiteral("Total de ventas ")),
              QStringLiteral("Total de ventas ") + ZeltoMoney::formatted(walkInTotal));
    EXPECT_EQ(shownText(QStringLiteral("Pagos registrados ")),
              QStringLiteral("Pagos registrados ") + ZeltoMoney::formatted(walkInTotal + rosaPaid));

    // Entry 2 leaves the cancelled sales only. The count and the sales total fall to zero while
    // Rosa's payment is still reported.
    accessible<QComboBox>(*pane, QStringLiteral("Estado"))->setCurrentIndex(2);
    drain();
    EXPECT_EQ(listed(), (std::vector<int64_t>{rosaSale.order.number}));
    EXPECT_EQ(shownText(QStringLiteral("0 ventas")), QStringLiteral("0 ventas"));
    EXPECT_EQ(shownText(QStringLiteral("Total de ventas ")), QStringLiteral("Total de ventas ") + ZeltoMoney::formatted(0));
    EXPECT_EQ(shownText(QStringLiteral("Pagos registrados ")),
              QStringLiteral("Pagos registrados ") + ZeltoMoney::formatted(rosaPaid));

    accessible<QComboBox>(*pane, QStringLiteral("Estado"))->setCurrentIndex(1);
    drain();
    // Entry 1 lists no cancelled sale, and the label for them disappears instead of showing a
    // zero.
    EXPECT_EQ(shownText(QStringLiteral("Canceladas ")), QString());

    // A cancelled sale offers its receipt but no cancellation.
    accessible<QComboBox>(*pane, QStringLiteral("Estado"))->setCurrentIndex(0);
    drain();
    // Entry 0 lists both sales again, newest first, so row 1 is Rosa's.
    clickCell(1, 1);
    EXPECT_TRUE(shown(receiptButton(), *pane));
    EXPECT_FALSE(shown(cancelButton(), *pane));
}

TEST_F(ZeltoSalesViewTest, SelectionComesBackWhenTheSaleIsListedAgain)
{
    openPane();
    clickCell(0, 1);
    ASSERT_EQ(pane->selectedSale()->id, walkInSale.id);
    // The selected sale drops out of the list and its actions go with it. The pane still has to
    // remember it, because clearing the search selects it again without a click.
    search(QStringLiteral("zzz"));
    EXPECT_FALSE(shown(receiptButton(), *pane));
    EXPECT_FALSE(shown(cancelButton(), *pane));

    // The clear button empties the search and leaves the focus in the field.
    auto* clear = qobject_cast<QToolButton*>(accessible<QToolButton>(*pane, QStringLiteral("Limpiar búsqueda")));
    ASSERT_TRUE(shown(clear, *pane));
    clear->click();
    drain();
    auto* field = named<QLineEdit>(*pane, QStringLiteral("zelto-local-sales-search"));
    EXPECT_TRUE(field->text().isEmpty());
    EXPECT_FALSE(shown(clear, *pane));
    EXPECT_EQ(pane->selectedSale()->id, walkInSale.id);
    EXPECT_TRUE(shown(receiptButton(), *pane));
    EXPECT_TRUE(shown(cancelButton(), *pane));

    // Checked without a drain: the change must act at once on the sale already selected, and take
    // away only the cancel button.
    pane->setCanCancel(false);
    EXPECT_TRUE(shown(receiptButton(), *pane));
    EXPECT_FALSE(shown(cancelButton(), *pane));

    // Ctrl+F (Command-F) moves the focus into the search field.
    table()->setFocus();
    // A widget reports focus only while its window is active, so without this step the last check
    // could not succeed.
    QApplication::setActiveWindow(pane.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(pane.get()));
    ASSERT_FALSE(field->hasFocus());
    QTest::keySequence(pane.get(), QKeySequence::Find);
    EXPECT_TRUE(field->hasFocus());
}

TEST_F(ZeltoSalesViewTest, MethodFilterKeepsTheSalesOfThatTender)
{
    openPane();
    auto* method = accessible<QComboBox>(*pane, QStringLiteral("Medio de cobro"));
    ASSERT_EQ(method->count(), 5);
    EXPECT_EQ(method->itemText(0), QStringLiteral("Todos"));
    EXPECT_EQ(method->itemText(4), QStringLiteral("Pago mixto"));
    // Entry 2 is the card payment, which only the walk-in used.
    method->setCurrentIndex(2);
    drain();
    EXPECT_EQ(listed(), (std::vector<int64_t>{walkInSale.order.number}));
    // Neither sale has a mixed payment, so the last entry leaves nothing.
    method->setCurrentIndex(4);
    drain();
    EXPECT_TRUE(listed().empty());
}

TEST_F(ZeltoSalesViewTest, AFolioTypedKeyByKeyFindsAnOldSaleAndASaleMadeMeanwhile)
{
    // Orders #00003 to #00031, after Rosa's #00001 and the walk-in #00002.
    for (int sale = 0; sale < 29; ++sale) {
        // This product has no tracked stock, so thirty sales of it cannot run out.
        store->add(QStringLiteral("bolsa"), 1);
        store->complete(store->state().order, cash(ZeltoTotals(store->state().order).totalCents()));
    }
    openPane();
    auto* field = named<QLineEdit>(*pane, QStringLiteral("zelto-local-sales-search"));
    field->setFocus();
    // Draining after each key lets every intermediate search take effect. "#0000" begins the
    // folios #00001 to #00009; #00010 has only three zeros before its 1, so nine sales remain.
    for (const QChar key : QStringLiteral("#0000")) {
        keys(field, QString(key));
        drain();
    }
    EXPECT_EQ(listed(), (std::vector<int64_t>{9, 8, 7, 6, 5, 4, 3, 2, 1}));
    keys(field, QStringLiteral("1"));
    drain();
    EXPECT_EQ(listed(), (std::vector<int64_t>{rosaSale.order.number}));
    // Shortening the search must widen the list again, so narrowing may not discard the sales it
    // hides.
    QTest::keyClick(field, Qt::Key_Backspace);
    drain();
    EXPECT_EQ(listed(), (std::vector<int64_t>{9, 8, 7, 6, 5, 4, 3, 2, 1}));

    // A sale recorded while the search stands is listed when it matches.
    type(field, QStringLiteral("#0003"));
    drain();
    // "#0003" begins #00030 and #00031 but not #00003, which has a fourth zero where the search
    // has its 3.
    EXPECT_EQ(listed(), (std::vector<int64_t>{31, 30}));
    // This becomes order #00032 and reaches the pane through stateChanged, where the standing
    // search has to be applied to it.
    store->add(QStringLiteral("bolsa"), 1);
    store->complete(store->state().order, cash(ZeltoTotals(store->state().order).totalCents()));
    drain();
    EXPECT_EQ(listed(), (std::vector<int64_t>{32, 31, 30}));
    keys(field, QStringLiteral("2"));
    drain();
    EXPECT_EQ(listed(), (std::vector<int64_t>{32}));
}

TEST_F(ZeltoSalesViewTest, DatesStatesAndTotalsAreNeverCut)
{
    // A total of eleven digits, and a cancelled sale.
    store->addQuickProduct(QStringLiteral("Maquinaria"), 99'999'999, 900);
    // 99,999,999 cents times 900 units is 89,999,999,100, the eleven digits meant above.
    store->complete(store->state().order, cash(ZeltoTotals(store->state().order).totalCents()));
    store->cancelSale(rosaSale.id, QStringLiteral("Error de captura"));
    openPane();
    QTableView* view = table();
    ASSERT_EQ(view->model()->rowCount(), 3);
    // Each column must be at least as wide as the delegate of each of its cells asks for, else the
    // text would be cut.
    for (const int column : {2, 4, 5})
        for (int row = 0; row < view->model()->rowCount(); ++row) {
            const QModelIndex index = view->model()->index(row, column);
            // The delegate measures text with the option's font, so the view's own font is put in;
            // another font would give widths the table does not use.
            QStyleOptionViewItem option;
            option.initFrom(view);
            option.font = view->font();
            option.widget = view;
            SCOPED_TRACE(index.data().toString().toStdString());
            EXPECT_GE(view->columnWidth(column), view->itemDelegateForIndex(index)->sizeHint(option, index).width());
        }
}

TEST_F(ZeltoSalesViewTest, NoSalesShowsTheEmptyStateAndNoExport)
{
    ZeltoDemoState empty = business();
    // A second database file, because the fixture's own already holds two sales. The register is
    // replaced before openPane so that the pane connects to the new one.
    store = openDemo(empty, QStringLiteral("empty.sqlite3"));
    openPane();
    EXPECT_EQ(emptyTitle(), QStringLiteral("Aún no hay ventas"));
    EXPECT_FALSE(named<QPushButton>(*pane, QStringLiteral("sales-export-csv"))->isEnabled());
}

TEST_F(ZeltoSalesViewTest, ExportWritesTheListedSalesAndReportsAFailure)
{
    openPane();
    std::vector<QString> suggested;
    QString target = path(QStringLiteral("ventas.csv"));
    // Answers in place of the save dialog. It captures target by reference, so assigning a new
    // path below redirects the second export.
    pane->setExportPathChooser([&](QWidget*, const QString& name) -> std::optional<QString> {
        suggested.push_back(name);
        return target;
    });
    search(QStringLiteral("rosa"));
    named<QPushButton>(*pane, QStringLiteral("sales-export-csv"))->click();
    drain();
    ASSERT_EQ(suggested, std::vector<QString>{QStringLiteral("quembino-ventas-demo.csv")});
    // Built from Rosa's sale alone: the export covers the listed sales, not all that the register
    // holds.
    const ZeltoSalesCSV expected(std::vector<ZeltoSale>{rosaSale});
    EXPECT_EQ(ZeltoFiles::read(target, 1 << 20), expected.data);
    EXPECT_EQ(pane->report(), expected);
    auto* done = named<QLabel>(*pane, QStringLiteral("sales-export-done"));
    EXPECT_EQ(done->text(), QStringLiteral("CSV guardado: 1 venta en ventas.csv."));

    // A place that cannot be written: the alert says why in words, never
    // the system's English, and "Aceptar" clears it; the document is kept.
    target = path(QStringLiteral("missing/ventas.csv"));
    // The folder "missing" is not created, which makes the write fail. Clearing the search lists
    // both sales, so this document differs from the first one.
    search(QString());
    named<QPushButton>(*pane, QStringLiteral("sales-export-csv"))->click();
    drain();
    auto* alert = named<QMessageBox>(*pane, QStringLiteral("sales-export-error"));
    ASSERT_NE(alert, nullptr);
    EXPECT_TRUE(alert->isVisible());
    EXPECT_EQ(alert->text(), QStringLiteral("No se pudo guardar el CSV"));
    ASSERT_TRUE(pane->exportError().has_value());
    EXPECT_EQ(*pane->exportError(), QStringLiteral("No se encontró el archivo o su carpeta. Revisa la ubicación."));
    EXPECT_EQ(alert->informativeText(), *pane->exportError());
    EXPECT_EQ(done->text(), QString()) << "no word of a save that failed";
    // The report is the new one with both sales, even though it never reached the disk.
    EXPECT_EQ(pane->report(), ZeltoSalesCSV(std::vector<ZeltoSale>{walkInSale, rosaSale}));
    button(*alert, QStringLiteral("Aceptar"))->click();
    drain();
    EXPECT_FALSE(pane->exportError().has_value());
}

TEST_F(ZeltoSalesViewTest, TheSaveDialogStartsInTheUsersDocumentsFolder)
{
    // The documents folder of this test's own XDG configuration, not made yet.
    const QString documents = path(QStringLiteral("Mis documentos"));
    // On Linux, Qt reads the user's documents folder from this file in the XDG configuration
    // directory.
    const QString userDirs = qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/user-dirs.dirs");
    ASSERT_TRUE(QDir().mkpath(qEnvironmentVariable("XDG_CONFIG_HOME")));
    ZeltoFiles::replaceAtomically(userDirs, QByteArray("XDG_DOCUMENTS_DIR=\"") + documents.toUtf8() + "\"\n");
    openPane();

    QString startedIn;
    // The click on export returns only once the dialog has closed, so the timer must be running
    // beforehand. It fires inside the dialog's event loop, notes the folder and dismisses the
    // dialog.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto* dialog = pane->findChild<QFileDialog*>(); dialog && dialog->isVisible()) {
            startedIn = dialog->directory().absolutePath();
            dialog->reject();
        }
    });
    poll.start(10);
    named<QPushButton>(*pane, QStringLiteral("sales-export-csv"))->click();
    poll.stop();
    drain();
    // The configuration directory comes from the process environment, so a file left there would
    // also steer the dialogs of later tests.
    QFile::remove(userDirs);
    EXPECT_EQ(startedIn, documents);
    // The folder did not exist before the click, so opening the dialog has to create it.
    EXPECT_TRUE(QFileInfo(documents).isDir());
    EXPECT_EQ(named<QLabel>(*pane, QStringLiteral("sales-export-done"))->text(), QString());
}

}  // namespace
