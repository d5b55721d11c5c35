/*
 * Drives the invoice detail sheet with mouse and key events against a fake invoicing service and
 * checks what it offers, shows, saves and sends. The usual path puts invoices into the fake,
 * builds a window, loads the list with showLoaded and opens the sheet through openDetail, which
 * returns once the record's read has ended. A planted reply, such as one in nextDocument or
 * beforeCancel, must be in place before the action that sends its request and after any request
 * that should succeed. Real-time waits do not move transportClock, so a held request is ended by
 * stepping that clock past its deadlines. QPointer watches a sheet where its destruction matters.
 */
#include <QComboBox>
#include <QFile>
#include <QMessageBox>
#include <QPdfDocument>
#include <QTableView>
#include <QTemporaryDir>

#include "InvoicesScreenFixture.h"
#include "connected/invoicing/screen/ZeltoConnectedInvoiceRows.h"
#include "connected/invoicing/screen/ZeltoInvoiceCancelSheet.h"
#include "connected/invoicing/screen/ZeltoInvoiceDetailSheet.h"
#include "printing/ZeltoReceiptFile.h"
#include "support/LayoutCheck.h"
#include "support/PdfTools.h"

using namespace InvoicesScreenFixture;

namespace {

using Detail = ZeltoInvoiceDetailSheet;
using FileType = ZeltoReceiptFile::Type;

const QString kUnverified = QStringLiteral("Quembino devolvió datos de facturación que Zelto no pudo verificar.");
const QString kCancelNotice = QStringLiteral("Consulta el resultado de la cancelación con el proveedor.");
// The bytes a saved XML must hold. FileRefusals also sends them, encoded in base64, under the
// wrong provider, so that nothing but the provider is at odds there.
const QByteArray kXML = "<?xml version=\"1.0\"?><cfdi/>";

// Varies only what the tests tell apart; the customer, RFC, UUID, total and timestamp are shared,
// and ShowsTheInvoice compares against these literals. The values are given by position, so their
// order must follow the fields of FakeServiceInvoicing::Invoice.
FakeServiceInvoicing::Invoice invoice(const QString& id, const QString& folio, const QString& status = QStringLiteral("stamped"),
                                      const QString& provider = QStringLiteral("facturama"))
{
    return {"branch-1", provider, id, "6f1c2d3e-4a5b-4c6d-8e7f-0a1b2c3d4e5f", "A", folio, "2026-03-02T10:00:00",
            "Ana Pérez", "PEGA800101AB1", 123456, status};
}

// The save dialog, answered with a file of the test's folder (or of a folder
// that does not exist) under the name it suggests.
class SavePanel {
public:
    SavePanel()
    {
        // The hook captures this object, so it must not be copied or outlived by the hook.
        // setSavePanel hands back the hook it replaces, which the destructor puts back when a
        // test's round ends.
        m_previous = ZeltoReceiptFile::setSavePanel([this](QWidget*, const QString& name, FileType type) -> std::optional<QString> {
            // Recorded before the path is chosen, so a save that then fails to write still counts
            // as asked. FileRefusals relies on that for the missing folder.
            suggested << name;
            types.push_back(type);
            // Nothing creates "no-existe", so the path lies in a folder that does not exist and
            // the write fails for that reason.
            return folder.filePath(missingFolder ? QStringLiteral("no-existe/") + name : name);
        });
    }
    ~SavePanel() { ZeltoReceiptFile::setSavePanel(m_previous); }
    // A file that is missing or cannot be opened reads as empty bytes, so a comparison proves a
    // save only when the expected bytes are not empty, as in Files.
    QByteArray saved(const QString& name) const
    {
        QFile file(folder.filePath(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Deleted together with the panel, so saved files have to be read while the panel is in scope.
    QTemporaryDir folder;
    QStringList suggested;
    // Runs parallel to suggested: entry n is the type asked for along with name n.
    std::vector<FileType> types;
    bool missingFolder = false;

private:
    ZeltoReceiptFile::SavePanel m_previous;
};

// Adds the steps for working the detail sheet and the cancel sheet that opens over it. Helpers
// that return a value use EXPECT, since ASSERT can only leave a void function, so callers check
// the returned pointer themselves before using it.
class DetailSheetTest : public InvoicesViewTest {
protected:
    // "Ver" of the listed invoice with this folio, its record read.
    Detail* openDetail(const QString& folio)
    {
        auto* table = find<QTableView>("zelto-invoice-table");
        EXPECT_TRUE(table && table->isVisible());
        if (!table)
            return nullptr;
        // A row's id is also its row number in the model, so it goes straight into index(). An
        // unlisted folio leaves -1 and fails the check below; if two rows shared a folio, the last
        // would win.
        int row = -1;
        for (const auto& listed : view->state().rows)
            if (listed.invoice.folio == folio)
                row = listed.id;
        EXPECT_GE(row, 0) << folio.toStdString();
        const QModelIndex cell = table->model()->index(row, ZeltoConnectedInvoiceRows::actions);
        // visualRect is in viewport coordinates, so a cell scrolled out of view would place the
        // click outside the viewport.
        table->scrollTo(cell);
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(cell).center());
        // The cast gives null both when no sheet opened and when the view holds a sheet of another
        // kind.
        auto* sheet = qobject_cast<Detail*>(view->sheet());
        EXPECT_TRUE(sheet);
        if (sheet) {
            EXPECT_TRUE(sheet->isVisible());
            // Ends when the read does, whether it succeeded or failed. It does not move
            // transportClock, so a held read would use up the 20 seconds; ClosedWhileReading opens
            // its sheet by hand for that reason.
            EXPECT_TRUE(QTest::qWaitFor([&] { return !sheet->state().loadingDetail; }, 20000));
        }
        return sheet;
    }
    template <typename T = QWidget>
    static T* in(QWidget& sheet, const char* name)
    {
        // Searches the whole tree below the sheet and gives null when either the name or the type
        // T does not match.
        return sheet.findChild<T*>(QString::fromLatin1(name));
    }
    static bool showing(QWidget& sheet, const char* name)
    {
        // A missing widget counts as not showing. isVisible also needs the ancestors to be
        // visible, so a widget inside a hidden section does not count either.
        QWidget* widget = in(sheet, name);
        return widget && widget->isVisible();
    }
    // The buttons of the sheet's foot that are on screen.
    static QStringList buttons(Detail& sheet)
    {
        // Texts are gathered in the order of the names listed here, not by position on screen.
        // Expected lists such as "all" in WhatTheSheetOffers must keep that order.
        QStringList shown;
        for (const char* name : {"zelto-invoice-detail-view-pdf", "zelto-invoice-detail-save-pdf", "zelto-invoice-detail-save-xml",
                                 "zelto-invoice-detail-cancel", "zelto-invoice-detail-close"})
            if (showing(sheet, name))
                shown << in<QPushButton>(sheet, name)->text();
        return shown;
    }
    // Presses a button of the sheet and waits until it is idle again; a
    // request the service holds ends at the transport's time-out.
    void press(Detail& sheet, const char* name)
    {
        auto* button = in<QPushButton>(sheet, name);
        // A click on a disabled button does nothing, and the wait that follows would then pass at
        // once, so the press insists on an enabled button first.
        ASSERT_TRUE(button && button->isVisible() && button->isEnabled()) << name;
        QTest::mouseClick(button, Qt::LeftButton);
        idle(sheet);
    }
    void idle(Detail& sheet)
    {
        // The wait looks for growth over the requests already held, so one counted from an earlier
        // step does not end it early.
        const int held = service_().heldCount();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !sheet.state().busy || service_().heldCount() > held; }, 20000));
        // Steps from deadline to deadline, as one time-out may be followed by another. The extra
        // millisecond puts the clock past the deadline, and processEvents lets the time-out reach
        // the sheet before busy is read again.
        while (sheet.state().busy && transportClock.nextDeadline()) {
            transportClock.advance(*transportClock.nextDeadline() + 1ms);
            QCoreApplication::processEvents();
        }
        // Catches a sheet that is still busy after the clock has run out of deadlines, and gives
        // the last queued work real time to finish.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !sheet.state().busy; }, 20000));
    }
    static void choose(ZeltoInvoiceCancelSheet& sheet, const QString& reason)
    {
        auto* picker = in<QComboBox>(sheet, "zelto-invoice-cancel-reason");
        const int index = picker->findData(reason);
        picker->setCurrentIndex(index);
        // setCurrentIndex does not emit activated, which Qt keeps for a choice made by the user,
        // so the signal is sent by hand. A reason the picker does not list gives index -1.
        Q_EMIT picker->activated(index);
    }
    void request(ZeltoInvoiceCancelSheet& sheet)
    {
        // An accepted request makes the list destroy this sheet, so after the confirming click the
        // reference must not be used; only the guarded pointer may be asked.
        const QPointer<ZeltoInvoiceCancelSheet> alive(&sheet);
        QTest::mouseClick(in<QPushButton>(sheet, "zelto-invoice-cancel-request"), Qt::LeftButton);
        // The box is found right after the click returns, so it is opened as a child of the sheet
        // without a blocking loop of its own.
        auto* confirm = sheet.findChild<QMessageBox*>(QStringLiteral("zelto-invoice-cancel-confirm"));
        ASSERT_TRUE(confirm);
        QTest::mouseClick(confirm->findChild<QPushButton*>(QStringLiteral("zelto-invoice-cancel-confirm-request")),
                          Qt::LeftButton);
        // A destroyed sheet counts as finished. Unlike idle, this wait leaves transportClock
        // alone, so it suits replies that arrive and not held ones.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !alive || !alive->state().busy; }, 20000));
    }
    void reconcileFromTheBanner()
    {
        click("zelto-invoice-reconcile");
        // Both flags have to fall: callers read the notice and the rows next, and the rows are
        // current only once the list has loaded again.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !view->state().dealingWithPending && !view->state().loading; }, 20000));
    }
};

