/*
 * Drives the tax sheet, the stock movement sheet and the product editor through their own fields
 * and buttons, then compares the visible texts, the sheet state, the requests sent and what the
 * fake service applied. Answers arrive through the event loop, so a test waits for a state before
 * it checks anything. A held answer freezes a write midway, which is how closing, time-outs and a
 * killed process are tried. The changes counter stands for the opener: it counts how often a sheet
 * reported that data may have changed.
 */
#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTest>

#include "connected/directory/DirectoryTestFixture.h"
#include "connected/inventory/ZeltoConnectedInventoryTaxSheet.h"
#include "connected/inventory/ZeltoConnectedProductEditor.h"
#include "connected/inventory/ZeltoConnectedStockMovementSheet.h"
#include "connected/session/ChildAccount.h"
#include "support/LayoutCheck.h"
#include "support/TestChild.h"
#include "ui/ScreenTestSupport.h"

// The inventory's sheets over the real directory client and its journal,
// against the loopback service: what each shows and sends, and what the
// service applied, once.

using Admin = ZeltoConnectedDirectoryAdministration;
using Input = ZeltoDirectoryStockInput;
using Reply = FakeService::Reply;
using Fault = FakeServiceWriteFault;
using MovementSheet = ZeltoConnectedStockMovementSheet;

// Another process of the program: sends the movement arguments[4] with its
// journal in arguments[3], and is killed while the service holds it.
ZELTO_TEST_CHILD(sendSheetMovement)
{
    // The arguments come in the order the parent passes them: folder, service origin, certificate,
    // journal path, movement.
    ChildAccount child(arguments);
    ZeltoConnectedAccount& account = *child.account;
    // Leaving early ends the parent's wait, which also watches for a process that has stopped.
    if (!account.scope())
        return 2;
    // The journal path must be the one the parent's own Admin uses, because the parent later looks
    // for this movement there.
    const Admin admin{&account, *account.scope(), QStringLiteral("admin"), arguments.at(3)};
    // The movement is decoded rather than made here, so it keeps the request identity the parent
    // will compare.
    const Input input = ZeltoConnectedJson::fromJson<Input>(parseJson(arguments.at(4).toUtf8()));
    ConnectedTest::await(admin.stockMovement(input, false));
    return 0;
}

namespace {

// Shown when a 200 answer does not confirm the write: the change may or may not have happened, so
// the sheet locks instead of offering to send it again.
const QString kUncertain =
    QStringLiteral("Quembino no confirmó el cambio. Actualiza y revisa los datos antes de volver a intentarlo.");
const QString kQuantity = QStringLiteral("Captura una cantidad entera mayor que cero.");
const QString kCost = QStringLiteral("Revisa el costo por unidad.");
// Shown when the look-up finds no trace of the movement. Sending again with the same request
// identity is then offered.
const QString kMissing = QStringLiteral("Quembino aún no registra esta solicitud. Puedes reenviar la misma identidad.");
const QString kMovements = QStringLiteral("/api/mobile/pos/stock/movements");

// What LayoutCheck finds once the sheet is laid out.
std::string faultsOf(const QWidget& root)
{
    ScreenTest::drain();
    // The result is ignored on purpose: a layout that does not settle within two seconds is
    // reported by the next line, with its faults as text.
    [[maybe_unused]] const bool settled = QTest::qWaitFor([&] { return LayoutCheck::faults(root).isEmpty(); }, 2000);
    return LayoutCheck::faults(root).join(QLatin1Char('\n')).toStdString();
}

// Adds to the directory fixture one coffee product, two tax treatments and the helpers that open
// sheets and press their buttons.
class InventorySheetsTest : public DirectoryTest {
protected:
    void SetUp() override
    {
        // The base goes first because the lines below change the fakes it sets up.
        DirectoryTest::SetUp();
        fake.rotateRefreshToken = false;
        // A stock of 3, unlike the catalog's default of 5, makes the before and after figures of a
        // movement recognisable.
        catalog.products = {FakeServiceCatalog::product("p-1", "Café", "CAF", {{"stock", 3}})};
        directory->treatments = {JsonValue(JsonValue::Object{{"documentId", "t-1"}, {"code", "IVA16"}, {"name", "IVA 16%"}}),
                                 JsonValue(JsonValue::Object{{"documentId", "t-2"}, {"code", "EXENTO"}, {"name", "Exento"}})};
        // Table tests call SetUp by hand for each case, so the counter has to be reset here and
        // not just at construction.
        changes = 0;
    }

