/*
 * Works through the sales section of an open register workspace: its history, pending sales,
 * reports and invoices, over in-memory order and invoicing services. Tests enter with setSection,
 * choose a tab by the title on its button, act on widgets found by object name, and mostly wait on
 * the view's state instead of a fixed time. One fixture signs in an administrator for the
 * invoices; the other feeds past sales and report rows and shares its clock with the service.
 * Requests the service finds malformed gather in `operations.refusals`, which must stay empty.
 */
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableView>

#include "connected/gateway/ZeltoConnectedAccountTransport.h"
#include "connected/invoicing/screen/ZeltoConnectedInvoiceRows.h"
#include "connected/invoicing/screen/ZeltoConnectedInvoicesView.h"
#include "connected/invoicing/screen/ZeltoInvoiceCancelSheet.h"
#include "connected/invoicing/screen/ZeltoInvoiceDetailSheet.h"
#include "connected/invoicing/screen/ZeltoInvoiceIssueSheet.h"
#include "connected/reports/screen/ZeltoConnectedSalesHub.h"
#include "connected/reports/screen/ZeltoConnectedSalesReportsView.h"
#include "connected/reports/screen/ZeltoConnectedSalesView.h"
#include "connected/session/ConnectedTestSupport.h"
#include "connected/workspace/RegisterDutiesFixture.h"
#include "connected/workspace/ZeltoConnectedRegisterWorkspace.h"
#include "domain/ZeltoMoney.h"
#include "support/FakeServiceInvoicing.h"
#include "support/guide/ZeltoGuideCatalog.h"
#include "support/FakeServiceSales.h"
#include "support/LayoutCheck.h"
#include "ui/ZeltoCenteredLoading.h"

using namespace ConnectedTest;

namespace {

// The sales section's invoices over the service's invoicing, for an
// administrator, in the window the program is made for.
class SalesSectionInvoicesTest : public RegisterDutiesTest {
protected:
    void SetUp() override
    {
        RegisterDutiesTest::SetUp();
        // A copy is changed and put back whole; this happens before a test opens its workspace.
        JsonValue user = *fake.context.find("user");
        user.set("role", JsonValue(QStringLiteral("Administrador")));
        fake.context.set("user", user);
    }
    // "Ventas", then "Facturación", its list loaded.
    ZeltoConnectedInvoicesView* invoices(ZeltoConnectedRegisterWorkspace& open)
    {
        open.resize(1024, 700);
        open.setSection(ZeltoSection::sales);
        auto* sections = open.findChild<QWidget*>(QStringLiteral("zelto-connected-sales-sections"));
        // EXPECT with an explicit return, since ASSERT cannot be used in a function that returns a
        // value; callers assert on the pointer.
        EXPECT_TRUE(sections);
        if (!sections)
            return nullptr;
        for (auto* segment : sections->findChildren<QPushButton*>())
            if (segment->text() == QStringLiteral("Facturación"))
                segment->click();
        auto* view = open.findChild<ZeltoConnectedInvoicesView*>();
        EXPECT_TRUE(view && view->isVisible());
        if (view) {
            // Waits for the configuration as well as the list: with only one of them the view is
            // not ready to be acted on.
            EXPECT_TRUE(QTest::qWaitFor([&] { return view->state().config && !view->state().loading; }, 20000));
        }
        return view;
    }

    // Declared before `invoicing`, which is built on it; members are destroyed in reverse, so it
    // also goes last.
    FakeServiceOperations operations{service, fake};
    FakeServiceInvoicing invoicing{operations};
};

// The guide's lesson on invoicing leads an owner through the screens as
// they are: the tab of the sales section it names, then the button of the
// invoices it names, which opens the invoice to issue.
TEST_F(SalesSectionInvoicesTest, TheInvoicingLessonNamesTheTabAndButtonThatIssueAnInvoice)
{
    // Replaces the administrator that SetUp signed in, because the lesson is addressed to an
    // owner.
    JsonValue user = *fake.context.find("user");
    user.set("role", JsonValue(QStringLiteral("owner")));
    fake.context.set("user", user);
    // Stays empty when no lesson has the id or the lesson has no steps; the pattern below then
    // does not match and the test fails there.
    QString step;
    for (const ZeltoGuideChapter& chapter : ZeltoGuideCatalog::chapters())
        for (const ZeltoGuideLesson& lesson : chapter.lessons)
            if (lesson.id == QLatin1String("sales.invoices"))
                step = lesson.steps.value(0);
    // Captures the tab and then the button: "En Ventas, abre Facturación y pulsa X." gives
    // "Facturación" and "X", without the full stop. Rewording the lesson's first step breaks the
    // test even if the screens are right.
    static const QRegularExpression path(QStringLiteral("^En Ventas, abre (.+) y pulsa (.+)\\.$"));
    const QRegularExpressionMatch named = path.match(step);
    ASSERT_TRUE(named.hasMatch()) << step.toStdString();

    ZeltoConnectedRegisterWorkspace& open = this->open();
    open.resize(1024, 700);
    open.setSection(ZeltoSection::sales);
    // Compared with the words captured from the lesson, so renaming the tab without the guide, or
    // the guide without the tab, leaves this null.
    QPushButton* tab = nullptr;
    for (auto* segment : open.findChild<QWidget*>(QStringLiteral("zelto-connected-sales-sections"))->findChildren<QPushButton*>())
        tab = segment->text() == named.captured(1) ? segment : tab;
    ASSERT_TRUE(tab) << "no tab " << named.captured(1).toStdString();
    tab->click();
    auto* view = open.findChild<ZeltoConnectedInvoicesView*>();
    ASSERT_TRUE(view && view->isVisible());
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->state().config && !view->state().loading; }, 20000));
    QPushButton* button = nullptr;
    // Only a visible button counts, as the reader of the lesson has to see it; a hidden one with
    // the same text must not satisfy the test.
    for (auto* each : view->findChildren<QPushButton*>())
        button = each->isVisible() && each->text() == named.captured(2) ? each : button;
    ASSERT_TRUE(button && button->isEnabled()) << "no button " << named.captured(2).toStdString();
    button->click();
    // The sheet need not exist when the click returns, hence the wait.
    EXPECT_TRUE(QTest::qWaitFor([&] { return view->findChild<ZeltoInvoiceIssueSheet*>() != nullptr; }, 5000));
}