// Which invoice the sheet offers to cancel: only an outside provider's,
// only while the list may write, and only when the service's own record,
// read as the sheet opens, says issued or stamped. A failed read shows its
// message and never the button; a manual invoice shows only "Cerrar".
TEST_F(DetailSheetTest, WhatTheSheetOffers)
{
    const QStringList all{"Ver PDF", "Guardar PDF", "Guardar XML", "Cancelar CFDI", "Cerrar"};
    const QStringList noCancel{"Ver PDF", "Guardar PDF", "Guardar XML", "Cerrar"};
    struct Case {
        const char* name;
        const char* provider;
        // The status the list is loaded with. It can differ from read below: listed "stamped" and
        // read "cancelled" must show as cancelled, without the cancel button.
        const char* listed;
        // What the service's record says when the sheet reads it.
        const char* read;
        // When set, the sheet's read fails, so shownStatus is then the one the list already had.
        std::optional<Reply> readFault;
        QStringList offered;
        Summary::Status shownStatus;
        // An empty text also means that the problem label is hidden; the loop checks the text and
        // the visibility together.
        QString problem;
    };
    const Case cases[] = {
        {"stamped", "facturama", "stamped", "stamped", {}, all, Summary::Status::stamped, {}},
        {"issued", "ecofactura", "issued", "issued", {}, all, Summary::Status::issued, {}},
        {"cancelled", "facturama", "cancelled", "cancelled", {}, noCancel, Summary::Status::cancelled, {}},
        {"draft", "facturama", "draft", "draft", {}, noCancel, Summary::Status::draft, {}},
        {"pending", "facturama", "pending", "pending", {}, noCancel, Summary::Status::pending, {}},
        {"scheduled", "facturama", "scheduled", "scheduled", {}, noCancel, Summary::Status::scheduled, {}},
        {"error", "facturama", "error", "error", {}, noCancel, Summary::Status::error, {}},
        {"other", "facturama", "en revisión", "en revisión", {}, noCancel, Summary::Status::other, {}},
        {"cancelled since it was listed", "facturama", "stamped", "cancelled", {}, noCancel, Summary::Status::cancelled, {}},
        {"read refused", "facturama", "stamped", "stamped", Reply::text(500, "{}"), noCancel, Summary::Status::stamped,
         Error::rejected(500).description()},
        {"read unverifiable", "facturama", "stamped", "stamped", Reply::json(200, JsonValue::Object{{"data", "x"}}), noCancel,
         Summary::Status::stamped, kUnverified},
        {"manual, stamped", "manual", "stamped", "stamped", {}, {"Cerrar"}, Summary::Status::stamped, {}},
    };
    // Invoices of earlier rounds stay in the fake, so each round takes its own id and folio: the
    // first is inv-1 with ZL-101, the second inv-2 with ZL-102. openDetail can then find the right
    // row by folio.
    int serial = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString id = QStringLiteral("inv-%1").arg(++serial);
        const QString folio = QStringLiteral("ZL-%1").arg(100 + serial);
        invoicing->activeProvider = QString::fromLatin1(c.provider);
        // The statuses go through fromUtf8 because "en revisión" is not ASCII; the provider names
        // are.
        invoicing->issueElsewhere(invoice(id, folio, QString::fromUtf8(c.listed), QString::fromLatin1(c.provider)));
        // A new window for each round loads a list that contains the invoice just added.
        auto frame = window();
        showLoaded(*frame);
        // Changed after the list has loaded and before the sheet opens. Earlier, the list itself
        // would show the new status and the two sources could not differ.
        invoicing->setStatus(id, QString::fromUtf8(c.read));
        // Planted after the list has loaded, for the record the sheet reads on opening. Under this
        // key goes the record itself; files are planted as "pdf" or "xml".
        if (c.readFault)
            invoicing->nextDocument.emplace(QStringLiteral("json"), *c.readFault);
        Detail* sheet = openDetail(folio);
        ASSERT_TRUE(sheet);
        EXPECT_EQ(buttons(*sheet), c.offered);
        EXPECT_EQ(in<QLabel>(*sheet, "zelto-invoice-detail-status")->text(), Summary::title(c.shownStatus));
        EXPECT_EQ(in<QLabel>(*sheet, "zelto-invoice-detail-title")->text(), QStringLiteral("Factura A ") + folio);
        EXPECT_EQ(in<QLabel>(*sheet, "zelto-invoice-detail-problem")->text(), c.problem);
        EXPECT_EQ(showing(*sheet, "zelto-invoice-detail-problem"), !c.problem.isEmpty());
        if (c.offered.contains(QStringLiteral("Guardar PDF"))) {
            EXPECT_TRUE(in<QPushButton>(*sheet, "zelto-invoice-detail-save-pdf")->isEnabled()) << "files stay available";
        }
        EXPECT_EQ(LayoutCheck::faults(*sheet), QStringList());
        in<QPushButton>(*sheet, "zelto-invoice-detail-close")->click();
        // The view lets go of the sheet as soon as it closes, so no wait is needed here, although
        // the object may live until the event loop deletes it.
        EXPECT_FALSE(view->sheet()) << "closed";
    }
}