    ZeltoConnectedProduct coffee() const
    {
        // Read from the fake catalog at the time of the call, so the sheet starts from the stock
        // the service holds then.
        return ZeltoConnectedJson::fromJson<ZeltoConnectedProduct>(catalog.products.front());
    }

    // Appends the change callback as the last constructor argument, which fits the tax and
    // movement sheets. The editor takes a file chooser after its callback and is therefore built
    // separately. The callback holds this fixture, so a sheet must not outlive it.
    template <typename Sheet, typename... Arguments>
    std::unique_ptr<Sheet> opened(Arguments&&... arguments)
    {
        auto sheet = std::make_unique<Sheet>(std::forward<Arguments>(arguments)..., [this] { ++changes; });
        sheet->show();
        return sheet;
    }

    QString failureOf(const QWidget& sheet, const char* name) const
    {
        // A missing label and a hidden one both give an empty text, so an expected empty string
        // means that no failure is shown.
        auto* label = ScreenTest::named<QLabel>(sheet, QString::fromLatin1(name));
        return label && label->isVisible() ? label->text() : QString();
    }

    // The editor of `productID`, shown at 610 × 540 with its draft read.
    std::unique_ptr<ZeltoConnectedProductEditor> editorOf(const Admin& a, const QString& productID,
                                                          const std::vector<ZeltoConnectedCatalogCategory>& categories)
    {
        auto sheet = std::make_unique<ZeltoConnectedProductEditor>(
            a, productID, categories, ZeltoConnectedProduct::Kind::product, [this] { ++changes; }, ZeltoFileChooser{});
        sheet->resize(610, 540);
        sheet->show();
        // EXPECT is used because ASSERT cannot return from a function with a result; callers that
        // need the draft assert it again.
        EXPECT_TRUE(QTest::qWaitFor([&] { return sheet->state().draft.has_value(); }, 30000));
        return sheet;
    }

    std::unique_ptr<MovementSheet> movementSheet(const Admin& a, std::optional<ZeltoConnectedProduct> product)
    {
        return opened<MovementSheet>(a, std::move(product));
    }

    // Fills the form and presses "Registrar movimiento".
    static void record(MovementSheet& sheet, const QString& quantity, const QString& reason, const QString& cost = {},
                       Input::Kind kind = Input::Kind::entry)
    {
        // The kind is set before the rest because it decides whether the cost field is visible,
        // and a hidden field is not typed into.
        sheet.kindPicker()->setCurrentIndex(kind == Input::Kind::entry ? 0 : 1);
        ScreenTest::type(sheet.quantityField(), quantity);
        ScreenTest::type(sheet.reasonField(), reason);
        if (sheet.costField()->isVisible())
            ScreenTest::type(sheet.costField(), cost);
        // The click returns before the service has answered; callers wait with settledSheet before
        // they look at the outcome.
        ScreenTest::button(sheet, "Registrar movimiento")->click();
    }

    bool settledSheet(const MovementSheet& sheet) const
    {
        // Waiting for "not busy" covers both an answered request and a form that was refused
        // without sending.
        return QTest::qWaitFor([&] { return !sheet.state().busy; }, 30000);
    }