// From "Ventas" to an invoice's detail, its PDF shown, and a cancellation
// requested from it: the list closes the sheets, says to check the result,
// and holds writing until the provider's result is read.
TEST_F(SalesSectionInvoicesTest, DetailAndCancellationFromTheSalesSection)
{
    // Present at the service before the view opens, so it arrives with the first listing; "A" and
    // "ZL-7" are what the detail's title is made of.
    invoicing.issueElsewhere({"branch-1", "facturama", "inv-7", "6f1c2d3e-4a5b-4c6d-8e7f-0a1b2c3d4e5f", "A", "ZL-7",
                              "2026-03-10T12:00:00", "Ana Pérez", "PEGA800101AB1", 116000, "stamped"});
    ZeltoConnectedRegisterWorkspace& open = this->open();
    ZeltoConnectedInvoicesView* view = invoices(open);
    ASSERT_TRUE(view);
    ASSERT_EQ(view->state().rows.size(), 1u);
    auto* table = view->findChild<QTableView*>(QStringLiteral("zelto-invoice-table"));
    ASSERT_TRUE(table && table->isVisible());
    const QModelIndex ver = table->model()->index(0, ZeltoConnectedInvoiceRows::actions);
    // The cell is not a widget of its own, so the click goes to the table's viewport at the centre
    // of row 0's actions column.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(ver).center());
    // Held weakly, like the cancel sheet below: the list destroys both when the cancellation is
    // requested, and the pointers turning null is what shows it.
    QPointer<ZeltoInvoiceDetailSheet> detail = qobject_cast<ZeltoInvoiceDetailSheet*>(view->sheet());
    ASSERT_TRUE(detail && detail->isVisible());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !detail->state().loadingDetail; }, 20000));
    EXPECT_EQ(detail->findChild<QLabel*>(QStringLiteral("zelto-invoice-detail-title"))->text(), QStringLiteral("Factura A ZL-7"));

    detail->findChild<QPushButton*>(QStringLiteral("zelto-invoice-detail-view-pdf"))->click();
    // The PDF is fetched from the service; the preview and the layout can be judged only once the
    // sheet is no longer busy.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !detail->state().busy; }, 20000));
    ASSERT_TRUE(detail->preview());
    EXPECT_EQ(LayoutCheck::faults(*detail), QStringList());

    detail->findChild<QPushButton*>(QStringLiteral("zelto-invoice-detail-cancel"))->click();
    QPointer<ZeltoInvoiceCancelSheet> cancel = detail->cancelSheet();
    ASSERT_TRUE(cancel && cancel->isVisible());
    EXPECT_EQ(LayoutCheck::faults(*cancel), QStringList());
    auto* reason = cancel->findChild<QComboBox*>(QStringLiteral("zelto-invoice-cancel-reason"));
    // Found by its code, not by the text shown, so a new wording of the reason does not matter
    // here.
    reason->setCurrentIndex(reason->findData(QStringLiteral("02")));
    // setCurrentIndex does not emit `activated`, which Qt keeps for a choice made by the user, so
    // the signal is sent by hand.
    Q_EMIT reason->activated(reason->currentIndex());
    cancel->findChild<QPushButton*>(QStringLiteral("zelto-invoice-cancel-request"))->click();
    // A second question stands between the request and the service; nothing is sent until its own
    // button is pressed.
    auto* confirm = cancel->findChild<QMessageBox*>(QStringLiteral("zelto-invoice-cancel-confirm"));
    ASSERT_TRUE(confirm);
    confirm->findChild<QPushButton*>(QStringLiteral("zelto-invoice-cancel-confirm-request"))->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !detail && !cancel; }, 20000)) << "the list closes both sheets";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view->state().loading; }, 20000));
    EXPECT_EQ(view->findChild<QLabel*>(QStringLiteral("zelto-invoice-notice"))->text(),
              QStringLiteral("Consulta el resultado de la cancelación con el proveedor."));
    // One cancellation, for the invoice whose detail was open; a request sent twice would show as
    // a second entry.
    EXPECT_EQ(invoicing.cancellations(), QStringList{QStringLiteral("inv-7")});
    EXPECT_TRUE(view->findChild<QWidget*>(QStringLiteral("zelto-invoice-pending"))->isVisible());
    // Being an administrator is not enough while a cancellation is pending: the view itself holds
    // back writing.
    EXPECT_FALSE(view->canWrite());
    EXPECT_EQ(operations.refusals, QStringList());
}

}  // namespace