// The detail shows the service's record in full; an invoice the list
// cannot address has "Ver" disabled and opens nothing.
TEST_F(DetailSheetTest, ShowsTheInvoice)
{
    invoicing->issueElsewhere(invoice("inv-1", "ZL-100"));
    // The slash in the id cannot stand inside one segment of a path like
    // /api/accounting/invoicing/inv-1, so this row is the one whose "Ver" must stay off.
    invoicing->issueElsewhere({"branch-1", "facturama", "no/usable", "sin-uuid", {}, "ZL-200", "2026-03-03T10:00:00", "Sin id",
                               "XAXX010101000", 100, "stamped"});
    auto frame = window();
    showLoaded(*frame);
    ASSERT_EQ(view->state().rows.size(), 2u);
    const QAbstractItemModel* rows = find<QTableView>("zelto-invoice-table")->model();
    EXPECT_EQ(rows->headerData(ZeltoConnectedInvoiceRows::actions, Qt::Horizontal).toString(), QStringLiteral("Acciones"));
    for (const auto& row : view->state().rows) {
        const QModelIndex cell = rows->index(row.id, ZeltoConnectedInvoiceRows::actions);
        EXPECT_EQ(cell.data().toString(), QStringLiteral("Ver"));
        EXPECT_EQ(cell.data(Qt::AccessibleTextRole).toString(), QStringLiteral("Ver factura ") + row.invoice.displayFolio());
        // Both rows carry the text "Ver"; only the enabled flag tells them apart, on for ZL-100
        // and off for ZL-200.
        EXPECT_EQ(bool(cell.flags() & Qt::ItemIsEnabled), row.invoice.folio == QStringLiteral("ZL-100"));
    }

    // Counted just before opening, so that only the read made by the opening is measured, whatever
    // loading the list has asked for.
    const int reads = service_().count(QStringLiteral("/api/accounting/invoicing/inv-1"));
    Detail* sheet = openDetail(QStringLiteral("ZL-100"));
    ASSERT_TRUE(sheet);
    EXPECT_EQ(service_().count(QStringLiteral("/api/accounting/invoicing/inv-1")), reads + 1) << "read again on opening";
    EXPECT_EQ(in<QLabel>(*sheet, "zelto-invoice-detail-customer")->text(), QStringLiteral("Ana Pérez"));
    EXPECT_EQ(in<QLabel>(*sheet, "zelto-invoice-detail-rfc")->text(), QStringLiteral("PEGA800101AB1"));
    // Only the day of the stored timestamp 2026-03-02T10:00:00 is shown.
    EXPECT_EQ(in<QLabel>(*sheet, "zelto-invoice-detail-date")->text(), QStringLiteral("2026-03-02"));
    EXPECT_EQ(in<QLabel>(*sheet, "zelto-invoice-detail-uuid")->text(), QStringLiteral("6f1c2d3e-4a5b-4c6d-8e7f-0a1b2c3d4e5f"));
    // Compared through the list's own formatter, so the sheet and the list must write the same
    // amount in the same way.
    EXPECT_EQ(in<QLabel>(*sheet, "zelto-invoice-detail-total")->text(), ZeltoConnectedInvoicesView::money(sheet->item()));
    EXPECT_FALSE(showing(*sheet, "zelto-invoice-detail-preview"));
    // The first sheet has to be gone before the second click, or a null view->sheet() at the end
    // would prove nothing about that click.
    sheet->reject();

    auto* table = find<QTableView>("zelto-invoice-table");
    int unusable = 0;
    for (const auto& row : view->state().rows)
        if (row.invoice.folio == QStringLiteral("ZL-200"))
            unusable = row.id;
    // Clicked directly because openDetail reports a missing sheet as a failure, and here a missing
    // sheet is the expected outcome.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {},
                      table->visualRect(table->model()->index(unusable, ZeltoConnectedInvoiceRows::actions)).center());
    EXPECT_FALSE(view->sheet());
}