    int changes = 0;
};

// A clear refusal leaves the sheet usable, while an answer that proves nothing locks it and tells
// the opener to reload. Only the confirmed batch at the end closes the sheet.
TEST_F(InventorySheetsTest, TheTaxSheetSendsOneBatchAndLocksWhenUnconfirmed)
{
    struct Case {
        const char* name;
        int selected;
        std::function<void(FakeServiceDirectory&)> arrange;
        QString shown;
        bool locked;
        int changes;
        int sent;
    };
    // 201 ids are one more than the limit of 200, so nothing is sent. The 422 is sent once and
    // changes nothing. The 200 without the batch in it counts as uncertain, hence locked with one
    // change reported.
    const Case cases[] = {
        {"201 ids", 201, [](auto&) {}, "Selecciona entre 1 y 200 productos o servicios.", false, 0, 0},
        {"a refusal", 2, [](auto& d) { d.answerNextWrite(Reply::json(422, JsonValue(JsonValue::Object{{"error", "No se pudo."}}))); },
         "No se pudo.", false, 0, 1},
        {"an answer that does not echo the batch",
         2, [](auto& d) { d.answerNextWrite(Reply::json(200, JsonValue(JsonValue::Object{{"data", JsonValue::emptyObject()}}))); },
         kUncertain, true, 1, 1},
    };
    const QString batch = QStringLiteral("/api/mobile/pos/products/tax-treatment-batch");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        const Admin a = admin();
        // These ids need no products behind them: the first case sends nothing and the other two
        // get canned answers.
        std::set<QString> ids;
        for (int i = 0; i < c.selected; ++i)
            ids.insert(QStringLiteral("p-%1").arg(i));
        auto sheet = opened<ZeltoConnectedInventoryTaxSheet>(a, ids);
        // The treatments are fetched after the sheet opens, and the picker cannot be set to one
        // before they arrive.
        ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->treatments().size() == 2; }, 30000));
        EXPECT_EQ(faultsOf(*sheet), "");
        EXPECT_EQ(ScreenTest::named<QLabel>(*sheet, "zelto-connected-inventory-tax-count")->text(),
                  QStringLiteral("Artículos seleccionados: %1").arg(c.selected));
        EXPECT_FALSE(sheet->applyButton()->isEnabled()) << "nothing chosen yet";
        // Entry 0 is the empty choice, so 2 is the second treatment, Exento.
        sheet->picker()->setCurrentIndex(2);
        c.arrange(*directory);
        sheet->applyButton()->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet->working(); }, 30000));
        EXPECT_EQ(failureOf(*sheet, "zelto-connected-inventory-tax-failure"), c.shown);
        EXPECT_EQ(sheet->locked(), c.locked);
        EXPECT_EQ(changes, c.changes);
        EXPECT_EQ(service.count(batch), c.sent);
        EXPECT_EQ(sheet->picker()->currentText(), QStringLiteral("Exento")) << "the choice stays";
        sheet->picker()->setCurrentIndex(1);
        // Choosing another treatment enables the button again unless the sheet is locked, where a
        // new choice must not lead to a second batch.
        EXPECT_EQ(sheet->applyButton()->isEnabled(), !c.locked);
        EXPECT_TRUE(sheet->isVisible());
    }

    // Confirmed: the treatment applied, the opener told, the sheet closed.
    SetUp();
    // SetUp ran again just above, so the count of one change below belongs to this sheet alone.
    auto sheet = opened<ZeltoConnectedInventoryTaxSheet>(admin(), std::set<QString>{"p-1"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->treatments().size() == 2; }, 30000));
    sheet->picker()->setCurrentIndex(1);
    sheet->applyButton()->click();
    // Waits for the sheet to disappear rather than for the work to end, because closing itself is
    // the confirmation.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet->isVisible(); }, 30000));
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(directory->batches, QStringList{"t-1: p-1"});
}

