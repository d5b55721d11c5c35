/*
 * Fills in and submits the invoice issue sheet against the fake service, checking how typed text
 * becomes a draft, how that draft is priced and issued, and what a failure leaves behind. A full
 * pass runs open, fill, a press on the calculate button and confirm; the issue button comes on
 * only while the form still matches its last price, so confirm needs a calculation first. An
 * accepted issue makes the list destroy the sheet, so the helpers watch it through a QPointer
 * after each click. Replies are planted just before the step they should meet, and held ones end
 * when transportClock is moved past its deadlines.
 */
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableView>

#include "InvoicesScreenFixture.h"
#include "connected/invoicing/screen/ZeltoConnectedInvoiceRows.h"
#include "connected/invoicing/screen/ZeltoInvoiceIssueSheet.h"
#include "domain/ZeltoMoney.h"
#include "support/LayoutCheck.h"

using namespace InvoicesScreenFixture;

namespace {

// Serves both to plant replies for the preview and to count how many previews were sent.
const QString kPreviewPath = QStringLiteral("/api/accounting/invoicing/preview");
const QString kLocked = QStringLiteral("Consulta el resultado pendiente en Facturas antes de emitir otra.");
const QString kConcept2 = QStringLiteral("Revisa la cantidad y el precio del concepto 2.");
const QString kReceiver = QStringLiteral("Completa los datos fiscales del receptor y revisa el correo.");

// The receiver and concept of the valid draft, as an operator types them.
const std::pair<const char*, const char*> kReceptor[] = {
    {"zelto-invoice-name", "Ñandú & Hijos"},   {"zelto-invoice-rfc", "ÑAH010203AB1"},
    {"zelto-invoice-postal", "06700"},         {"zelto-invoice-regime", "601"},
    {"zelto-invoice-use", "G03"},              {"zelto-invoice-expedition", "06600"},
    {"zelto-invoice-concept-1-description", "Servicio de café"},
    {"zelto-invoice-concept-1-quantity", "2.5"}, {"zelto-invoice-concept-1-price", "100"},
    {"zelto-invoice-concept-1-product-key", "90101501"}, {"zelto-invoice-concept-1-unit-code", "E48"},
};

// Adds the steps an operator takes on the issue sheet. Text and choices are set on the widgets and
// the signals of a user's edit are then sent by hand, because Qt does not emit those for changes
// made in code.
class IssueSheetTest : public InvoicesViewTest {
protected:
    // "Nueva factura" on a loaded list, the sheet's treatments read.
    ZeltoInvoiceIssueSheet* open(QWidget& frame)
    {
        showLoaded(frame);
        click("zelto-invoice-new");
        auto* sheet = qobject_cast<ZeltoInvoiceIssueSheet*>(view->sheet());
        EXPECT_TRUE(sheet);
        if (sheet) {
            // The treatment pickers depend on this read, so fill must not run before it has ended.
            // An empty answer ends the wait as well, as the test on missing treatments needs.
            EXPECT_TRUE(QTest::qWaitFor([&] { return !sheet->state().loadingCategories; }, 20000));
        }
        return sheet;
    }
    static void type(ZeltoInvoiceIssueSheet& sheet, const char* name, const QString& text)
    {
        auto* field = sheet.findChild<QLineEdit*>(QString::fromLatin1(name));
        ASSERT_TRUE(field) << name;
        // Qt Test types ASCII only: the rest arrives as an edit would.
        field->setText(text);
        // setText emits textChanged but not textEdited, which Qt keeps for edits made by the user.
        Q_EMIT field->textEdited(text);
    }
    static void treatment(ZeltoInvoiceIssueSheet& sheet, int line, int option)
    {
        auto* picker = sheet.findChild<QComboBox*>(QStringLiteral("zelto-invoice-concept-%1-treatment").arg(line));
        ASSERT_TRUE(picker);
        picker->setCurrentIndex(option);
        // As with the text fields, choosing an index in code does not emit activated.
        Q_EMIT picker->activated(option);
    }
    // Writes over the same fields on each call, so it also brings a spoiled form back to the valid
    // draft. It leaves the serie and the e-mail as they are.
    static void fill(ZeltoInvoiceIssueSheet& sheet)
    {
        for (const auto& [name, text] : kReceptor)
            type(sheet, name, QString::fromUtf8(text));
        treatment(sheet, 1, 1);
    }
    template <typename T = QWidget>
    static T* in(ZeltoInvoiceIssueSheet& sheet, const char* name)
    {
        return sheet.findChild<T*>(QString::fromLatin1(name));
    }
    // Presses a button of the sheet and waits until it is idle again; a
    // request the service holds ends at the transport's time-out.
    void press(ZeltoInvoiceIssueSheet& sheet, const char* name)
    {
        auto* button = in<QPushButton>(sheet, name);
        ASSERT_TRUE(button && button->isEnabled()) << name;
        // Taken before the click, since the press may end with the sheet destroyed and the
        // reference no longer usable.
        const QPointer<ZeltoInvoiceIssueSheet> alive(&sheet);
        QTest::mouseClick(button, Qt::LeftButton);
        idle(alive);
    }
    // Takes the guarded pointer, and each wait treats a destroyed sheet as idle, because an
    // accepted issue ends that way.
    void idle(const QPointer<ZeltoInvoiceIssueSheet>& sheet)
    {
        const int held = service_().heldCount();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !sheet || !sheet->state().busy || service_().heldCount() > held; }, 20000));
        // The pointer is tested again on each pass: the events processed inside the loop can
        // destroy the sheet.
        while (sheet && sheet->state().busy && transportClock.nextDeadline()) {
            transportClock.advance(*transportClock.nextDeadline() + 1ms);
            QCoreApplication::processEvents();
        }
        EXPECT_TRUE(QTest::qWaitFor([&] { return !sheet || !sheet->state().busy; }, 20000));
    }
    void confirm(ZeltoInvoiceIssueSheet& sheet)
    {
        // This press only opens the question; the issue is sent by the second click, so two waits
        // are needed. The sheet must already be priced, or press fails on the disabled button.
        press(sheet, "zelto-invoice-issue");
        auto* dialog = sheet.findChild<QMessageBox*>(QStringLiteral("zelto-invoice-confirm"));
        ASSERT_TRUE(dialog);
        auto* go = dialog->findChild<QPushButton*>(QStringLiteral("zelto-invoice-confirm-issue"));
        ASSERT_TRUE(go);
        const QPointer<ZeltoInvoiceIssueSheet> alive(&sheet);
        QTest::mouseClick(go, Qt::LeftButton);
        idle(alive);
    }
    static QStringList typed(ZeltoInvoiceIssueSheet& sheet)
    {
        // The folio comes first, so comparing two of these lists also proves that a failure did
        // not give the form a new folio. Treatment, serie and e-mail are not covered.
        QStringList texts{in<QLabel>(sheet, "zelto-invoice-folio")->text()};
        for (const auto& [name, text] : kReceptor)
            texts << in<QLineEdit>(sheet, name)->text();
        return texts;
    }
};