// The invoices are the "Facturación" tab of the sales section.
TEST_F(RegisterDutiesTest, InvoicesAreReachedFromTheSalesSection)
{
    ZeltoConnectedRegisterWorkspace& open = this->open();
    open.setSection(ZeltoSection::sales);
    auto* sections = open.findChild<QWidget*>(QStringLiteral("zelto-connected-sales-sections"));
    ASSERT_TRUE(sections && sections->isVisible());
    // Stays null if no tab has that title, which is checked before it is used.
    QPushButton* invoices = nullptr;
    for (auto* segment : sections->findChildren<QPushButton*>())
        if (segment->text() == QStringLiteral("Facturación"))
            invoices = segment;
    ASSERT_TRUE(invoices);
    // The view is made when its tab is chosen, so finding one afterwards proves that the click
    // made it.
    EXPECT_FALSE(open.findChild<ZeltoConnectedInvoicesView*>());
    invoices->click();
    auto* view = open.findChild<ZeltoConnectedInvoicesView*>();
    ASSERT_TRUE(view && view->isVisible());
}

namespace {

// The sales section's history and reports over the service's order list,
// in the window the program is made for.
class SalesSectionTest : public RegisterDutiesTest {
protected:
    void SetUp() override
    {
        RegisterDutiesTest::SetUp();
        // The service tells time by the fixture's clock, so advancing that clock also dates the
        // orders and the pinned report.
        sales.clock = &clock;
    }
    void TearDown() override
    {
        // Runs after each test of this fixture, so a malformed request fails even a test that
        // looks only at the screen.
        EXPECT_EQ(operations.refusals, QStringList()) << "every request had its route's form";
        RegisterDutiesTest::TearDown();
    }

    // Sale `number` of the branch's earlier sales, as the order list sends it.
    static JsonValue pastSale(int number, const char* status = "completed")
    {
        // The id is unpadded and the folio filled to four digits: 12 gives "ord-12" and "A-0012".
        // Of the amounts, "paid" is sent as text and the others as numbers, so the history has to
        // read both; 600 + 400 make up the 1000.
        const QString id = QString::number(number);
        return JsonValue(JsonValue::Object{
            {"documentId", QString("ord-" + id)},
            {"order_number", QStringLiteral("A-%1").arg(number, 4, 10, QChar(u'0'))},
            {"order_status", status},
            {"date", "2026-03-10T17:00:00Z"},
            {"total", int64_t(1000)},
            {"paid", QStringLiteral("600")},
            {"remaining", int64_t(400)},
        });
    }
    // "Ventas" chosen in the sidebar at 1024 × 700, the history's first page loaded.
    ZeltoConnectedSalesView* history(ZeltoConnectedRegisterWorkspace& open)
    {
        open.resize(1024, 700);
        open.setSection(ZeltoSection::sales);
        auto* view = open.findChild<ZeltoConnectedSalesView*>();
        EXPECT_TRUE(view && view->isVisible());
        if (view) {
            // The list must have loaded before a test touches it, or the first answer could arrive
            // in the middle of a later step.
            EXPECT_TRUE(settled(view));
        }
        return view;
    }
    void segment(ZeltoConnectedRegisterWorkspace& open, const QString& title)
    {
        // With no button of that title nothing is clicked and nothing fails here; callers find out
        // from the view that does not appear.
        auto* sections = open.findChild<QWidget*>(QStringLiteral("zelto-connected-sales-sections"));
        ASSERT_TRUE(sections);
        for (auto* each : sections->findChildren<QPushButton*>())
            if (each->text() == title)
                each->click();
    }
    // Loaded, and drawn as the screen draws it on the event loop's next turns.
    static bool settled(ZeltoConnectedSalesView* view)
    {
        // Depends on `loading` being already set when the click that started the read returns;
        // otherwise the wait would end at once on the old page.
        const bool loaded = QTest::qWaitFor([&] { return !view->state().loading; }, 20000);
        // Two turns, because handling the first round of events can post others, such as a layout
        // or repaint, that the checks on the drawn screen need.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        return loaded;
    }
    // Reports are read from the same path with a "report" parameter, so those requests are left
    // out, as is anything that is not a GET.
    QList<FakeService::Request> historyReads() const
    {
        QList<FakeService::Request> reads;
        for (const FakeService::Request& request : service.requests(QStringLiteral("/api/mobile/pos/orders")))
            if (request.method == "GET" && !request.queryValue("report"))
                reads << request;
        return reads;
    }