// Input is either read exactly or refused with the form left as typed; nothing is rounded or
// trimmed into shape, apart from a plus sign and a blank cost.
TEST_F(InventorySheetsTest, TheMovementFormReadsQuantityAndCostAsTyped)
{
    struct Case {
        const char* name;
        QString quantity;
        QString cost;
        Input::Kind kind;
        QString shown;
        std::string sentQuantity;
        std::string sentCost;
    };
    // Costs are sent in cents, so 12.5 becomes 1250. A third decimal or a comma is refused. A cost
    // of 0 is sent as 0, while a blank one leaves the key out, so the two stay distinguishable.
    const Case cases[] = {
        {"5", "5", "", Input::Kind::entry, "", "5", "absent"},
        {"+5", "+5", "", Input::Kind::entry, "", "5", "absent"},
        {"a leading blank", " 5", "", Input::Kind::entry, kQuantity, "", ""},
        {"5.0", "5.0", "", Input::Kind::entry, kQuantity, "", ""},
        {"0", "0", "", Input::Kind::entry, kQuantity, "", ""},
        {"-3", "-3", "", Input::Kind::entry, kQuantity, "", ""},
        {"a cost of 12.5", "1", "12.5", Input::Kind::entry, "", "1", "1250"},
        {"a blank cost", "1", "   ", Input::Kind::entry, "", "1", "absent"},
        {"a cost of 0", "1", "0", Input::Kind::entry, "", "1", "0"},
        {"a cost of 12.345", "1", "12.345", Input::Kind::entry, kCost, "", ""},
        {"a cost of 12,50", "1", "12,50", Input::Kind::entry, kCost, "", ""},
        {"an exit after a cost was typed", "1", "12.5", Input::Kind::exit, "", "1", "absent"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        const Admin a = admin();
        auto sheet = movementSheet(a, coffee());
        EXPECT_EQ(faultsOf(*sheet), "");
        // A cost typed while "Entrada" is chosen stays in the field.
        ScreenTest::type(sheet->costField(), c.cost);
        // For an exit, the cost field is hidden by the time record reaches it. The 12.5 typed
        // above remains in it and still must not be sent.
        record(*sheet, c.quantity, "Compra", c.cost, c.kind);
        ASSERT_TRUE(settledSheet(*sheet));
        EXPECT_EQ(failureOf(*sheet, "zelto-connected-inventory-movement-failure"), c.shown);
        if (c.shown.isEmpty()) {
            // Asserted because the next line takes the last request, which has to exist.
            ASSERT_EQ(service.count(kMovements), 1);
            const JsonValue sent = service.requests(kMovements).last().json();
            EXPECT_EQ(writeJson(*sent.find("quantity")), c.sentQuantity);
            // The key may be missing altogether, so the pointer is tested and "absent" stands for
            // that in the table.
            const JsonValue* cost = sent.find("unitCostCents");
            EXPECT_EQ(cost ? writeJson(*cost) : std::string("absent"), c.sentCost);
            const QString id = sent.find("requestId")->toQString();
            // The identity has to go out in lower case; comparing it with its lowered form checks
            // that without knowing its value.
            EXPECT_EQ(id, id.toLower());
            EXPECT_TRUE(sheet->state().receipt);
            EXPECT_EQ(changes, 1);
        } else {
            EXPECT_EQ(service.count(kMovements), 0);
            EXPECT_EQ(sheet->quantityField()->text(), c.quantity) << "the form stays as typed";
            EXPECT_EQ(changes, 0);
        }
    }
}

// The stock of 3 from SetUp plus 10 gives 13, checked on the receipt and in the fake catalog, so
// the figure shown and the one stored cannot drift apart.
TEST_F(InventorySheetsTest, AnEntryIsConfirmedWithTheStockBeforeAndAfter)
{
    const Admin a = admin();
    auto sheet = movementSheet(a, coffee());
    record(*sheet, "10", "Compra", "11.00");
    ASSERT_TRUE(settledSheet(*sheet));
    ASSERT_TRUE(sheet->state().receipt);
    EXPECT_EQ(ScreenTest::named<QLabel>(*sheet, "zelto-connected-inventory-movement-before")->text(), QStringLiteral("3"));
    EXPECT_EQ(ScreenTest::named<QLabel>(*sheet, "zelto-connected-inventory-movement-after")->text(), QStringLiteral("13"));
    // The list holds exactly one entry, which also rules out a movement applied twice.
    EXPECT_EQ(directory->appliedMovements, QStringList{"p-1 in 10 Compra"});
    EXPECT_EQ(*catalog.products.front().find("stock")->exactInteger(), 13) << "the catalog shows it";
    EXPECT_EQ(changes, 1);
}

// Each way a movement is left open shows the pending panel; settling it
// applies it once.
TEST_F(InventorySheetsTest, AMovementLeftOpenIsSettledFromThePendingPanel)
{
    // The applied flag tells whether the service had already booked the movement when its answer
    // was lost, and so whether the look-up alone settles it or a retry is needed.
    struct Case {
        const char* name;
        std::function<void(FakeServiceDirectory&)> arrange;
        bool applied;  // before the look-up
    };
    // dropAfter loses just the answer, so the look-up finds the movement. The other two never
    // reach the stock, so the look-up reports it missing and the user sends it again.
    const Case cases[] = {
        {"dropped after applying", [](auto& d) { d.failNextWrite(Fault::dropAfter); }, true},
        {"dropped before applying", [](auto& d) { d.failNextWrite(Fault::dropBefore); }, false},
        {"silent until the time-out", [](auto& d) { d.answerNextWrite(Reply::hold()); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        const Admin a = admin();
        auto sheet = movementSheet(a, coffee());
        c.arrange(*directory);
        // Compared with the count before the click, so requests held earlier do not end the wait
        // below.
        const int held = service.heldCount();
        record(*sheet, "2", "Merma", {}, Input::Kind::exit);
        // A dropped connection ends the write by itself, while a silent service merely holds it,
        // so either sign lets the test go on.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet->state().busy || service.heldCount() > held; }, 30000));
        // Moves the fake transport clock one millisecond past the next deadline until the write
        // gives up, so a time-out needs no real waiting. Events are processed in between so that
        // the sheet can react to the expiry.
        while (sheet->state().busy && transportClock.nextDeadline()) {
            transportClock.advance(*transportClock.nextDeadline() + std::chrono::milliseconds(1));
            QCoreApplication::processEvents();
        }
        ASSERT_TRUE(settledSheet(*sheet));
        ASSERT_TRUE(sheet->state().pending);
        // Remembered now because the pending movement is gone once settled, and the retry has to
        // be compared with it.
        const QString requestId = sheet->state().pending->requestId;
        EXPECT_TRUE(ScreenTest::named<QWidget>(*sheet, "zelto-connected-inventory-movement-recover")->isVisible());
        EXPECT_EQ(ScreenTest::named<QLabel>(*sheet, "zelto-connected-inventory-movement-pending-summary")->text(),
                  QStringLiteral("Salida de 2 unidades · Merma"));
        // A retry is not offered before the look-up, since the movement may already have been
        // applied.
        EXPECT_FALSE(ScreenTest::named<QWidget>(*sheet, "zelto-connected-inventory-movement-retry")->isVisible());
        EXPECT_EQ(faultsOf(*sheet), "");

        ScreenTest::button(*sheet, "Consultar resultado")->click();
        ASSERT_TRUE(settledSheet(*sheet));
        if (!c.applied) {
            EXPECT_EQ(ScreenTest::named<QLabel>(*sheet, "zelto-connected-inventory-movement-notice")->text(), kMissing);
            ScreenTest::button(*sheet, "Reintentar esta solicitud")->click();
            ASSERT_TRUE(settledSheet(*sheet));
            EXPECT_EQ(service.requests(kMovements).last().json().find("requestId")->toQString(), requestId)
                << "the same identity";
        }
        EXPECT_TRUE(sheet->state().receipt);
        // Settling must also clear the journal, or the next sheet would open on a movement that is
        // already finished.
        EXPECT_FALSE(a.pendingMovement());
        // One exit of 2 in all three cases, whether it was booked before the look-up or by the
        // retry.
        EXPECT_EQ(directory->appliedMovements, QStringList{"p-1 out 2 Merma"});
        // The opener is told once, when the movement is settled, and not additionally when it was
        // left open.
        EXPECT_EQ(changes, 1);
    }
}

// Proves that a movement is in the journal before the service answers: the sending process is
// killed during the wait, and a sheet in this process still finds it.
TEST_F(InventorySheetsTest, AMovementOfAKilledProcessIsFoundByTheNextSheet)
{
    const Admin a = admin();
    const Input input = Input::make("p-1", Input::Kind::exit, 1, "Merma", std::nullopt);
    // Held rather than answered, so the service has applied nothing when the process dies.
    directory->answerNextWrite(Reply::hold());
    const int held = service.heldCount();
    QProcess other;
    // The movement travels as JSON with its request identity, so both processes mean the same
    // request.
    TestChild::start(other, "sendSheetMovement",
                     {folder.path(), service.origin().toString(),
                      QString::fromLatin1(service.certificate().certificate.toPem()), folder.path() + "/movimientos",
                      QString::fromUtf8(toJsonBytes(input))});
    // Also stops when the child has exited on its own, instead of waiting the full minute for a
    // request that will not come.
    ASSERT_TRUE(QTest::qWaitFor([&] { return service.heldCount() > held || other.state() == QProcess::NotRunning; }, 60000));
    other.kill();
    // The child must be gone before the sheet opens the journal they share.
    ASSERT_TRUE(other.waitForFinished(30000));

    // Opened to review it, without an article.
    auto sheet = movementSheet(a, std::nullopt);
    // Equal to the whole input, identity included, so the retry below repeats that request and
    // does not make a new one.
    ASSERT_EQ(sheet->state().pending, input);
    ScreenTest::button(*sheet, "Consultar resultado")->click();
    ASSERT_TRUE(settledSheet(*sheet));
    // Set after a look-up that found nothing, and what allows the retry button used next.
    EXPECT_TRUE(sheet->state().mayRetry);
    ScreenTest::button(*sheet, "Reintentar esta solicitud")->click();
    ASSERT_TRUE(settledSheet(*sheet));
    EXPECT_TRUE(sheet->state().receipt);
    EXPECT_EQ(directory->appliedMovements, QStringList{"p-1 out 1 Merma"});

    // Nothing pending any more: a sheet without an article says what to do.
    auto later = movementSheet(a, std::nullopt);
    EXPECT_TRUE(ScreenTest::named<QWidget>(*later, "zelto-connected-inventory-movement-no-article")->isVisible());
}

// A refusal that carries a code is final: the service did not apply the movement, so nothing stays
// pending, the form is usable again and the opener is not told to reload.
TEST_F(InventorySheetsTest, ARefusalWithItsCodeFreesTheForm)
{
    const Admin a = admin();
    auto sheet = movementSheet(a, coffee());
    // The answer is canned, though it fits the data: 50 units are asked of a stock of 3.
    directory->answerNextWrite(Reply::json(409, JsonValue(JsonValue::Object{{"error", "No hay existencias suficientes."},
                                                                            {"code", "STOCK_INSUFFICIENT"}})));
    record(*sheet, "50", "Merma", {}, Input::Kind::exit);
    ASSERT_TRUE(settledSheet(*sheet));
    EXPECT_EQ(failureOf(*sheet, "zelto-connected-inventory-movement-failure"), QStringLiteral("No hay existencias suficientes."));
    EXPECT_FALSE(sheet->state().pending);
    EXPECT_TRUE(sheet->quantityField()->isVisible());
    EXPECT_TRUE(ScreenTest::button(*sheet, "Registrar movimiento")->isEnabled());
    EXPECT_TRUE(directory->appliedMovements.isEmpty());
    EXPECT_EQ(changes, 0);
}

// While a write is under way, neither Escape nor the window's close may hide these two sheets,
// because the user would miss whether it was applied.
TEST_F(InventorySheetsTest, EscapeAndClosingWaitForTheServicesAnswer)
{
    struct Case {
        const char* name;
        std::function<std::unique_ptr<QDialog>(const Admin&)> send;
    };
    const Case cases[] = {
        {"a stock movement",
         [&](const Admin& a) -> std::unique_ptr<QDialog> {
             auto sheet = movementSheet(a, coffee());
             record(*sheet, "1", "Compra");
             return sheet;
         }},
        {"a tax batch",
         [&](const Admin& a) -> std::unique_ptr<QDialog> {
             auto sheet = opened<ZeltoConnectedInventoryTaxSheet>(a, std::set<QString>{"p-1"});
             // EXPECT here too, since the lambda returns the sheet and ASSERT would try to return
             // nothing.
             EXPECT_TRUE(QTest::qWaitFor([&] { return sheet->treatments().size() == 2; }, 30000));
             sheet->picker()->setCurrentIndex(1);
             sheet->applyButton()->click();
             return sheet;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        const Admin a = admin();
        // Armed before the sheet sends; the tax sheet's first read of the treatments is not a
        // write and does not use it up.
        directory->answerNextWrite(Reply::hold());
        const int held = service.heldCount();
        std::unique_ptr<QDialog> sheet = c.send(a);
        ASSERT_TRUE(QTest::qWaitFor([&] { return service.heldCount() > held; }, 30000));
        QTest::keyClick(sheet.get(), Qt::Key_Escape);
        sheet->close();
        EXPECT_TRUE(sheet->isVisible());
        EXPECT_FALSE(ScreenTest::button(*sheet, "Cerrar")->isEnabled());
        // The answer comes before the next case's account replaces this one:
        // no write of this case is left to land on an account gone.
        service.answerHeld(service.heldCount() - 1, Reply::json(503, JsonValue::emptyObject()));
        // The 503 counts as an answer like any other here: once it arrives, the sheet can be
        // closed again.
        EXPECT_TRUE(QTest::qWaitFor([&] { return ScreenTest::button(*sheet, "Cerrar")->isEnabled(); }, 30000));
    }
}

TEST_F(InventorySheetsTest, TheEditorClosesOnEscapeWhileSaving)
{
    // "Cancelar" and Escape close it even then; the window's own close waits.
    std::vector<ZeltoConnectedCatalogCategory> categories(1);
    // One subcategory is enough for the save to be sent, since an article cannot be saved without
    // one; entry 1 of the picker below selects it.
    categories[0].subcategories = {{7, "sub-7", "Calientes", std::nullopt, std::nullopt}};
    auto editor = std::make_unique<ZeltoConnectedProductEditor>(admin(), std::nullopt, categories,
                                                                ZeltoConnectedProduct::Kind::product, [] {}, ZeltoFileChooser{});
    editor->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->state().draft.has_value(); }, 30000));
    ScreenTest::type(ScreenTest::named<QWidget>(*editor, "zelto-connected-inventory-editor-name"), "Pan");
    ScreenTest::type(ScreenTest::named<QWidget>(*editor, "zelto-connected-inventory-editor-price"), "5");
    ScreenTest::named<QComboBox>(*editor, "zelto-connected-inventory-editor-subcategory")->setCurrentIndex(1);
    ScreenTest::named<QComboBox>(*editor, "zelto-connected-inventory-editor-treatment")->setCurrentIndex(1);
    // Holds the save so that the editor is still working when it is closed, first by the window
    // and then by Escape.
    directory->answerNextWrite(Reply::hold());
    const int held = service.heldCount();
    editor->saveButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return service.heldCount() > held; }, 30000));
    editor->close();
    EXPECT_TRUE(editor->isVisible());
    QTest::keyClick(editor.get(), Qt::Key_Escape);
    EXPECT_FALSE(editor->isVisible());
}