// The folio made for the issue is a key; the sheet shows its short form.
TEST_F(IssueSheetTest, TheFolioReadsAsAFolio)
{
    auto frame = window();
    ZeltoInvoiceIssueSheet* sheet = open(*frame);
    ASSERT_TRUE(sheet);
    // The short form is "ZL-" and eight hexadecimal digits in upper case; the whole key is longer
    // and in lower case, as IssueEndToEnd checks.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^ZL-[0-9A-F]{8}$"))
                    .match(in<QLabel>(*sheet, "zelto-invoice-folio")->text())
                    .hasMatch())
        << in<QLabel>(*sheet, "zelto-invoice-folio")->text().toStdString();
}

// From the list to an issued invoice that the list then shows.
TEST_F(IssueSheetTest, IssueEndToEnd)
{
    auto frame = window();
    ZeltoInvoiceIssueSheet* sheet = open(*frame);
    ASSERT_TRUE(sheet);
    const QPointer<ZeltoInvoiceIssueSheet> alive(sheet);
    EXPECT_EQ(sheet->size(), QSize(650, 620));
    // Copied now because the sheet will be gone when the list and the service are compared against
    // it.
    const QString folio = sheet->state().folio;
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^ZL-[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"))
                    .match(folio).hasMatch());
    // Nothing has been priced yet, so there is nothing to issue.
    EXPECT_FALSE(in<QPushButton>(*sheet, "zelto-invoice-issue")->isEnabled());
    fill(*sheet);
    press(*sheet, "zelto-invoice-calculate");
    auto* total = in<QLabel>(*sheet, "zelto-invoice-preview-total");
    ASSERT_TRUE(total && total->isVisible()) << in<QLabel>(*sheet, "zelto-invoice-problem")->text().toStdString();
    // 2.5 units at 100.00 make 250.00, the 16 % tax adds 40.00, and the total of 290.00 is 29000
    // in cents.
    EXPECT_EQ(total->text(), ZeltoMoney::formatted(29000)) << "250.00 and 16 % tax";
    EXPECT_EQ(LayoutCheck::faults(*sheet), QStringList());
    confirm(*sheet);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !alive; }, 20000)) << "the list closes the sheet";
    // The sheet closes before the list has finished loading, so the rows are read only after this
    // second wait.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !view->state().loading; }, 20000));
    EXPECT_EQ(find<QLabel>("zelto-invoice-notice")->text(), QStringLiteral("Factura emitida. Consulta el folio en el listado."));
    ASSERT_EQ(view->state().rows.size(), 1u);
    EXPECT_EQ(view->state().rows[0].invoice.folio, folio);
    // The list reads the folio as a person does, not the whole key.
    const QAbstractItemModel* rows = find<QTableView>("zelto-invoice-table")->model();
    // Only the first line of the cell is compared. A key beginning ZL-1a2b3c4d- reads as
    // ZL-1A2B3C4D: three characters skipped, eight taken and put in upper case.
    EXPECT_EQ(rows->index(0, ZeltoConnectedInvoiceRows::folio).data().toString().section(u'\n', 0, 0),
              QStringLiteral("ZL-") + folio.mid(3, 8).toUpper());
    ASSERT_EQ(issues(), 1);
    // The list and the service must hold the same whole key, since the short form is only for
    // display.
    EXPECT_EQ(invoicing->invoices()[0].folio, folio);
}

