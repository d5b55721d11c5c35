/*
 * Exercises the picker dialog first over in-memory rows whose confirm callback can be made to
 * throw, then over the held orders of a demo register. The sheet receives its rows, row id, two
 * column texts and confirm action as callbacks, so a test changes the data or the outcome and then
 * reads the widgets, found by object name. Rows are fetched again on refresh(). A confirm either
 * closes the sheet or, when the callback throws, leaves it open with the thrown text.
 */
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>

#include "domain/ZeltoMoney.h"
#include "domain/ZeltoTotals.h"
#include "local/ZeltoPickerSheet.h"
#include "local/engine/LocalTestSupport.h"
#include "ui/ScreenTestSupport.h"

namespace {

using namespace ScreenTest;

struct Row {
    QString id;
    QString name;
    QString detail;
};

// A sheet over plain rows whose onSelect records the chosen ids and fails
// while `refusal` is set.
struct PlainPicker {
    // The row provider returns a copy of this vector, so a new assignment reaches the sheet only
    // when it asks again, as in refresh().
    std::vector<Row> rows;
    QStringList chosen;
    // While this holds text, confirming throws it; reset() lets the next attempt through.
    std::optional<QString> refusal;
    int created = 0;
    // Declared last so that it is destroyed first, while the members its callbacks reach through
    // `this` are still alive.
    std::unique_ptr<ZeltoPickerSheet> sheet;

    // The callbacks capture `this`, so a picker has to stay where it was built; moving it would
    // leave them pointing at the old object.
    explicit PlainPicker(std::vector<Row> initial, bool withCreate = false) : rows(std::move(initial))
    {
        // Left empty, this tells the sheet that there is no create action, and no "picker-create"
        // button is expected.
        std::function<void()> onCreate;
        if (withCreate)
            onCreate = [this] { ++created; };
        sheet = std::make_unique<ZeltoPickerSheet>(
            QStringLiteral("Cliente de la orden"), std::function<std::vector<Row>()>([this] { return rows; }),
            std::function<QString(const Row&)>([](const Row& row) { return row.id; }),
            std::function<QString(const Row&)>([](const Row& row) { return row.name; }),
            std::function<QString(const Row&)>([](const Row& row) { return row.detail; }),
            QStringLiteral("Seleccionar cliente"), std::function<void(const Row&)>([this](const Row& row) {
                // The throw comes before the append, so a refused attempt leaves no trace in
                // `chosen`.
                if (refusal)
                    throw ZeltoError::invalid(*refusal);
                chosen << row.id;
            }),
            onCreate);
        sheet->show();
    }