// An answer without the saved product leaves the outcome unknown. The editor then disables its
// fields, reports one change so that the opener reloads, and refuses to save again.
TEST_F(InventorySheetsTest, AnUnconfirmedSaveLocksTheEditorAndReloadsTheOpener)
{
    const Admin a = admin();
    std::vector<ZeltoConnectedCatalogCategory> categories(1);
    categories[0].id = 1;
    categories[0].documentId = "cat-1";
    categories[0].name = "Bebidas";
    categories[0].subcategories = {{7, "sub-7", "Calientes", std::nullopt, std::nullopt}};
    // Subcategory and tax treatment are already set, so the draft can be saved as loaded and the
    // test reaches the answer under test.
    catalog.products = {FakeServiceCatalog::product("p-1", "Café", "CAF",
                                                    {{"subcategoryDocumentId", "sub-7"}, {"taxCategoryCode", "IVA16"}})};
    const auto sheet = editorOf(a, QStringLiteral("p-1"), categories);
    ASSERT_TRUE(sheet->state().draft.has_value());
    EXPECT_EQ(sheet->windowTitle(), QStringLiteral("Editar artículo"));
    // This product replaces the one from SetUp and gives no stock, so the default 5 shows instead
    // of 3.
    EXPECT_EQ(ScreenTest::named<QLabel>(*sheet, "zelto-connected-inventory-editor-recorded-stock")->text(), QStringLiteral("5"));
    // The starting stock belongs to new articles; for an existing one the recorded figure is shown
    // and there is no field to type in.
    EXPECT_EQ(ScreenTest::named<QLineEdit>(*sheet, "zelto-connected-inventory-editor-initial-stock"), nullptr);
    EXPECT_EQ(faultsOf(*sheet), "");

    directory->answerNextWrite(Reply::json(200, JsonValue(JsonValue::Object{{"data", JsonValue::emptyObject()}})));
    sheet->saveButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet->state().working; }, 30000));
    EXPECT_TRUE(sheet->state().needsReload);
    EXPECT_EQ(failureOf(*sheet, "zelto-connected-inventory-editor-failure"), kUncertain);
    EXPECT_FALSE(sheet->saveButton()->isEnabled());
    EXPECT_FALSE(ScreenTest::named<QWidget>(*sheet, "zelto-connected-inventory-editor-name")->isEnabled());
    EXPECT_EQ(changes, 1);
    // Called directly, since the disabled button could not be clicked; the lock has to hold in
    // save itself as well.
    sheet->save();
    EXPECT_EQ(service.count("/api/mobile/pos/products/p-1"), 2) << "one read, one save; nothing sent again";
}