// Fetching a file: a PDF is shown whether viewed or saved, a saved file holds
// the decoded bytes under the service's name, and an XML leaves the preview
// alone.
TEST_F(DetailSheetTest, Files)
{
    struct Case {
        const char* button;
        bool previewed;
        // Empty marks a case that only views: the save panel must then not be asked, and type and
        // bytes go unused.
        QString savedAs;
        std::optional<FileType> type;
        QByteArray bytes;
    };
    // The expected PDF bytes are copied from the fake when the table is built, before anything is
    // fetched.
    const Case cases[] = {
        {"zelto-invoice-detail-view-pdf", true, {}, {}, {}},
        {"zelto-invoice-detail-save-pdf", true, QStringLiteral("Factura-ZL-100.pdf"), FileType::pdf, invoicing->pdf},
        {"zelto-invoice-detail-save-xml", false, QStringLiteral("Factura-ZL-100.xml"), FileType::xml, kXML},
    };
    invoicing->issueElsewhere(invoice("inv-1", "ZL-100"));
    auto frame = window();
    showLoaded(*frame);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        SavePanel panel;
        // A sheet opened anew has no preview, which is why the XML case can expect none even
        // though the cases before it showed one.
        Detail* sheet = openDetail(QStringLiteral("ZL-100"));
        ASSERT_TRUE(sheet);
        press(*sheet, c.button);
        EXPECT_EQ(in<QLabel>(*sheet, "zelto-invoice-detail-problem")->text(), QString());
        EXPECT_EQ(sheet->preview() != nullptr, c.previewed);
        EXPECT_EQ(showing(*sheet, "zelto-invoice-detail-preview"), c.previewed);
        if (c.previewed) {
            EXPECT_EQ(sheet->preview()->pageCount(), 1);
            EXPECT_GE(sheet->height(), 570);
            EXPECT_EQ(LayoutCheck::faults(*sheet), QStringList()) << "the preview fits the window";
        }
        if (c.savedAs.isEmpty()) {
            EXPECT_TRUE(panel.suggested.isEmpty()) << "viewing asks nowhere to save";
        } else {
            // Comparing whole lists also proves that the panel was asked exactly once, with one
            // name and one type.
            EXPECT_EQ(panel.suggested, QStringList{c.savedAs});
            EXPECT_EQ(panel.types, std::vector<FileType>{*c.type});
            EXPECT_EQ(panel.saved(c.savedAs), c.bytes);
        }
        sheet->reject();
    }
}