// What the form makes of the least input that reaches each rule: a message,
// or the draft's value.
TEST_F(IssueSheetTest, FormToDraft)
{
    struct Case {
        const char* name;
        // Laid over the form that fill makes, so each case differs from a valid draft only in the
        // fields named here.
        std::vector<std::pair<const char*, QString>> typed;
        // Empty means that makeDraft must go through; otherwise it is the exact message the draft
        // is refused with.
        QString message;
        // Left unset for the refused cases, which have no draft to look at.
        std::function<bool(const ZeltoConnectedInvoiceDraft&)> holds;
    };
    const auto quantity = [](const char* text) { return std::pair{"zelto-invoice-concept-1-quantity", QString::fromUtf8(text)}; };
    const auto price = [](const char* text) { return std::pair{"zelto-invoice-concept-1-price", QString::fromUtf8(text)}; };
    const QString concept1 = QStringLiteral("Revisa la cantidad y el precio del concepto 1.");
    // Quantities are compared as parsed decimals, so 2,5 must equal 2.5 exactly, with no rounding
    // through floating point.
    const auto quantityIs = [](const char* value) {
        return [value](const ZeltoConnectedInvoiceDraft& d) { return d.lines[0].quantity == *ZeltoDecimal::parse(value); };
    };
    // Prices are compared in whole cents: 12, 12.5 and 12,50 become 1200, 1250 and 1250.
    const auto priceIs = [](int64_t cents) {
        return [cents](const ZeltoConnectedInvoiceDraft& d) { return d.lines[0].unitPriceCents == cents; };
    };
    // The cases sit close to each limit. A quantity may have six decimals (0.000001) but not seven
    // (1.2345678), and 100000 is refused. A price with three decimals, 12.345, is refused. One
    // comma serves as the decimal sign, but a comma together with a point is refused. A trailing
    // point is where the two differ: quantity "1." fails while price "12." makes 1200.
    const Case cases[] = {
        {"RFC lower case with blanks", {{"zelto-invoice-rfc", QStringLiteral("  ñah010203ab1 ")}}, {},
         [](const auto& d) { return d.customer.rfc == QStringLiteral("ÑAH010203AB1"); }},
        {"RFC with &", {{"zelto-invoice-rfc", QStringLiteral("A&B010203AB1")}}, {},
         [](const auto& d) { return d.customer.rfc == QStringLiteral("A&B010203AB1"); }},
        {"use lower case", {{"zelto-invoice-use", QStringLiteral(" g03 ")}}, {},
         [](const auto& d) { return d.customer.cfdiUse == QStringLiteral("G03"); }},
        {"blank e-mail and serie", {{"zelto-invoice-email", QStringLiteral("   ")}, {"zelto-invoice-serie", QStringLiteral("  ")}},
         {}, [](const auto& d) { return !d.customer.email && !d.serie; }},
        {"unit key lower case", {{"zelto-invoice-concept-1-unit-code", QStringLiteral("e48")}}, {},
         [](const auto& d) { return d.lines[0].unitCode == QStringLiteral("E48"); }},
        {"régimen 60", {{"zelto-invoice-regime", QStringLiteral("60")}}, kReceiver, {}},
        {"uso G0", {{"zelto-invoice-use", QStringLiteral("G0")}}, kReceiver, {}},
        {"fiscal CP 0600", {{"zelto-invoice-postal", QStringLiteral("0600")}}, kReceiver, {}},
        {"quantity 2 with blanks", {quantity(" 2 ")}, {}, quantityIs("2")},
        {"quantity 2,5", {quantity("2,5")}, {}, quantityIs("2.5")},
        {"quantity 0.000001", {quantity("0.000001")}, {}, quantityIs("0.000001")},
        {"quantity empty", {quantity("")}, concept1, {}},
        {"quantity 1.", {quantity("1.")}, concept1, {}},
        {"quantity .5", {quantity(".5")}, concept1, {}},
        {"quantity 100000", {quantity("100000")}, concept1, {}},
        {"quantity 1.2345678", {quantity("1.2345678")}, concept1, {}},
        {"quantity 1,000.5", {quantity("1,000.5")}, concept1, {}},
        {"price 12", {price("12")}, {}, priceIs(1200)},
        {"price 12.5", {price("12.5")}, {}, priceIs(1250)},
        {"price 12,50", {price("12,50")}, {}, priceIs(1250)},
        {"price 12.", {price("12.")}, {}, priceIs(1200)},
        {"price empty", {price("")}, concept1, {}},
        {"price 12.345", {price("12.345")}, concept1, {}},
        {"price 1,234.50", {price("1,234.50")}, concept1, {}},
    };
    auto frame = window();
    ZeltoInvoiceIssueSheet* sheet = open(*frame);
    ASSERT_TRUE(sheet);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Puts the valid text back, so that nothing typed by the previous case carries over.
        fill(*sheet);
        for (const auto& [name, text] : c.typed)
            type(*sheet, name, text);
        const ZeltoInvoiceIssueSheet::State before = sheet->state();
        // Yields the message makeDraft was refused with, or an empty text if it went through, so
        // one comparison serves both kinds of case.
        const QString told = said([&] {
            const ZeltoConnectedInvoiceDraft draft = sheet->makeDraft();
            if (c.holds) {
                EXPECT_TRUE(c.holds(draft));
            }
        });
        EXPECT_EQ(told, c.message);
        EXPECT_EQ(sheet->state(), before) << "the form is unchanged";
        // fill does not touch these two fields, so what a case typed into them is removed here.
        type(*sheet, "zelto-invoice-serie", QString());
        type(*sheet, "zelto-invoice-email", QString());
    }

    // A bad price in the second of three concepts is named before a bad RFC.
    fill(*sheet);
    // The form begins with one concept, so two presses bring it to three.
    press(*sheet, "zelto-invoice-add-concept");
    press(*sheet, "zelto-invoice-add-concept");
    for (int n : {2, 3}) {
        // The Latin-1 temporary lives until the end of the whole call, so the pointer passed as
        // the name stays valid while type uses it.
        type(*sheet, QStringLiteral("zelto-invoice-concept-%1-quantity").arg(n).toLatin1().constData(), QStringLiteral("1"));
        // Concept 2 gets 1.234, one decimal too many; concept 3 gets a valid 5, so only the second
        // can be named.
        type(*sheet, QStringLiteral("zelto-invoice-concept-%1-price").arg(n).toLatin1().constData(), n == 2 ? QStringLiteral("1.234") : QStringLiteral("5"));
    }
    // Now the receiver is wrong as well. The message still names concept 2, so the concepts are
    // checked before the receiver.
    type(*sheet, "zelto-invoice-rfc", QStringLiteral("X"));
    EXPECT_EQ(said([&] { sheet->makeDraft(); }), kConcept2);
    // The button must report the same refusal on the sheet that makeDraft gives when called
    // directly.
    press(*sheet, "zelto-invoice-calculate");
    EXPECT_EQ(in<QLabel>(*sheet, "zelto-invoice-problem")->text(), kConcept2);
}