TEST_F(InventorySheetsTest, AnArticleWhoseCategoryHasNoSubcategorySaysWhereToMakeOne)
{
    const Admin a = admin();
    std::vector<ZeltoConnectedCatalogCategory> categories(1);
    // This category is left without subcategories, so the picker has nothing to offer and the
    // message has to say where one is created.
    categories[0].id = 3;
    categories[0].documentId = "cat-3";
    categories[0].name = "Abarrotes";
    catalog.products = {FakeServiceCatalog::product("p-1", "Arroz", "ARR", {{"categoryId", 3}, {"taxCategoryCode", "IVA16"}})};
    const auto sheet = editorOf(a, QStringLiteral("p-1"), categories);
    ASSERT_TRUE(sheet->state().draft.has_value());
    ScreenTest::type(ScreenTest::named<QWidget>(*sheet, "zelto-connected-inventory-editor-price"), "31");
    sheet->saveButton()->click();
    EXPECT_EQ(failureOf(*sheet, "zelto-connected-inventory-editor-failure"),
              QStringLiteral("La categoría «Abarrotes» no tiene subcategorías y cada artículo necesita una. Un "
                             "administrador o el propietario la crea en Ajustes › Catálogo e impuestos › "
                             "Clasificaciones, en Subcategorías; después elígela aquí en Subcategoría."));
    // The save stops in the editor; a second request on this path would mean that an article
    // without a subcategory was sent.
    EXPECT_EQ(service.count("/api/mobile/pos/products/p-1"), 1) << "only the read; nothing saved";
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(faultsOf(*sheet), "");
}