// Every refusal of a fetch: its message, the preview and the last file kept,
// no save dialog.
TEST_F(DetailSheetTest, FileRefusals)
{
    struct Case {
        const char* name;
        const char* button;
        // Gets the panel as an argument because each round makes its own, after this table has
        // been built.
        std::function<void(FakeServiceInvoicing&, SavePanel&)> arrange;
        QString message;
        // The save dialog was asked, and what it chose could not be written.
        bool asked;
    };
    // Two kinds of refusal meet here. In the first five cases the fetched reply is turned down, so
    // the save panel must not be asked; in the last the XML arrives and only the write fails, so
    // the panel is asked and the message speaks of the folder.
    const Case cases[] = {
        {"a PDF without pages", "zelto-invoice-detail-save-pdf",
         [](FakeServiceInvoicing& fake, SavePanel&) { fake.pdf = paddedPDF(600, 0); }, kUnverified, false},
        {"a PDF that does not open", "zelto-invoice-detail-view-pdf",
         [](FakeServiceInvoicing& fake, SavePanel&) { fake.pdf = "%PDF-1.4 nada más"; }, kUnverified, false},
        {"a PDF whose page tree lists itself", "zelto-invoice-detail-view-pdf",
         [](FakeServiceInvoicing& fake, SavePanel&) { fake.pdf = selfListingPDF(); }, kUnverified, false},
        {"the PDF refused", "zelto-invoice-detail-save-pdf",
         [](FakeServiceInvoicing& fake, SavePanel&) { fake.nextDocument.emplace(QStringLiteral("pdf"), Reply::text(500, "{}")); },
         Error::rejected(500).description(), false},
        {"the XML of another provider", "zelto-invoice-detail-save-xml",
         [](FakeServiceInvoicing& fake, SavePanel&) {
             // The reply is complete and its XML decodes; it names "ecofactura" while the invoice
             // belongs to "facturama", and that mismatch alone must have it refused.
             fake.nextDocument.emplace(QStringLiteral("xml"),
                                       Reply::json(200, JsonValue::Object{{"data", JsonValue::Object{
                                                                                       {"provider", "ecofactura"},
                                                                                       {"mimeType", "application/xml"},
                                                                                       {"xmlBase64", QString::fromLatin1(kXML.toBase64())}}}}));
         },
         kUnverified, false},
        {"a folder that cannot be written", "zelto-invoice-detail-save-xml",
         [](FakeServiceInvoicing&, SavePanel& panel) { panel.missingFolder = true; },
         QStringLiteral("No se pudo guardar el XML: no se encontró el archivo o su carpeta. Revisa la ubicación."), true},
    };
    invoicing->issueElsewhere(invoice("inv-1", "ZL-100"));
    auto frame = window();
    showLoaded(*frame);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Earlier cases replace the PDF with unusable ones, so a good one is put back for the save
        // that comes first.
        invoicing->pdf = FakeServiceOperations::samplePDF();
        SavePanel panel;
        Detail* sheet = openDetail(QStringLiteral("ZL-100"));
        ASSERT_TRUE(sheet);
        // A save that succeeds gives the sheet a preview and an exported file, so there is
        // something a later refusal could wrongly drop. It also accounts for the first entry in
        // panel.suggested.
        press(*sheet, "zelto-invoice-detail-save-pdf");
        ASSERT_TRUE(sheet->preview());
        const QPdfDocument* preview = sheet->preview();
        const Detail::State before = sheet->state();
        // Arranged only after the good save, which would otherwise meet the planted fault itself.
        c.arrange(*invoicing, panel);
        press(*sheet, c.button);
        EXPECT_EQ(in<QLabel>(*sheet, "zelto-invoice-detail-problem")->text(), c.message);
        EXPECT_TRUE(showing(*sheet, "zelto-invoice-detail-problem"));
        // Compares addresses: the same document object must remain, not an equal one loaded again.
        EXPECT_EQ(sheet->preview(), preview) << "the preview stays";
        // One request comes from the good save. A refused fetch adds none and leaves 1; the
        // unwritable folder adds a second and makes 2.
        EXPECT_EQ(panel.suggested.size(), c.asked ? 2 : 1);
        // The unwritable folder is left out because its fetch had succeeded before the write
        // failed, so the kept file may have changed.
        if (!c.asked) {
            EXPECT_EQ(sheet->state().exportFile, before.exportFile) << "the last file stays";
        }
        EXPECT_FALSE(sheet->state().busy);
        EXPECT_EQ(LayoutCheck::faults(*sheet), QStringList());
        sheet->reject();
    }
}