    // `count` orders of today in the branch's report.
    void addReportRows(int count)
    {
        // Numbered from 1, so that every id is distinct; each order is fully paid at 1000 cents,
        // which makes a report's income the count times 1000: 150 orders give 150000.
        for (int number = 1; number <= count; ++number)
            sales.addReportRow(JsonValue(JsonValue::Object{
                {"documentId", QString("ord-%1").arg(number)},
                {"orderNumber", QString("A-%1").arg(number)},
                {"date", "2026-03-14T17:00:00Z"},
                {"status", "completed"},
                {"customerName", "Ana"},
                {"totalCents", int64_t(1000)},
                {"paidCents", int64_t(1000)},
                {"remainingCents", int64_t(0)},
                {"paymentMethods", JsonValue(JsonValue::Array{JsonValue("cash")})},
                {"imported", false},
            }));
    }
    // "Reportes" chosen in the sales section, its summary shown.
    ZeltoConnectedSalesReportsView* reports(ZeltoConnectedRegisterWorkspace& open)
    {
        open.resize(1024, 700);
        open.setSection(ZeltoSection::sales);
        segment(open, QStringLiteral("Reportes"));
        auto* view = open.findChild<ZeltoConnectedSalesReportsView*>();
        EXPECT_TRUE(view && view->isVisible());
        if (view) {
            // Returns with the summary loaded; a test that wants to see the loading state has to
            // open the tab itself.
            EXPECT_TRUE(QTest::qWaitFor([&] { return !view->state().loading; }, 20000));
        }
        return view;
    }

    // `sales` is built on `operations`, so this order of declaration has to stay.
    FakeServiceOperations operations{service, fake};
    FakeServiceSales sales{operations};
};

TEST_F(SalesSectionTest, AReportThatBreaksItsRulesOrIsCancelledWritesNoFile)
{
    // Pages hold 100 orders, so 650 make seven: six full ones and a last one of 50. The faults
    // below are placed by that count.
    addReportRows(650);
    // A fresh directory, removed at the end of the test; a file at `path` can come only from an
    // export made here.
    QTemporaryDir exports;
    const QString path = exports.filePath(QStringLiteral("ventas.csv"));
    ZeltoConnectedRegisterWorkspace& open = this->open();
    // Answers in place of the file dialog, which would otherwise wait for a person.
    open.setExportChooser([&](QWidget*, const QString&) -> std::optional<QString> { return path; });
    ZeltoConnectedSalesReportsView* view = reports(open);
    ASSERT_TRUE(view);
    auto* exportButton = view->findChild<QPushButton*>(QStringLiteral("zelto-connected-sales-export"));
    using Fault = FakeServiceSales::ReportFault;
    // `fault` is what the service does wrong and `page` the page of the export on which it does
    // it.
    struct Case {
        const char* name;
        Fault fault;
        int64_t page;
        QString message;
    };
    // The faults come at the first page, midway and at the last, so the export has to check each
    // page as it arrives as well as the total at the end.
    const Case cases[] = {
        {"the snapshot moved", Fault::movedSnapshot, 2,
         QStringLiteral("Cambió la consulta durante la exportación. Actualiza y vuelve a consultar.")},
        {"the total grew", Fault::grownTotal, 3,
         QStringLiteral("Cambió la consulta durante la exportación. Actualiza y vuelve a consultar.")},
        {"an order repeated", Fault::repeatedOrder, 2, QStringLiteral("Quembino devolvió órdenes repetidas. Actualiza el reporte.")},
        {"a short last page", Fault::shortLastPage, 7, QStringLiteral("Quembino devolvió un reporte incompleto.")},
        {"another page answered", Fault::badPage, 1,
         QStringLiteral("El reporte no coincide con la sucursal, los filtros o el intervalo seleccionado.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sales.reportFault = c.fault;
        sales.faultPage = c.page;
        exportButton->click();
        // A fault ends the export by itself, so the flag falls without a cancellation; the message
        // is read only after that.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !view->state().exporting; }, 20000));
        EXPECT_EQ(view->state().exportMessage, c.message);
        // `path` is the same for all cases, so nothing may be written even before a fault on page
        // 7, after six good pages.
        EXPECT_FALSE(QFile::exists(path));
    }

    // Cancelled while page 7 is held: no message, no file, nothing left waiting.
    sales.reportFault = Fault::held;
    sales.faultPage = 7;
    exportButton->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return service.heldIndex(QStringLiteral("/api/mobile/pos/orders")) >= 0; }, 20000));
    // Six pages of 100 are in and the seventh is held.
    EXPECT_EQ(view->state().exportProgress, QStringLiteral("600 de 650 órdenes"));
    view->findChild<QPushButton*>(QStringLiteral("zelto-connected-sales-export-cancel"))->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view->state().exporting; }, 20000));
    // Cancelling is the user's own choice and is not reported as a failure; it also shows that the
    // message of the last faulty case is gone.
    EXPECT_EQ(view->state().exportMessage, std::nullopt);
    EXPECT_FALSE(QFile::exists(path));
    // The held request must be given up too, not merely ignored by the view.
    EXPECT_TRUE(QTest::qWaitFor([&] { return service.heldWaiting() == 0; }, 20000));
}