// Ten images is the limit, and the first in the list is the main one, so making an image the main
// one moves it to the front and keeps the order of the others.
TEST_F(InventorySheetsTest, TheEditorKeepsTenImagesAndMovesTheMainOne)
{
    const Admin a = admin();
    catalog.products = {FakeServiceCatalog::product("p-1", "Café", "CAF",
                                                    {{"imageIds", JsonValue(JsonValue::Array{1, 2, 3, 4, 5, 6, 7, 8, 9, 10})}})};
    QString chosen;
    ZeltoFileChooser chooser;
    chooser.importPath = [&](QWidget*, const QString&, const QString&) -> std::optional<QString> { return chosen; };
    auto sheet = std::make_unique<ZeltoConnectedProductEditor>(a, QString("p-1"), std::vector<ZeltoConnectedCatalogCategory>{},
                                                               ZeltoConnectedProduct::Kind::product, [] {}, chooser);
    sheet->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->state().draft.has_value(); }, 30000));
    EXPECT_FALSE(sheet->addImageButton()->isEnabled()) << "ten images";
    // Nine images are left after this, which makes room for one and enables the add button.
    ScreenTest::named<QPushButton>(*sheet, "zelto-connected-inventory-editor-remove-image-10")->click();
    EXPECT_TRUE(sheet->addImageButton()->isEnabled());
    ScreenTest::named<QPushButton>(*sheet, "zelto-connected-inventory-editor-make-main-3")->click();
    EXPECT_EQ(sheet->state().draft->imageIDs, (std::vector<int64_t>{3, 1, 2, 4, 5, 6, 7, 8, 9}));
    // Buttons are named by image id, not by position: image 3 is now first and has lost its
    // button, although another image stands third.
    EXPECT_EQ(ScreenTest::named<QPushButton>(*sheet, "zelto-connected-inventory-editor-make-main-3"), nullptr)
        << "the main image offers no \"Hacer principal\"";
}