// While a file is fetched the sheet holds: every button off, Escape and
// closing refused, a second fetch sends nothing.
TEST_F(DetailSheetTest, HoldsWhileFetching)
{
    invoicing->issueElsewhere(invoice("inv-1", "ZL-100"));
    auto frame = window();
    showLoaded(*frame);
    Detail* sheet = openDetail(QStringLiteral("ZL-100"));
    ASSERT_TRUE(sheet);
    const QPointer<Detail> alive(sheet);
    invoicing->nextDocument.emplace(QStringLiteral("pdf"), Reply::hold());
    const QString path = QStringLiteral("/api/accounting/invoicing/inv-1");
    // Files are asked for at the same path as the record, so this count covers both kinds of
    // request.
    const int reads = service_().count(path);
    const int held = service_().heldCount();
    // Clicked without press(), whose wait would run the clock on until the held request timed out
    // and end the state under test.
    QTest::mouseClick(in<QPushButton>(*sheet, "zelto-invoice-detail-view-pdf"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return service_().heldCount() > held; }, 20000));
    EXPECT_TRUE(sheet->state().busy);
    EXPECT_TRUE(showing(*sheet, "zelto-invoice-detail-progress"));
    for (const char* name : {"zelto-invoice-detail-view-pdf", "zelto-invoice-detail-save-pdf", "zelto-invoice-detail-save-xml",
                             "zelto-invoice-detail-cancel", "zelto-invoice-detail-close"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(in<QPushButton>(*sheet, name)->isEnabled());
    }
    QTest::keyClick(sheet, Qt::Key_Escape);
    sheet->close();
    // Lets whatever the two attempts to close have queued run before the sheet is looked at.
    QCoreApplication::processEvents();
    EXPECT_TRUE(alive && alive->isVisible());
    // Called directly to get past the disabled buttons: the sheet itself must turn down a second
    // fetch, and the count stays at the one request already out.
    sheet->fetch(ZeltoConnectedInvoiceFormat::xml, true);
    EXPECT_EQ(service_().count(path), reads + 1);
    // The held request ends at the transport's time-out.
    while (sheet->state().busy && transportClock.nextDeadline()) {
        transportClock.advance(*transportClock.nextDeadline() + 1ms);
        QCoreApplication::processEvents();
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return !sheet->state().busy; }, 20000));
    EXPECT_FALSE(sheet->state().problem.value_or(QString()).isEmpty()) << "the time-out is told";
    EXPECT_FALSE(sheet->preview());
    EXPECT_TRUE(in<QPushButton>(*sheet, "zelto-invoice-detail-close")->isEnabled());
    QTest::keyClick(sheet, Qt::Key_Escape);
    // Escape closes the sheet at once, but the object goes only when the event loop runs, hence
    // the wait.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !alive; }, 20000)) << "Escape closes it once idle";
}