// The price counts while the form makes the same draft: blanks and letter
// case keep it; one character of the name hides it, and removing it brings
// it back. Two quick presses send one preview.
TEST_F(IssueSheetTest, Staleness)
{
    auto frame = window();
    ZeltoInvoiceIssueSheet* sheet = open(*frame);
    ASSERT_TRUE(sheet);
    fill(*sheet);
    const int previews = service_().count(kPreviewPath);
    auto* calculate = in<QPushButton>(*sheet, "zelto-invoice-calculate");
    // Called directly, as the first call disables the button and a second click would never reach
    // the sheet. The second call has to be turned down by the sheet itself.
    sheet->calculate();
    sheet->calculate();
    EXPECT_FALSE(calculate->isEnabled());
    idle(sheet);
    EXPECT_EQ(service_().count(kPreviewPath), previews + 1);
    auto* total = in<QLabel>(*sheet, "zelto-invoice-preview-total");
    auto* issue = in<QPushButton>(*sheet, "zelto-invoice-issue");
    ASSERT_TRUE(total->isVisible());

    // Trimmed and put in upper case this is ÑAH010203AB1 again, the same draft, so the price still
    // holds.
    type(*sheet, "zelto-invoice-rfc", QStringLiteral(" ñah010203ab1  "));
    EXPECT_TRUE(total->isVisible() && issue->isEnabled()) << "blanks and case";
    type(*sheet, "zelto-invoice-name", QStringLiteral("Ñandú & HijosX"));
    EXPECT_FALSE(total->isVisible());
    EXPECT_FALSE(issue->isEnabled());
    // A real key press this time: setText left the cursor at the end, so Backspace removes exactly
    // the added X.
    QTest::keyClick(in<QLineEdit>(*sheet, "zelto-invoice-name"), Qt::Key_Backspace);
    EXPECT_TRUE(total->isVisible() && issue->isEnabled()) << "back to the priced form";
    // The price came back without another request, so the sheet kept it and compares drafts
    // instead of discarding it at the first edit.
    EXPECT_EQ(service_().count(kPreviewPath), previews + 1);
}