TEST_F(SalesSectionTest, FiveSegmentsInOrderWhateverTheRole)
{
    // Signs in without opening a workspace: the hub is built directly, which lets one session try
    // several roles.
    ready();
    const ZeltoConnectedContext context = *account->state().context;
    FakeClock hubClock;
    // The transport, the clock and the inputs are made outside the loop, so they outlive each hub
    // that is given them.
    ZeltoConnectedAccountTransport transport(*account);
    ZeltoConnectedSalesHub::Sales inputs;
    inputs.account = account.get();
    for (const char* role : {"cajero", "Administrador", "mesero"}) {
        SCOPED_TRACE(role);
        // The same context with only the role changed, so a difference between the tabs could come
        // from nothing else.
        ZeltoConnectedContext as = context;
        as.user.role = QString::fromLatin1(role);
        ZeltoConnectedSalesHub hub(scope(), as, transport, nullptr, hubClock, inputs, {});
        QStringList titles;
        for (auto* each : hub.findChild<QWidget*>(QStringLiteral("zelto-connected-sales-sections"))->findChildren<QPushButton*>())
            titles << each->text();
        // Compared as a whole list, so an extra, missing or moved tab fails as well as a renamed
        // one.
        EXPECT_EQ(titles, (QStringList{"Ventas", "Pendientes", "Cotizaciones", "Reportes", "Facturación"}));
    }
}

TEST_F(SalesSectionTest, ReturnOpensTheFolioSearchedAndBuscarOpensNothing)
{
    // Five sales, so that a search that did not narrow the list would show up in the count of one
    // below.
    for (int number = 10; number <= 14; ++number)
        sales.pastSales.push_back(pastSale(number));
    ZeltoConnectedRegisterWorkspace& open = this->open();
    ZeltoConnectedSalesView* view = history(open);
    ASSERT_TRUE(view);
    EXPECT_EQ(LayoutCheck::faults(open), QStringList());
    auto* search = view->findChild<QLineEdit*>(QStringLiteral("zelto-connected-sales-search"));
    // Typed as a person might paste it: the number sign and the trailing space must be gone when
    // it reaches the service, while the small "a" is sent as typed.
    QTest::keyClicks(search, QStringLiteral("#a-0012 "));
    view->findChild<QPushButton*>(QStringLiteral("zelto-connected-sales-submit"))->click();
    ASSERT_TRUE(settled(view));
    EXPECT_EQ(sales.historySearches.last(), QStringLiteral("a-0012"));
    ASSERT_TRUE(view->state().page);
    EXPECT_EQ(view->state().page->sales.size(), 1u);
    EXPECT_FALSE(view->sheet()) << "\"Buscar\" opens nothing";

    // The same text as before; only the key differs from the button, and it is what opens the
    // sale.
    QTest::keyClick(search, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->sheet() != nullptr; }, 20000));
    ASSERT_TRUE(view->state().selection);
    // The folio as the service writes it, though it was typed with a small letter and a number
    // sign.
    EXPECT_EQ(view->state().selection->folio, QStringLiteral("A-0012"));
    // The order's own pane, over the list.
    EXPECT_TRUE(view->sheet()->findChild<ZeltoConnectedOrderWorkspace*>());
}