// A sheet closed while its record is still being read: the read's end
// touches nothing, neither the gone sheet nor the list.
TEST_F(DetailSheetTest, ClosedWhileReading)
{
    invoicing->issueElsewhere(invoice("inv-1", "ZL-100"));
    auto frame = window();
    showLoaded(*frame);
    // Planted once the list is loaded, so the read it holds is the one the sheet makes on opening.
    invoicing->nextDocument.emplace(QStringLiteral("json"), Reply::hold());
    const int held = service_().heldCount();
    auto* table = find<QTableView>("zelto-invoice-table");
    const QModelIndex ver = table->model()->index(0, ZeltoConnectedInvoiceRows::actions);
    // The key acts on the table's current cell, so "Ver" is made current first. With one invoice
    // listed, that is row 0.
    table->setCurrentIndex(ver);
    QTest::keyClick(table, Qt::Key_Return);
    QPointer<Detail> sheet = qobject_cast<Detail*>(view->sheet());
    ASSERT_TRUE(sheet) << "Return on \"Ver\" opens it too";
    ASSERT_TRUE(QTest::qWaitFor([&] { return service_().heldCount() > held; }, 20000));
    EXPECT_TRUE(sheet->state().loadingDetail);
    EXPECT_TRUE(showing(*sheet, "zelto-invoice-detail-progress"));
    EXPECT_FALSE(in<QPushButton>(*sheet, "zelto-invoice-detail-save-pdf")->isEnabled());
    const ZeltoConnectedInvoicesView::State before = view->state();
    // Reading the record does not hold the sheet the way fetching a file does: "Cerrar" works
    // here, while HoldsWhileFetching expects it disabled.
    in<QPushButton>(*sheet, "zelto-invoice-detail-close")->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !sheet; }, 20000));
    // The held read ends at the transport's time-out.
    ASSERT_TRUE(transportClock.nextDeadline());
    // No sheet is left whose state could end the loop, so it runs until the clock has no deadline.
    while (transportClock.nextDeadline()) {
        transportClock.advance(*transportClock.nextDeadline() + 1ms);
        QCoreApplication::processEvents();
    }
    QCoreApplication::processEvents();
    // Compares the whole state of the list with the copy taken before closing, so a late result
    // that changed any compared part of it would show.
    EXPECT_EQ(view->state(), before);
    EXPECT_FALSE(view->sheet());
}