// Nothing typed is lost when a preview or an issue fails without leaving
// anything pending; a failure that leaves the issue pending locks the form
// and still shows what was typed.
TEST_F(IssueSheetTest, FailuresKeepTheForm)
{
    struct Case {
        const char* name;
        std::function<void()> arrange;
        // Chooses the step that must fail: the issue after a good calculation, or the calculation
        // itself.
        bool issue;
        // Empty asks only for some message, whatever its wording, as in the time-out case.
        QString told;
        bool locked;
    };
    // The issue that stays pending is last for a reason: it turns "Nueva factura" off, as the end
    // of the loop checks, and open needs that button. The actions reach invoicing when they run,
    // so they act on the fake made for their own round.
    const Case cases[] = {
        {"preview 422 with a message",
         [&] { operations.answer("POST", kPreviewPath, Reply::text(422, R"({"error":"El RFC no está en el SAT."})")); }, false,
         QStringLiteral("El RFC no está en el SAT."), false},
        {"preview 500", [&] { operations.answer("POST", kPreviewPath, Reply::text(500, "{}")); }, false,
         QStringLiteral("Quembino no pudo completar la consulta."), false},
        {"preview time-out", [&] { operations.answer("POST", kPreviewPath, Reply::hold()); }, false, {}, false},
        {"issue refused, nothing issued",
         [&] { invoicing->beforeIssue = Reply::text(409, R"({"error":"El RFC no existe en el SAT.","issuanceUncertain":false})"); },
         true, QStringLiteral("El RFC no existe en el SAT."), false},
        {"issue dropped after the provider issued", [&] { invoicing->afterIssue = Reply::drop(); }, true, kLocked, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The service's invoicing afresh, without the last case's faults.
        operations.reset();
        // Built after the reset, so the new fake sets itself up on an emptied service.
        invoicing = std::make_unique<FakeServiceInvoicing>(operations);
        auto frame = window();
        ZeltoInvoiceIssueSheet* sheet = open(*frame);
        ASSERT_TRUE(sheet);
        fill(*sheet);
        // The calculation has to succeed before the fault is arranged, or the issue button would
        // not be enabled for confirm.
        if (c.issue)
            press(*sheet, "zelto-invoice-calculate");
        const QStringList before = typed(*sheet);
        c.arrange();
        if (c.issue)
            confirm(*sheet);
        else
            press(*sheet, "zelto-invoice-calculate");
        const QString problem = in<QLabel>(*sheet, "zelto-invoice-problem")->text();
        if (!c.told.isEmpty()) {
            EXPECT_EQ(problem, c.told);
        } else {
            EXPECT_FALSE(problem.isEmpty());
        }
        EXPECT_EQ(typed(*sheet), before);
        // Only an issue whose outcome is unknown leaves the form marked as submitted; a plain
        // refusal opens it again.
        EXPECT_EQ(sheet->state().submitted, c.locked);
        // A refused issue may be confirmed again with the same folio; a
        // locked form offers nothing but "Cerrar".
        EXPECT_EQ(in<QPushButton>(*sheet, "zelto-invoice-issue")->isEnabled(), c.issue && !c.locked);
        EXPECT_EQ(in<QPushButton>(*sheet, "zelto-invoice-calculate")->isEnabled(), !c.locked);
        EXPECT_TRUE(in<QPushButton>(*sheet, "zelto-invoice-close")->isEnabled());
        if (c.locked) {
            press(*sheet, "zelto-invoice-close");
            // The banner needs the list to catch up after the sheet has closed, so it is waited
            // for and not read at once.
            EXPECT_TRUE(QTest::qWaitFor([&] { return find("zelto-invoice-pending")->isVisible(); }, 20000))
                << "the list shows the pending banner once the sheet closes";
            EXPECT_FALSE(find<QPushButton>("zelto-invoice-new")->isEnabled());
        }
    }
}

}  // namespace