// The sale's sheet is modal over the register: its "Cerrar" and Escape
// must close it, or the register stays stuck behind it.
TEST_F(SalesSectionTest, TheSaleSheetClosesWithCerrarAndWithEscape)
{
    sales.pastSales.push_back(pastSale(12));
    ZeltoConnectedRegisterWorkspace& open = this->open();
    ZeltoConnectedSalesView* view = history(open);
    ASSERT_TRUE(view);
    auto* search = view->findChild<QLineEdit*>(QStringLiteral("zelto-connected-sales-search"));
    // Typed once: the text stays in the field after the sheet closes, so the second round needs
    // only Return.
    QTest::keyClicks(search, QStringLiteral("A-0012"));
    for (const char* how : {"Cerrar", "Escape"}) {
        SCOPED_TRACE(how);
        QTest::keyClick(search, Qt::Key_Return);
        ASSERT_TRUE(QTest::qWaitFor([&] { return view->sheet() != nullptr; }, 20000));
        // Held weakly because closing may destroy the sheet; the wait further down therefore looks
        // at the pointer before it asks for visibility.
        const QPointer<QDialog> sheet = view->sheet();
        ASSERT_TRUE(sheet->isModal());
        // The footer is drawn again as the order loads: its button is
        // looked up afresh each time.
        const auto close = [&] { return sheet->findChild<QPushButton*>(QStringLiteral("zelto-connected-order-close")); };
        // The button can be missing or disabled while the order loads, and a click then would do
        // nothing.
        ASSERT_TRUE(QTest::qWaitFor([&] { return close() && close()->isEnabled(); }, 20000));
        if (QByteArray(how) == "Cerrar")
            close()->click();
        else
            QTest::keyClick(sheet, Qt::Key_Escape);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !sheet || !sheet->isVisible(); }, 20000));
        EXPECT_FALSE(view->sheet());
        // The selection has to go with the sheet: left behind, the view would still count the sale
        // as open.
        EXPECT_FALSE(view->state().selection);
    }
}