// A new service starts without stock tracking, shows a duration and hides the unit length, which
// is checked for the form and its draft alike.
TEST_F(InventorySheetsTest, ANewServiceOpensOnTheServiceSection)
{
    auto sheet = std::make_unique<ZeltoConnectedProductEditor>(admin(), std::nullopt, std::vector<ZeltoConnectedCatalogCategory>{},
                                                               ZeltoConnectedProduct::Kind::service, [] {}, ZeltoFileChooser{});
    sheet->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->state().draft.has_value(); }, 30000));
    EXPECT_EQ(sheet->windowTitle(), QStringLiteral("Nuevo artículo"));
    EXPECT_FALSE(sheet->state().draft->trackStock);
    EXPECT_EQ(sheet->state().draft->initialStock, QStringLiteral("0"));
    EXPECT_TRUE(ScreenTest::named<QWidget>(*sheet, "zelto-connected-inventory-editor-duration")->isVisible());
    EXPECT_FALSE(ScreenTest::named<QWidget>(*sheet, "zelto-connected-inventory-editor-unitLengthCm")->isVisible());
    // A failed first load offers "Reintentar".
    catalog.productFailure = 500;
    auto failed = std::make_unique<ZeltoConnectedProductEditor>(admin(), QString("p-1"), std::vector<ZeltoConnectedCatalogCategory>{},
                                                                ZeltoConnectedProduct::Kind::product, [] {}, ZeltoFileChooser{});
    failed->show();
    // Waits for loading to end and not for a draft, because a failed load leaves none.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !failed->state().loading; }, 30000));
    EXPECT_FALSE(failed->state().draft);
    EXPECT_TRUE(ScreenTest::named<QWidget>(*failed, "zelto-connected-inventory-editor-unavailable")->isVisible());
    EXPECT_FALSE(failed->saveButton()->isEnabled());
}

}  // namespace