// From the list to a requested cancellation: a refusal keeps the cancel
// sheet editable over the detail; an accepted request closes both, tells
// the list's notice and leaves the banner until the provider's result is
// read.
TEST_F(DetailSheetTest, CancelFromTheDetail)
{
    invoicing->issueElsewhere(invoice("inv-1", "ZL-100"));
    auto frame = window();
    showLoaded(*frame);
    Detail* sheet = openDetail(QStringLiteral("ZL-100"));
    ASSERT_TRUE(sheet);
    const QPointer<Detail> detail(sheet);
    press(*sheet, "zelto-invoice-detail-cancel");
    QPointer<ZeltoInvoiceCancelSheet> cancel = sheet->cancelSheet();
    ASSERT_TRUE(cancel && cancel->isVisible());
    EXPECT_EQ(LayoutCheck::faults(*cancel), QStringList());
    choose(*cancel, QStringLiteral("02"));
    // Applies to one request only: the same sheet asks again below without a reset and is
    // accepted.
    invoicing->beforeCancel = Reply::text(409, R"({"error":"El SAT rechazó la cancelación.","code":"INVOICE_CANCEL_REJECTED"})");
    request(*cancel);
    EXPECT_EQ(in<QLabel>(*cancel, "zelto-invoice-cancel-problem")->text(), QStringLiteral("El SAT rechazó la cancelación."));
    EXPECT_TRUE(in<QPushButton>(*cancel, "zelto-invoice-cancel-request")->isEnabled()) << "still editable";
    EXPECT_TRUE(detail && detail->isVisible());
    EXPECT_FALSE(view->state().notice);
    EXPECT_EQ(LayoutCheck::faults(*cancel), QStringList());

    // Sent again with the reason still chosen from the first try, which shows that the refusal
    // kept it.
    request(*cancel);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !detail && !cancel; }, 20000)) << "the list closes both sheets";
    EXPECT_TRUE(QTest::qWaitFor([&] { return !view->state().loading; }, 20000));
    EXPECT_EQ(find<QLabel>("zelto-invoice-notice")->text(), kCancelNotice);
    // A single entry after two requests, so the refused one was never recorded as a cancellation.
    EXPECT_EQ(invoicing->cancellations(), QStringList{QStringLiteral("inv-1")});
    ASSERT_TRUE(shown("zelto-invoice-pending")) << "the cancellation waits for the provider's result";
    EXPECT_EQ(find<QLabel>("zelto-invoice-pending-reference")->text(), QStringLiteral("Facturama · A ZL-100"));
    // A cancellation still waiting blocks new invoices too, not only further cancellations.
    EXPECT_FALSE(find<QPushButton>("zelto-invoice-new")->isEnabled());

    // The result has to exist at the provider before the banner asks for it.
    invoicing->completeCancellations();
    reconcileFromTheBanner();
    EXPECT_EQ(find<QLabel>("zelto-invoice-notice")->text(), QStringLiteral("Resultado fiscal confirmado."));
    EXPECT_FALSE(shown("zelto-invoice-pending"));
    ASSERT_EQ(view->state().rows.size(), 1u);
    EXPECT_EQ(view->state().rows[0].invoice.status, Summary::Status::cancelled);
    // Reading the result must not send the cancellation a second time.
    EXPECT_EQ(invoicing->cancellations().size(), 1u);
}

// While the journal holds an issue whose reply was lost, a detail opened
// offers no cancellation, in this window and in one opened afterwards on
// the same journal; once the result is read, it does again.
TEST_F(DetailSheetTest, PendingIssueWithholdsCancellation)
{
    // The reply is dropped after the provider has made the invoice, so the caller sees a lost
    // connection although the invoice exists. That is what leaves the journal with a pending
    // issue.
    invoicing->afterIssue = Reply::drop();
    const QString folio = newFolio();
    EXPECT_EQ(issue(folio), kNoConnection);
    ASSERT_TRUE(pending());
    ASSERT_EQ(issues(), 1) << "the provider made it";

    // The first round only looks and leaves the issue pending; the second builds another window,
    // finds the same pending issue and settles it.
    for (bool reopened : {false, true}) {
        SCOPED_TRACE(reopened ? "reopened" : "first window");
        auto frame = window();
        showLoaded(*frame);
        ASSERT_TRUE(shown("zelto-invoice-pending"));
        Detail* sheet = openDetail(folio);
        ASSERT_TRUE(sheet);
        // A stamped invoice would normally offer cancellation, so its absence below can come only
        // from the pending issue.
        EXPECT_EQ(sheet->state().resolved->status, Summary::Status::stamped);
        EXPECT_FALSE(showing(*sheet, "zelto-invoice-detail-cancel"));
        EXPECT_FALSE(sheet->offersCancellation());
        sheet->reject();
        if (!reopened)
            continue;
        reconcileFromTheBanner();
        EXPECT_FALSE(shown("zelto-invoice-pending"));
        // Opened anew after settling, so the offer is judged against the journal as it now stands.
        sheet = openDetail(folio);
        ASSERT_TRUE(sheet);
        EXPECT_TRUE(showing(*sheet, "zelto-invoice-detail-cancel"));
        sheet->reject();
    }
}

}  // namespace