TEST_F(SalesSectionTest, TotalsPagingAndAStatusChangeOnPageThreeLoadsPageOne)
{
    // At 30 sales a page, 70 make pages of 30, 30 and 10, which is where "3" and the last page's
    // ten rows come from.
    for (int number = 1; number <= 70; ++number)
        sales.pastSales.push_back(pastSale(number));
    ZeltoConnectedRegisterWorkspace& open = this->open();
    ZeltoConnectedSalesView* view = history(open);
    ASSERT_TRUE(view);
    // Looks the label up at each call, so it reads what the screen shows after the latest page.
    const auto text = [&](const char* name) { return view->findChild<QLabel*>(QString::fromLatin1(name))->text(); };
    EXPECT_EQ(text("zelto-connected-sales-count"), QStringLiteral("70 ventas"));
    EXPECT_EQ(text("zelto-connected-sales-page"), QStringLiteral("Página 1 de 3"));
    // Sums of the page shown, not of all 70: 30 × 1000, 30 × 600 and 30 × 400 cents.
    EXPECT_EQ(text("zelto-connected-sales-totals"),
              QStringLiteral("Esta página    Total %1    Pagado %2    Saldo %3")
                  .arg(ZeltoMoney::formatted(30'000), ZeltoMoney::formatted(18'000), ZeltoMoney::formatted(12'000)));
    auto* previous = view->findChild<QPushButton*>(QStringLiteral("zelto-connected-sales-previous"));
    auto* next = view->findChild<QPushButton*>(QStringLiteral("zelto-connected-sales-next"));
    EXPECT_FALSE(previous->isEnabled());
    next->click();
    // Each page has to load before the next click, so that the second one starts from page 2.
    ASSERT_TRUE(settled(view));
    next->click();
    ASSERT_TRUE(settled(view));
    EXPECT_EQ(text("zelto-connected-sales-page"), QStringLiteral("Página 3 de 3"));
    EXPECT_FALSE(next->isEnabled());
    EXPECT_EQ(view->state().page->sales.size(), 10u);
    EXPECT_EQ(LayoutCheck::faults(open), QStringList());

    auto* status = view->findChild<QComboBox*>(QStringLiteral("zelto-connected-sales-status"));
    ASSERT_TRUE(status);
    const int completed = status->findText(QStringLiteral("Completada"));
    status->setCurrentIndex(completed);
    // Setting the index alone does not count as a user's choice in Qt, and without this signal the
    // list would not be filtered.
    Q_EMIT status->activated(completed);
    ASSERT_TRUE(settled(view));
    const FakeService::Request last = historyReads().last();
    // Staying on page 3 could ask for a page the filtered list does not have, so the read must
    // carry both the new status and page 1.
    EXPECT_EQ(last.queryValue("page"), QStringLiteral("1"));
    EXPECT_EQ(last.queryValue("status"), QStringLiteral("completed"));
    EXPECT_EQ(view->state().request.page, 1);
}

TEST_F(SalesSectionTest, AnEarlierSearchAnsweredLastIsNeverShown)
{
    ZeltoConnectedRegisterWorkspace& open = this->open();
    ZeltoConnectedSalesView* view = history(open);
    ASSERT_TRUE(view);
    // A listing with one sale whose folio is the given text, so the row on screen tells which
    // search it answers.
    const auto onePage = [](const QString& folio) {
        JsonValue row = pastSale(1);
        row.set("order_number", folio);
        return FakeService::Reply::json(200, JsonValue(JsonValue::Object{{"data", JsonValue(JsonValue::Array{row})}}));
    };
    // Replaces the route's answer once the first page is loaded: "uno" is held, and another search
    // is answered at once with its own text in capitals, so "dos" shows "DOS".
    operations.answer("GET", QStringLiteral("/api/mobile/pos/orders"), [&](const FakeService::Request& request) {
        if (request.queryValue("q") == QStringLiteral("uno"))
            return FakeService::Reply::hold();
        return onePage(request.queryValue("q").value_or(QString()).toUpper());
    });
    auto* search = view->findChild<QLineEdit*>(QStringLiteral("zelto-connected-sales-search"));
    auto* submit = view->findChild<QPushButton*>(QStringLiteral("zelto-connected-sales-submit"));
    QTest::keyClicks(search, QStringLiteral("uno"));
    submit->click();
    // The first search has to be waiting at the service before the second is typed, or there would
    // be no late answer.
    ASSERT_TRUE(QTest::qWaitFor([&] { return service.heldIndex(QStringLiteral("/api/mobile/pos/orders")) >= 0; }, 20000));
    search->clear();
    QTest::keyClicks(search, QStringLiteral("dos"));
    submit->click();
    ASSERT_TRUE(settled(view));
    // A well-formed answer to the earlier search; only its being out of date may keep it off the
    // screen.
    service.answerHeld(service.heldIndex(QStringLiteral("/api/mobile/pos/orders")), onePage(QStringLiteral("UNO")));
    // A fixed wait, because the expected outcome is that nothing changes and there is no state to
    // wait for.
    QTest::qWait(50);
    ASSERT_TRUE(view->state().page);
    ASSERT_EQ(view->state().page->sales.size(), 1u);
    EXPECT_EQ(view->state().page->sales[0].folio, QStringLiteral("DOS"));
    EXPECT_EQ(view->state().request.query, QStringLiteral("dos"));
}

TEST_F(SalesSectionTest, APaymentEventReloadsTheListOnly)
{
    sales.pastSales.push_back(pastSale(1));
    ZeltoConnectedRegisterWorkspace& open = this->open();
    // Held weakly: if the event rebuilt the section, this would turn null and the check after the
    // reload would fail.
    QPointer<ZeltoConnectedSalesView> view = history(open);
    ASSERT_TRUE(view);
    const QPointer<ZeltoConnectedSalesHub> hub = open.findChild<ZeltoConnectedSalesHub*>();
    // Counted after the first page has loaded, so the next read is the event's.
    const qsizetype before = historyReads().size();
    open.receive(ZeltoConnectedRegisterEvent::paymentUpdate);
    // Exactly one more read: an event that set off two would miss this count or pass it by.
    ASSERT_TRUE(QTest::qWaitFor([&] { return historyReads().size() == before + 1; }, 20000));
    ASSERT_TRUE(view && settled(view));
    EXPECT_EQ(open.findChild<ZeltoConnectedSalesHub*>(), hub.data()) << "the section stays as it was";
    // The version sets this reload's request apart from the one that filled the list first.
    EXPECT_EQ(view->state().request.version, 1);
    EXPECT_TRUE(view->state().page);
}

TEST_F(SalesSectionTest, PendingStartsAnewFromTheTwoOpenBalanceReads)
{
    sales.pastSales.push_back(pastSale(1));
    ZeltoConnectedRegisterWorkspace& open = this->open();
    QPointer<ZeltoConnectedSalesView> all = history(open);
    ASSERT_TRUE(all);
    // Typed but not submitted; the text must not be carried over to the pending list.
    QTest::keyClicks(all->findChild<QLineEdit*>(QStringLiteral("zelto-connected-sales-search")), QStringLiteral("A-"));
    // Leaves in the log only what choosing the tab asks for.
    service.clearLog();
    segment(open, QStringLiteral("Pendientes"));
    // Waiting for the old view to go also matters for the search below, which could otherwise find
    // it instead of the new one.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !all; }, 20000)) << "the list is made anew";
    auto* pending = open.findChild<ZeltoConnectedSalesView*>();
    ASSERT_TRUE(pending && settled(pending));
    // No status to choose here: the two statuses read are fixed by the tab.
    EXPECT_FALSE(pending->findChild<QComboBox*>(QStringLiteral("zelto-connected-sales-status")));
    EXPECT_EQ(pending->state().text, QString());
    QStringList statuses;
    for (const FakeService::Request& request : historyReads())
        statuses << request.queryValue("status").value_or(QString());
    // The two reads may go out in either order, so the comparison is made on the sorted statuses.
    statuses.sort();
    EXPECT_EQ(statuses, (QStringList{"cod_pending", "pending"}));
    // The completed sale the reads do not return stays out; nothing is open.
    EXPECT_EQ(pending->findChild<QWidget*>(QStringLiteral("zelto-connected-sales-empty"))->isVisible(), true);
    EXPECT_EQ(LayoutCheck::faults(open), QStringList());
}

TEST_F(SalesSectionTest, ReportsShowTheOverviewAndExportThePinnedReport)
{
    // Two pages, 100 and 50, so the export has a second page during which something can change.
    addReportRows(150);
    sales.topProducts.push_back(JsonValue(JsonValue::Object{{"name", "Café"}, {"qty", JsonValue::number("2.5")},
                                                            {"revenueCents", int64_t(7500)}}));
    QTemporaryDir exports;
    const QString path = exports.filePath(QStringLiteral("ventas.csv"));
    QStringList proposed;
    ZeltoConnectedRegisterWorkspace& open = this->open();
    open.setExportChooser([&](QWidget*, const QString& name) -> std::optional<QString> {
        proposed << name;
        return path;
    });
    // The steps of reports() without its wait at the end, because the loading state itself is
    // checked first.
    open.resize(1024, 700);
    open.setSection(ZeltoSection::sales);
    segment(open, QStringLiteral("Reportes"));
    auto* view = open.findChild<ZeltoConnectedSalesReportsView*>();
    ASSERT_TRUE(view && view->isVisible());
    EXPECT_TRUE(view->state().loading) << "the spinner shows until the summary arrives";
    EXPECT_TRUE(view->findChild<ZeltoCenteredLoading*>()->isVisible());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view->state().loading; }, 20000));
    ASSERT_TRUE(view->state().overview) << view->state().failure.value_or(QString()).toStdString();
    // 150 orders of 1000 cents each.
    EXPECT_EQ(view->findChild<QLabel*>(QStringLiteral("zelto-connected-sales-metric-0"))->text(),
              ZeltoMoney::formatted(150'000));
    EXPECT_EQ(view->findChild<QLabel*>(QStringLiteral("zelto-connected-sales-trend"))->text(),
              QStringLiteral("Ingresos 12.5% frente al período anterior"));
    EXPECT_EQ(LayoutCheck::faults(open), QStringList());

    // Returns false when the export does not end in time; success or refusal is then read from
    // exportMessage or the file.
    const auto exportNow = [&] {
        view->findChild<QPushButton*>(QStringLiteral("zelto-connected-sales-export"))->click();
        return QTest::qWaitFor([&] { return !view->state().exporting; }, 20000);
    };
    ASSERT_TRUE(exportNow());
    EXPECT_EQ(view->state().exportMessage, QStringLiteral("Ventas exportadas: 150."));
    // The name carries the first and last day of the period, here the same day.
    EXPECT_EQ(proposed, QStringList{"ventas-2026-03-14-2026-03-14.csv"});
    QFile written(path);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    // Kept as the reference: the next export must give the same bytes.
    const QByteArray pinned = written.readAll();
    written.close();
    EXPECT_EQ(pinned.count("\r\n"), 150);

    // An order made while the export runs is not part of it.
    sales.onReportPage = [&](int64_t page) {
        if (page == 2) {
            // Moves the time on, so that the order added next is later than the moment the running
            // export is pinned to.
            clock.advance(std::chrono::seconds(1));
            JsonValue late = parseJson(R"({"documentId":"late","orderNumber":"L-1","date":"2026-03-14T17:30:00Z",)"
                                       R"("status":"pending","customerName":"","paymentMethods":[],"imported":false})");
            sales.addReportRow(late);
        }
    };
    // Removed first, so that what is read below was written by the second export and is not left
    // from the first.
    QFile::remove(path);
    ASSERT_TRUE(exportNow());
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    // Byte for byte the first file: the late order is absent and the 150 others are unchanged.
    EXPECT_EQ(written.readAll(), pinned);
    written.close();

    // A service that ignores the pin changes the report underneath: no file.
    sales.ignoreAsOf = true;
    QFile::remove(path);
    ASSERT_TRUE(exportNow());
    EXPECT_EQ(view->state().exportMessage,
              QStringLiteral("Cambió la consulta durante la exportación. Actualiza y vuelve a consultar."));
    // Means something only because the earlier file was removed before this export.
    EXPECT_FALSE(QFile::exists(path));

    // A role without amounts sees the lock alone.
    sales.canViewSensitiveData = false;
    view->findChild<QPushButton*>(QStringLiteral("zelto-connected-sales-reports-refresh"))->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view->state().loading; }, 20000));
    EXPECT_TRUE(view->findChild<QWidget*>(QStringLiteral("zelto-connected-sales-reports-locked"))->isVisible());
    // With the amounts withheld there must be no way to export them either.
    EXPECT_FALSE(view->findChild<QPushButton*>(QStringLiteral("zelto-connected-sales-export"))->isVisible());
}

}  // namespace