namespace {

// With no tax treatment the sheet says so, and each disabled button says
// what it waits for. "Consultar tratamientos" reads them again where the
// person is: the form does not jump back to its top.
TEST_F(IssueSheetTest, MissingTreatmentsAndDisabledButtonsAreTold)
{
    const QString categories = QStringLiteral("/api/mobile/tax/categories");
    // Planted before the window is built, so the sheet finds no treatment the first time it asks.
    operations.answer("GET", categories, Reply::json(200, parseJson(R"({"data":[]})")));
    auto frame = window();
    ZeltoInvoiceIssueSheet* sheet = open(*frame);
    ASSERT_TRUE(sheet);
    // A hidden or missing label gives an empty text, so comparing with "" checks that the notice
    // is gone. isVisibleTo asks about the label within the sheet, whether or not the sheet itself
    // is on screen.
    const auto shownText = [&](const char* name) {
        auto* label = in<QLabel>(*sheet, name);
        return label && label->isVisibleTo(sheet) ? label->text() : QString();
    };
    EXPECT_EQ(shownText("zelto-invoice-category-problem"), "Configura los tratamientos fiscales en Quembino.");
    EXPECT_EQ(shownText("zelto-invoice-waiting"),
              "Sin tratamientos fiscales no se puede calcular el total ni emitir la factura.");
    EXPECT_FALSE(in<QPushButton>(*sheet, "zelto-invoice-calculate")->isEnabled());

    // Scrolled down to the concepts, the person asks again.
    auto* scroll = sheet->findChild<QScrollArea*>();
    ASSERT_TRUE(scroll);
    // Shrunk to its least height so that the form has to scroll; otherwise the position would be 0
    // and the later checks would say nothing.
    sheet->resize(sheet->width(), sheet->minimumHeight());
    QCoreApplication::processEvents();
    auto* retry = in<QPushButton>(*sheet, "zelto-invoice-categories-retry");
    // Brings the retry button into view, which also gives the scrolled position that must be kept.
    scroll->ensureWidgetVisible(retry);
    const int scrolled = scroll->verticalScrollBar()->value();
    ASSERT_GT(scrolled, 0) << "the form is taller than the sheet";
    operations.answer("GET", categories, [](const auto&) {
        return Reply::json(200, parseJson(R"({"data":[{"documentId":"cat-16","name":"IVA 16 %","code":"IVA16"}]})"));
    });
    // A scroll area can follow the keyboard focus, so the button holds it here: if it lost the
    // focus while reading, the form could be carried elsewhere.
    retry->setFocus();
    QTest::mouseClick(retry, Qt::LeftButton);
    // Checked before the answer is waited for. Afterwards the exact position may change, so only
    // staying off the top is required.
    EXPECT_EQ(scroll->verticalScrollBar()->value(), scrolled) << "pressed, the form stays where it was";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet->state().loadingCategories; }, 20000));
    QCoreApplication::processEvents();
    // The notice it answered is gone and the form is shorter above the
    // concepts: it moves up by as much, never back to its top.
    EXPECT_GT(scroll->verticalScrollBar()->value(), 0) << "answered, too";
    EXPECT_EQ(shownText("zelto-invoice-category-problem"), "");
    EXPECT_TRUE(in<QPushButton>(*sheet, "zelto-invoice-calculate")->isEnabled());
    // Treatments alone enable the calculation; issuing still waits for a total, and the hint
    // changes from the missing treatments to that.
    EXPECT_FALSE(in<QPushButton>(*sheet, "zelto-invoice-issue")->isEnabled());
    EXPECT_EQ(shownText("zelto-invoice-waiting"), "Calcula el total para poder emitir la factura.");

    fill(*sheet);
    press(*sheet, "zelto-invoice-calculate");
    EXPECT_TRUE(in<QPushButton>(*sheet, "zelto-invoice-issue")->isEnabled());
    EXPECT_EQ(shownText("zelto-invoice-waiting"), "");
    // Goes from 2.5 to 3 after pricing. The hint must now say that the invoice changed, which is a
    // different text from that of a form never priced.
    type(*sheet, "zelto-invoice-concept-1-quantity", QStringLiteral("3"));
    EXPECT_FALSE(in<QPushButton>(*sheet, "zelto-invoice-issue")->isEnabled());
    EXPECT_EQ(shownText("zelto-invoice-waiting"),
              "La factura cambió desde el último cálculo: calcula el total otra vez para emitirla.");
}