    QTreeWidget* list() const { return named<QTreeWidget>(*sheet, QStringLiteral("picker-list")); }
    QPushButton* confirm() const { return named<QPushButton>(*sheet, QStringLiteral("picker-confirm")); }
    // The index must name an existing row, since topLevelItem() gives null past the end and
    // nothing would be picked.
    void pick(int index) const { list()->setCurrentItem(list()->topLevelItem(index)); }
};

TEST(ZeltoPickerSheetTest, EmptyListShowsNoRecordsAndCannotConfirm)
{
    PlainPicker picker({});
    EXPECT_TRUE(shown(named(*picker.sheet, QStringLiteral("picker-empty")), *picker.sheet));
    EXPECT_FALSE(picker.confirm()->isEnabled());
    // Return is sent to the sheet and not to the button, to show that the keyboard cannot get
    // round the disabled confirm.
    QTest::keyClick(picker.sheet.get(), Qt::Key_Return);
    EXPECT_TRUE(picker.sheet->isVisible());
    EXPECT_TRUE(picker.chosen.isEmpty());
    EXPECT_EQ(named(*picker.sheet, QStringLiteral("picker-create")), nullptr);
}

TEST(ZeltoPickerSheetTest, ReturnConfirmsTheSelectedRowByIdentityAndCloses)
{
    // Two rows with one name: only their identity and detail differ.
    PlainPicker picker({{QStringLiteral("c-1"), QStringLiteral("Ana"), QStringLiteral("ana@uno.mx")},
                        {QStringLiteral("c-2"), QStringLiteral("Ana"), QStringLiteral("ana@dos.mx")}});
    EXPECT_EQ(picker.list()->topLevelItem(1)->text(1), QStringLiteral("ana@dos.mx"));
    // Nothing has been picked yet, so Return must not fall back on the first row.
    QTest::keyClick(picker.sheet.get(), Qt::Key_Return);
    EXPECT_TRUE(picker.chosen.isEmpty());

    picker.pick(1);
    // The key now goes to the list, where the focus is after choosing a row, so the sheet must
    // also react to Return arriving there.
    QTest::keyClick(picker.list(), Qt::Key_Return);

    EXPECT_EQ(picker.chosen, QStringList{QStringLiteral("c-2")});
    EXPECT_FALSE(picker.sheet->isVisible());
    // A hidden sheet could also have been rejected; the result code tells the two apart.
    EXPECT_EQ(picker.sheet->result(), QDialog::Accepted);
}

TEST(ZeltoPickerSheetTest, FailedConfirmationKeepsSheetAndSelectionUntilASecondAttemptSucceeds)
{
    PlainPicker picker({{QStringLiteral("c-1"), QStringLiteral("Ana"), QString()},
                        {QStringLiteral("c-2"), QStringLiteral("Luis"), QString()}});
    picker.refusal = QStringLiteral("El cliente seleccionado ya no está disponible.");
    picker.pick(0);
    // The callback throws inside the button's slot. Qt does not support exceptions leaving a slot,
    // so the sheet has to catch it and show its text.
    picker.confirm()->click();

    auto* error = named<QLabel>(*picker.sheet, QStringLiteral("picker-error"));
    EXPECT_TRUE(picker.sheet->isVisible());
    EXPECT_TRUE(shown(error, *picker.sheet));
    EXPECT_EQ(error->text(), QStringLiteral("El cliente seleccionado ya no está disponible."));
    EXPECT_EQ(picker.sheet->selection(), QStringLiteral("c-1"));

    // Choosing another row keeps the message; a success closes the sheet.
    picker.pick(1);
    EXPECT_EQ(error->text(), QStringLiteral("El cliente seleccionado ya no está disponible."));
    picker.refusal.reset();
    picker.confirm()->click();
    // Only "c-2" is present: the attempt with "c-1" threw before it was recorded.
    EXPECT_EQ(picker.chosen, QStringList{QStringLiteral("c-2")});
    EXPECT_FALSE(picker.sheet->isVisible());
}

TEST(ZeltoPickerSheetTest, RowsFollowARefreshAndASelectionThatLeftConfirmsNothing)
{
    PlainPicker picker({{QStringLiteral("c-1"), QStringLiteral("Ana"), QString()},
                        {QStringLiteral("c-2"), QStringLiteral("Luis"), QString()}});
    // Index 1 is "c-2". After the refresh that id sits at index 0 under a longer name, so the
    // selection has to follow the id; following the position would select "c-3".
    picker.pick(1);
    picker.rows = {{QStringLiteral("c-2"), QStringLiteral("Luis Pérez"), QString()},
                   {QStringLiteral("c-3"), QStringLiteral("Eva"), QString()}};
    picker.sheet->refresh();
    ASSERT_EQ(picker.list()->topLevelItemCount(), 2);
    EXPECT_TRUE(picker.list()->topLevelItem(0)->isSelected());

    // The selected "c-2" is now gone, and the one remaining row must not inherit its selection.
    // The click may land on a disabled button, which ignores it; either way nothing is recorded.
    picker.rows = {{QStringLiteral("c-3"), QStringLiteral("Eva"), QString()}};
    picker.sheet->refresh();
    picker.confirm()->click();
    EXPECT_TRUE(picker.chosen.isEmpty());
    EXPECT_TRUE(picker.sheet->isVisible());
}

TEST(ZeltoPickerSheetTest, CreateActionIsOfferedOnlyWhenGivenAndDoesNotClose)
{
    PlainPicker picker({}, true);
    auto* create = named<QPushButton>(*picker.sheet, QStringLiteral("picker-create"));
    ASSERT_NE(create, nullptr);
    EXPECT_EQ(create->text(), QStringLiteral("Agregar cliente"));
    // The create callback only counts, so the sheet staying open is its own behaviour and not an
    // effect of the callback.
    create->click();
    EXPECT_EQ(picker.created, 1);
    EXPECT_TRUE(picker.sheet->isVisible());
}

class HeldOrdersPickerTest : public LocalTest::Fixture {
protected:
    // The held-orders sheet as the window builds it, over a real store.
    static std::unique_ptr<ZeltoPickerSheet> heldSheet(ZeltoDemoRegister& store)
    {
        // The callbacks hold the store by reference, so it must outlive the sheet. The tests
        // declare the store first, which destroys the sheet before it. The provider returns held
        // orders by value, so later changes in the store do not alter rows already handed out.
        auto sheet = std::make_unique<ZeltoPickerSheet>(
            QStringLiteral("Órdenes en espera"),
            std::function<std::vector<ZeltoOrder>()>([&store] { return store.state().heldOrders; }),
            std::function<QString(const ZeltoOrder&)>([](const ZeltoOrder& order) { return order.id.toString(); }),
            std::function<QString(const ZeltoOrder&)>([](const ZeltoOrder& order) { return order.folio(); }),
            std::function<QString(const ZeltoOrder&)>(
                [](const ZeltoOrder& order) { return ZeltoMoney::formatted(ZeltoTotals(order).totalCents()); }),
            QStringLiteral("Recuperar orden"),
            std::function<void(const ZeltoOrder&)>([&store](const ZeltoOrder& order) { store.restoreOrder(order.id); }));
        sheet->show();
        return sheet;
    }
};

TEST_F(HeldOrdersPickerTest, RestoresTheChosenHeldOrder)
{
    auto store = openDemo(business());
    store->add(QStringLiteral("cafe"), 2);
    // Copied before holding, because afterwards the register's current order is no longer this
    // one.
    const ZeltoOrder held = store->state().order;
    store->holdOrder();
    auto sheet = heldSheet(*store);
    // With this connection a state change signalled during the confirm refreshes the list while
    // the callback is still running, and the sheet must still close.
    QObject::connect(store.get(), &ZeltoDemoRegister::stateChanged, sheet.get(), &ZeltoPickerSheet::refresh);

    auto* list = named<QTreeWidget>(*sheet, QStringLiteral("picker-list"));
    ASSERT_EQ(list->topLevelItemCount(), 1);
    EXPECT_EQ(list->topLevelItem(0)->text(0), held.folio());
    // Two units at 4 900 centavos give 9 800.
    EXPECT_EQ(list->topLevelItem(0)->text(1), ZeltoMoney::formatted(9'800));
    list->setCurrentItem(list->topLevelItem(0));
    named<QPushButton>(*sheet, QStringLiteral("picker-confirm"))->click();

    EXPECT_EQ(store->state().order.id, held.id);
    EXPECT_TRUE(store->state().heldOrders.empty());
    EXPECT_FALSE(sheet->isVisible());
}

TEST_F(HeldOrdersPickerTest, OrderNoLongerHeldShowsTheStoreMessageAndStaysOpen)
{
    auto store = openDemo(business());
    store->add(QStringLiteral("cafe"), 2);
    const ZeltoOrder held = store->state().order;
    store->holdOrder();
    // Not refreshed: the sheet still lists the order another screen restored.
    auto sheet = heldSheet(*store);
    store->restoreOrder(held.id);
    // Taken after the direct restore, so the later comparison covers only what the failed confirm
    // did.
    const ZeltoDemoState before = store->state();

    auto* list = named<QTreeWidget>(*sheet, QStringLiteral("picker-list"));
    // The stale row is still at index 0; confirming it passes an id that the store no longer
    // holds.
    list->setCurrentItem(list->topLevelItem(0));
    named<QPushButton>(*sheet, QStringLiteral("picker-confirm"))->click();

    EXPECT_EQ(named<QLabel>(*sheet, QStringLiteral("picker-error"))->text(),
              QStringLiteral("Esta orden ya no está en espera."));
    EXPECT_EQ(store->state(), before);
    EXPECT_TRUE(sheet->isVisible());
}

}  // namespace