// The list going away while its sheet's issue is out gives the request up;
// the journaled issue waits as the next window's banner, which settles it
// once the service applied it.
TEST_F(IssueSheetTest, ClosingGivesTheIssueUp)
{
    auto frame = window();
    ZeltoInvoiceIssueSheet* sheet = open(*frame);
    ASSERT_TRUE(sheet);
    fill(*sheet);
    press(*sheet, "zelto-invoice-calculate");
    // Kept now, because destroying the window below takes the sheet with it.
    const QString folio = sheet->state().folio;
    // Holds the request before the service applies it, so at the moment of closing nobody can tell
    // whether the invoice will exist.
    invoicing->beforeIssue = Reply::hold();
    press(*sheet, "zelto-invoice-issue");
    // The box is answered by hand, not through confirm, whose wait would run the clock until the
    // held issue timed out.
    auto* go = sheet->findChild<QPushButton*>(QStringLiteral("zelto-invoice-confirm-issue"));
    ASSERT_TRUE(go);
    QTest::mouseClick(go, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return invoicing->heldWrites() == 1; }, 20000));
    EXPECT_EQ(service_().heldWaiting(), 1);

    // Destroys the list and its sheet while the request is out. From here on sheet and go dangle
    // and must not be used.
    frame.reset();
    EXPECT_TRUE(QTest::qWaitFor([&] { return service_().heldWaiting() == 0; }, 20000)) << "the request was given up";
    const auto record = pending();
    ASSERT_TRUE(record);
    // The journal entry carries the folio as its reference, which ties it to the invoice the
    // service may still make.
    EXPECT_EQ(record->reference, folio);

    // The service makes the invoice after the client has left, so only the journal links the two.
    // It has to happen before the banner asks for the result.
    invoicing->applyHeld();
    auto again = window();
    showLoaded(*again);
    ASSERT_TRUE(shown("zelto-invoice-pending"));
    click("zelto-invoice-reconcile");
    EXPECT_TRUE(QTest::qWaitFor([&] { return !view->state().dealingWithPending; }, 20000));
    EXPECT_FALSE(pending());
    // Still one issue: the banner read the result by its folio and did not send the invoice again.
    ASSERT_EQ(issues(), 1);
    EXPECT_EQ(invoicing->invoices()[0].folio, folio);
}

// While a preview is out the sheet stays: Escape, "Cerrar" and closing are
// refused until the request ends.
TEST_F(IssueSheetTest, BusyHoldsTheSheet)
{
    auto frame = window();
    ZeltoInvoiceIssueSheet* sheet = open(*frame);
    ASSERT_TRUE(sheet);
    fill(*sheet);
    operations.answer("POST", kPreviewPath, Reply::hold());
    const int held = service_().heldCount();
    // Called directly, as press would wait until the preview had timed out and the busy state was
    // over.
    sheet->calculate();
    ASSERT_TRUE(QTest::qWaitFor([&] { return service_().heldCount() > held; }, 20000));
    EXPECT_FALSE(in<QPushButton>(*sheet, "zelto-invoice-close")->isEnabled());
    // A line edit leaves Escape to its parent, so the key reaches the sheet as it would while
    // someone is typing.
    QTest::keyClick(in<QLineEdit>(*sheet, "zelto-invoice-name"), Qt::Key_Escape);
    sheet->close();
    EXPECT_TRUE(sheet->isVisible());
    // The held preview ends at the transport's time-out.
    while (sheet->state().busy && transportClock.nextDeadline()) {
        // Moves past each pending deadline in turn and delivers the time-out, until the sheet is
        // idle or no deadline remains.
        transportClock.advance(*transportClock.nextDeadline() + 1ms);
        QCoreApplication::processEvents();
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet->state().busy; }, 20000));
    QTest::keyClick(in<QLineEdit>(*sheet, "zelto-invoice-name"), Qt::Key_Escape);
    // Asks whether the sheet is hidden, not destroyed, so the check needs no further turn of the
    // event loop.
    EXPECT_FALSE(sheet->isVisible()) << "idle, Escape closes it";
}

}  // namespace
