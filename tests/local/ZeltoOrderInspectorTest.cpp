/*
 * Drives the order panel through its real widgets and checks what it shows and which callbacks it
 * fires as the order changes. A test builds a state, open() puts a new store and panel on it, and
 * the test then changes the order through the store or by pressing the panel's own buttons and
 * keys. Widgets are found by object name or spoken name; what the window was asked to do is read
 * back from `calls` and `alert`. The strictest check, expectRowsShowTheOrder(), holds the panel
 * against both the store's order and a second panel built from nothing.
 */
#include <algorithm>
#include <chrono>
#include <functional>

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>

#include "domain/ZeltoMoney.h"
#include "domain/ZeltoTotals.h"
#include "local/ZeltoOrderInspector.h"
#include "local/engine/LocalTestSupport.h"
#include "ui/ScreenTestSupport.h"
#include "ui/ZeltoAmountLabel.h"
#include "ui/ZeltoRegisterStyle.h"

namespace {

using namespace ScreenTest;

// The order panel over a real store, with callbacks that record what the
// window was asked to do; `perform`, `onHold` and the clear confirmation run
// their store calls the way the window does and keep the alert's message.
class OrderInspectorTest : public LocalTest::Fixture {
protected:
    // The panel is built over *store, so the store is declared first: members are destroyed in
    // reverse order, and the panel goes while its store still exists.
    std::unique_ptr<ZeltoDemoRegister> store;
    std::unique_ptr<ZeltoOrderInspector> panel;
    // One entry per callback, in the order they fired; those that carry a value add it after a
    // colon, as in "line:cafe" or "payment:card". Tests compare the whole list, so an extra or
    // repeated call fails just as a lost one does.
    QStringList calls;
    // Empty until an operation is refused. A later operation that succeeds leaves the old message
    // in place; open() is what clears it.
    std::optional<QString> alert;
    // Counts the stores opened within one test. GoogleTest makes a new fixture object for each
    // test, so the first file is register-1.sqlite3 every time.
    int m_opened = 0;

    // Turns a ZeltoError into the alert's text and nothing else: an exception of another type is
    // not caught here and travels on to the caller.
    void perform(const std::function<void()>& operation)
    {
        try {
            operation();
        } catch (const ZeltoError& error) {
            alert = error.description();
        }
    }

    // Each call opens a new store on a file of its own.
    void open(const ZeltoDemoState& state, bool freeLocal = false)
    {
        // The old panel has to go before the store it was built over is replaced a few lines down.
        // The records are emptied too, so that a table test sees just the calls of its current
        // case.
        panel.reset();
        calls.clear();
        alert.reset();
        const QString file = QStringLiteral("register-%1.sqlite3").arg(++m_opened);
        // The new store is complete before the assignment destroys the old one, so a caller may
        // pass the current store's own state, as the last-sale test does with
        // open(store->state()).
        store = freeLocal ? openFree(state, file) : openDemo(state, file);
        // At 420 pixels a line fits on one row; the narrow-panel test shows that 280 is too little
        // for that.
        panel = makePanel(QSize(420, 800));
    }
    // A panel over the store, of `size`, shown.
    std::unique_ptr<ZeltoOrderInspector> makePanel(QSize size)
    {
        // Makes a callback that does nothing but note its name. The inner lambda holds its own
        // copy of the name, since the argument is gone by the time a button is pressed.
        auto record = [this](const QString& name) { return [this, name] { calls << name; }; };
        // The callbacks are told apart by position, and several have the same form, so two swapped
        // here would still compile and show up just as wrong names in `calls`. A second panel made
        // while the first lives writes to the same `calls` and `alert`.
        auto made = std::make_unique<ZeltoOrderInspector>(
            *store, record(QStringLiteral("customer")),
            [this](const ZeltoOrderLine& line) { calls << QStringLiteral("line:") + line.id(); },
            record(QStringLiteral("details")), record(QStringLiteral("quotes")), record(QStringLiteral("approvals")),
            record(QStringLiteral("clear")),
            [this] {
                // Noted before the store is asked, so a hold that the store refuses still appears
                // in `calls`, with its message in `alert`.
                calls << QStringLiteral("hold");
                perform([this] { store->holdOrder(); });
            },
            record(QStringLiteral("held")),
            [this](ZeltoPayment::Method method) {
                calls << QStringLiteral("payment:") + QString::fromLatin1(rawValue(method).data());
            },
            record(QStringLiteral("shift")), [this](const std::function<void()>& operation) { perform(operation); });
        made->resize(size);
        made->show();
        return made;
    }

    // The demonstration under a discount policy, its cashier's order of one
    // product at a discount of `basisPoints`.
    ZeltoDemoState discountedOrder(int64_t basisPoints)
    {
        ZeltoDemoState state = business();
        ZeltoLocalOperationPreferences preferences;
        // Just `enabled` is set, so the limits that the discount tests count on, 5 % for the
        // cashier, 50 % at most and 15 minutes for an approval, are the policy's default values.
        // Changing those defaults means changing the expected texts and times below.
        ZeltoDemoDiscountPolicy policy;
        policy.enabled = true;
        preferences.demoDiscountPolicy = policy;
        state.localOperationPreferences = preferences;
        state.demoOperatorRole = ZeltoDemoOperatorRole::sales;
        // The line and its discount are written into the state before a store exists, not applied
        // through editOrder(). That is how a test can start from a discount above the maximum,
        // such as 6'000 basis points, which is 60 %.
        state.order.lines = {ZeltoOrderLine{state.catalog.front(), 1, std::nullopt}};
        state.order.discount = ZeltoDiscount::percentage(basisPoints);
        return state;
    }

    // Gives an empty string for a label that is not shown, so comparing with QString() means
    // "nothing to read here", whether the label is hidden or blank.
    QString text(const QString& name) const
    {
        auto* label = named<QLabel>(*panel, name);
        return shown(label, *panel) ? label->text() : QString();
    }
    // Finds a button by what a screen reader says, which also names the product and sometimes the
    // count: "Cantidad de Café: 2" stops matching once the quantity is 3.
    QAbstractButton* control(const QString& accessibleName) const
    {
        return accessible<QAbstractButton>(*panel, accessibleName);
    }
    QPushButton* primary() const
    {
        // The main button has a different object name for charging, opening a shift and quoting.
        // The charge button is looked for first, so a test that gets one of the other two names
        // has also shown that no charge button exists.
        for (const QString& name :
             {QStringLiteral("open-checkout"), QStringLiteral("zelto-local-open-shift"),
              QStringLiteral("zelto-demo-quote-primary")})
            if (auto* button = named<QPushButton>(*panel, name))
                return button;
        return nullptr;
    }
    QList<QPushButton*> quickTenders() const
    {
        // No row of quick tenders gives an empty list, the same as a row without buttons, so
        // callers can loop over the result without asking first.
        auto* row = named(*panel, QStringLiteral("order-quick-tenders"));
        return row ? row->findChildren<QPushButton*>() : QList<QPushButton*>{};
    }
    // Title and amount of every amount row shown, breakdown rows included.
    QStringList amountRows(const QString& container = QStringLiteral("order-amounts")) const
    {
        QStringList rows;
        // The search goes down through nested widgets and does not ask whether they are visible,
        // so the rates of a folded breakdown are in the result. The container itself must exist; a
        // test that expects no breakdown looks for the widget instead of calling this.
        for (QWidget* row : named(*panel, container)->findChildren<QWidget*>(QStringLiteral("order-amount-row")))
            rows << row->findChild<QLabel*>(QStringLiteral("order-amount-title"))->text() + QStringLiteral(" ")
                        + row->findChild<QLabel*>(QStringLiteral("order-amount-value"))->text();
        return rows;
    }
    // Returns 0 for a product that has no line, so a missing line and a wrong count both fail a
    // comparison with the expected quantity.
    int64_t quantity(const QString& id) const
    {
        for (const ZeltoOrderLine& line : store->state().order.lines)
            if (line.id() == id)
                return line.quantity;
        return 0;
    }
    // The rows and dividers of the lines list from top to bottom hold the
    // store's order: each row every text and spoken name of its line, in the
    // order's line order, with a divider between each two rows.
    void expectRowsShowTheOrder()
    {
        drain();
        const std::vector<ZeltoOrderLine>& lines = store->state().order.lines;
        std::vector<QWidget*> items;
        for (const QString& name : {QStringLiteral("order-line"), QStringLiteral("order-line-divider")})
            for (QWidget* item : panel->findChildren<QWidget*>(name))
                items.push_back(item);
        // The rows and dividers were gathered by name, all rows first, so their height in the list
        // is what puts them back in reading order.
        std::sort(items.begin(), items.end(), [](QWidget* a, QWidget* b) { return a->y() < b->y(); });
        ASSERT_EQ(items.size(), lines.empty() ? 0 : 2 * lines.size() - 1);
        EXPECT_EQ(shown(named(*panel, QStringLiteral("order-empty-state")), *panel), lines.empty());
        // The tax of these tests' orders is all at 16 %.
        const ZeltoTotals totals(store->state().order);
        const QString tax = ZeltoMoney::formatted(totals.taxCents());
        EXPECT_EQ(text(QStringLiteral("order-total")), ZeltoMoney::formatted(totals.totalCents()));
        if (!lines.empty()) {
            QStringList amounts{QStringLiteral("Subtotal ") + ZeltoMoney::formatted(totals.subtotalCents())};
            // The discount is shown as a negative amount, and its row is expected just when there
            // is something to take off.
            if (totals.discountCents() > 0)
                amounts << QStringLiteral("Descuento ") + ZeltoMoney::formatted(-totals.discountCents());
            // With a single rate in the order, the total of included taxes and the one row of the
            // breakdown carry the same figure. An order with several rates would need its own
            // expectation, as in the breakdown test.
            amounts << QStringLiteral("Impuestos incluidos ") + tax << QStringLiteral("Impuesto 16% ") + tax;
            EXPECT_EQ(amountRows(), amounts);
        }
        for (size_t index = 0; index < items.size(); ++index) {
            const QWidget& item = *items[index];
            EXPECT_TRUE(shown(&item, *panel));
            // Odd places hold dividers and even ones hold rows; this checks the alternation as
            // well as the count.
            if (index % 2 == 1) {
                EXPECT_EQ(item.objectName(), QStringLiteral("order-line-divider"));
                continue;
            }
            const ZeltoOrderLine& line = lines[index / 2];
            const QString& name = line.product.name;
            SCOPED_TRACE(name.toStdString());
            const QString count = QString::number(line.quantity);
            const QString unit = ZeltoMoney::formatted(line.unitCents());
            // The line's amount before the order's discount, at the price set by hand if there is
            // one: 2 units at 4'000 give 8'000 cents.
            const QString amount = ZeltoMoney::formatted(line.grossCents());
            ASSERT_EQ(item.objectName(), QStringLiteral("order-line"));
            EXPECT_EQ(item.property("productID").toString(), line.id());
            EXPECT_EQ(named<QPushButton>(item, QStringLiteral("order-line-edit"))->accessibleName(), name);
            EXPECT_EQ(named<QLabel>(item, QStringLiteral("order-line-name"))->text(), name);
            EXPECT_EQ(named<QLabel>(item, QStringLiteral("order-line-unit-price"))->text(), unit);
            EXPECT_EQ(named<QLabel>(item, QStringLiteral("order-line-unit-price"))->accessibleName(),
                      unit + QStringLiteral(" por unidad"));
            EXPECT_EQ(named<QLabel>(item, QStringLiteral("order-line-amount"))->text(), amount);
            EXPECT_EQ(named<QLabel>(item, QStringLiteral("order-line-amount"))->accessibleName(),
                      QStringLiteral("Importe de %1: %2").arg(name, amount));
            auto* quantity = named<QToolButton>(item, QStringLiteral("order-line-quantity"));
            EXPECT_EQ(quantity->text(), count);
            EXPECT_EQ(quantity->accessibleName(), QStringLiteral("Cantidad de %1: %2").arg(name, count));
            auto* minus = named<QToolButton>(item, QStringLiteral("order-line-minus"));
            EXPECT_EQ(minus->accessibleName(), QStringLiteral("Reducir cantidad de ") + name);
            // At one unit the minus is off: taking the line out is left to the remove button, so
            // stepping down can never empty an order by accident.
            EXPECT_EQ(minus->isEnabled(), line.quantity >= 2);
            EXPECT_EQ(named<QToolButton>(item, QStringLiteral("order-line-plus"))->accessibleName(),
                      QStringLiteral("Aumentar cantidad de ") + name);
            EXPECT_EQ(named<QToolButton>(item, QStringLiteral("order-line-remove"))->accessibleName(),
                      QStringLiteral("Quitar ") + name);
            // The artwork label carries the name of its symbol as a property, which lets the test
            // tell a service from goods without comparing pixels.
            const bool service = line.product.kind() == ZeltoInventoryProductKind::service;
            EXPECT_EQ(named<QLabel>(item, QStringLiteral("order-line-artwork"))->property("symbol").toString(),
                      service ? QStringLiteral("wrench.and.screwdriver") : QStringLiteral("shippingbox"));
        }
        // Tab goes down the column as it reads: each line's controls, in the
        // order's line order, after the customer and before the charge.
        QStringList reached;
        QStringList ids;
        bool charge = false;
        for (const ZeltoOrderLine& line : lines)
            ids << line.id();
        auto* customer = named(*panel, QStringLiteral("zelto-local-sale-customer"));
        // The focus chain is a ring, so starting after the customer button and stopping on
        // reaching it again visits each widget of the window once.
        for (QWidget* stop = customer->nextInFocusChain(); stop != customer; stop = stop->nextInFocusChain()) {
            QWidget* row = stop;
            // Climbs from the widget to the order line that holds it, or to null when it belongs
            // to no line, as the charge button does.
            while (row && row->objectName() != QStringLiteral("order-line"))
                row = row->parentWidget();
            // Stays true once the charge has been passed, so that a line's control met later in
            // the walk is reported.
            charge = charge || stop == primary();
            // What counts is the focus policy, not whether the control is enabled, so a minus that
            // is off at one unit is still taken as a stop of its line.
            if (!row || !(stop->focusPolicy() & Qt::TabFocus) || !panel->isAncestorOf(row))
                continue;
            EXPECT_FALSE(charge) << "a line's control after the charge";
            // Stops that follow each other in the same row are noted once. If the focus left a
            // line and came back to it, as in café, pan, café, the line would be listed twice and
            // no longer match the order.
            if (reached.isEmpty() || reached.back() != row->property("productID").toString())
                reached << row->property("productID").toString();
        }
        EXPECT_EQ(reached, ids);
        // And the panel shows what one made anew on the same order shows,
        // control by control, in the same places.
        const std::unique_ptr<ZeltoOrderInspector> anew = makePanel(panel->size());
        drain();
        EXPECT_EQ(seen(*panel), seen(*anew));
    }
    // Every named widget shown in a panel's lines list and amounts: its
    // name, where it is in the list (wherever that is scrolled) or in the
    // amounts, its text, spoken name and whether it is enabled.
    static QStringList seen(const ZeltoOrderInspector& shownPanel)
    {
        QStringList seen;
        // The widget inside the scroll area is measured, not the area itself, so places are
        // counted from the top of the list and two panels scrolled differently still compare
        // equal.
        QWidget* list = named<QScrollArea>(shownPanel, QStringLiteral("order-lines"))->widget();
        for (QWidget* part : {list, named(shownPanel, QStringLiteral("order-amounts"))})
            for (QWidget* widget : part->findChildren<QWidget*>()) {
                // Hidden widgets are left out because a panel may keep some that a new one has not
                // made yet. Unnamed ones have nothing by which to match them.
                if (!shown(widget, shownPanel) || widget->objectName().isEmpty())
                    continue;
                QString text;
                if (auto* label = qobject_cast<QLabel*>(widget))
                    text = label->text();
                else if (auto* button = qobject_cast<QAbstractButton*>(widget))
                    text = button->text();
                const QRect place(widget->mapTo(part, QPoint(0, 0)), widget->size());
                // The eight values go into a single arg() call, which fills the markers in one
                // pass. With chained calls, a product name that itself holds "%1" would swallow
                // the next value.
                seen << QStringLiteral("%1 %2,%3 %4×%5 \"%6\" \"%7\" %8")
                            .arg(widget->objectName(), QString::number(place.x()), QString::number(place.y()),
                                 QString::number(place.width()), QString::number(place.height()), text,
                                 widget->accessibleName(),
                                 widget->isEnabled() ? QStringLiteral("on") : QStringLiteral("off"));
            }
        // Children are listed in an order that depends on when they were made or raised, which
        // differs between an old panel and a new one. Sorting leaves just what is shown and where.
        std::sort(seen.begin(), seen.end());
        return seen;
    }
};

TEST_F(OrderInspectorTest, HeadingShowsTitleFolioAndUnits)
{
    struct Case {
        const char* name;
        std::vector<std::pair<QString, int64_t>> lines;
        bool quoting;
        QString title;
        QString units;
    };
    // Units are summed over the lines: 2 of one product and 3 of another read "5 artículos", and
    // just the count of 1 takes the singular. An empty order says nothing about units.
    const Case cases[] = {
        {"empty order", {}, false, QStringLiteral("Orden"), QString()},
        {"one unit", {{QStringLiteral("cafe"), 1}}, false, QStringLiteral("Orden"), QStringLiteral("1 artículo")},
        {"units, not lines", {{QStringLiteral("cafe"), 2}, {QStringLiteral("pan"), 3}}, false, QStringLiteral("Orden"),
         QStringLiteral("5 artículos")},
        {"quote", {{QStringLiteral("cafe"), 1}}, true, QStringLiteral("Cotización"), QStringLiteral("1 artículo")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZeltoDemoState state = business();
        state.order.number = 42;
        // The next number is kept past the one in use, so that the state stays consistent. The
        // folio pads the order's number to five digits: 42 becomes #00042.
        state.nextOrderNumber = 43;
        open(state);
        // Quote mode is set while the order is still empty, since the panel itself does not let it
        // be switched once there are lines.
        if (c.quoting)
            store->setDemoQuoteMode(true);
        for (const auto& [id, units] : c.lines)
            store->add(id, units);

        EXPECT_EQ(text(QStringLiteral("order-title")), c.title);
        EXPECT_EQ(text(QStringLiteral("order-folio")), QStringLiteral("#00042"));
        EXPECT_EQ(text(QStringLiteral("order-units")), c.units);
        EXPECT_EQ(shown(named(*panel, QStringLiteral("order-empty-state")), *panel), c.lines.empty());
        EXPECT_EQ(panel->findChildren<QWidget*>(QStringLiteral("order-line")).size(), qsizetype(c.lines.size()));
        // Every row but the last has a divider under it.
        EXPECT_EQ(panel->findChildren<QWidget*>(QStringLiteral("order-line-divider")).size(),
                  qsizetype(c.lines.empty() ? 0 : c.lines.size() - 1));
    }
}

TEST_F(OrderInspectorTest, ASaleRecordedJustBeforeAStartIsSaidUnderTheOrderUntilTheNextSale)
{
    open(business());
    store->add(QStringLiteral("cafe"), 5);
    // A copy, so that the order handed over and the payment worked out from it stay as they are
    // whatever complete() does to the store's current order. Five units at 4'900 cents make the
    // $245.00 in the notice below.
    const ZeltoOrder sold = store->state().order;
    store->complete(sold, LocalTest::cash(ZeltoTotals(sold).totalCents()));
    // The cashier who has just made the sale is not told about it; the notice belongs to a
    // register that opens again afterwards.
    EXPECT_EQ(text(QStringLiteral("zelto-local-last-sale")), QString());
    // Measured after the sale, in the panel's own coordinates, so that both measurements are of a
    // panel with an empty order and differ just by the notice.
    const QRect primaryBefore(primary()->mapTo(panel.get(), QPoint()), primary()->size());

    // The register opens again on the stored business a minute later.
    clock.advance(std::chrono::minutes(1));
    open(store->state());
    const QString notice = QStringLiteral("Última venta registrada: #00001 por $245.00");
    auto* said = named<QLabel>(*panel, QStringLiteral("zelto-local-last-sale"));
    ASSERT_NE(said, nullptr);
    EXPECT_EQ(text(QStringLiteral("zelto-local-last-sale")), notice);
    EXPECT_EQ(said->accessibleName(), notice);
    EXPECT_TRUE(shown(named(*panel, QStringLiteral("order-empty-state")), *panel));
    // Nothing that is clicked moved to make room for it.
    EXPECT_EQ(QRect(primary()->mapTo(panel.get(), QPoint()), primary()->size()), primaryBefore);

    // Still said while the next order is rung up, gone with its sale.
    store->add(QStringLiteral("pan"), 1);
    drain();
    EXPECT_EQ(text(QStringLiteral("zelto-local-last-sale")), notice);
    const ZeltoOrder next = store->state().order;
    store->complete(next, LocalTest::cash(ZeltoTotals(next).totalCents()));
    drain();
    EXPECT_EQ(text(QStringLiteral("zelto-local-last-sale")), QString());
}

TEST_F(OrderInspectorTest, SteppersKeepAHandSetPriceAndMinusStopsAtOne)
{
    open(business());
    store->add(QStringLiteral("cafe"), 1);
    // The hand-set price is 4'000 against the catalog's 4'900, so a step that dropped it would
    // show 9'800 for two units instead of 8'000.
    store->editLine(QStringLiteral("cafe"), 1, 4'000);

    EXPECT_FALSE(control(QStringLiteral("Reducir cantidad de Café"))->isEnabled());
    EXPECT_TRUE(control(QStringLiteral("Quitar Café"))->isEnabled());
    control(QStringLiteral("Aumentar cantidad de Café"))->click();
    drain();

    // A reference into the store's order: it may be read until the next click that changes the
    // order, and not after.
    const ZeltoOrderLine& line = store->state().order.lines.front();
    EXPECT_EQ(line.quantity, 2);
    EXPECT_EQ(line.priceOverrideCents, 4'000);
    EXPECT_NE(accessible<QLabel>(*panel, QStringLiteral("Importe de Café: ") + ZeltoMoney::formatted(8'000)), nullptr);
    EXPECT_NE(control(QStringLiteral("Cantidad de Café: 2")), nullptr);
    ASSERT_TRUE(control(QStringLiteral("Reducir cantidad de Café"))->isEnabled());
    control(QStringLiteral("Reducir cantidad de Café"))->click();
    drain();
    EXPECT_EQ(quantity(QStringLiteral("cafe")), 1);
    EXPECT_FALSE(alert.has_value());
}

TEST_F(OrderInspectorTest, RefusedStepLeavesTheOrderAndShowsTheStoreMessage)
{
    open(business());
    store->add(QStringLiteral("pan"), 5);
    // The whole state is copied, so the comparison below also catches a refused step that changed
    // something other than the quantity.
    const ZeltoDemoState before = store->state();

    control(QStringLiteral("Aumentar cantidad de Pan dulce"))->click();
    drain();

    EXPECT_EQ(store->state(), before);
    ASSERT_TRUE(alert.has_value());
    // The expected message comes from asking the store directly for the same change, from 5 units
    // to 6, so the test holds whatever the wording is. It runs after the state was compared, so it
    // cannot disturb that check.
    EXPECT_EQ(*alert, LocalTest::failureOf([&] { store->editLine(QStringLiteral("pan"), 6, std::nullopt); }));
}

TEST_F(OrderInspectorTest, RemovingTheLastLineBringsBackTheEmptyStateAndEditingOpensTheLineSheet)
{
    open(business());
    store->add(QStringLiteral("cafe"), 2);
    // The name and the quantity are two ways into the same line sheet, hence two equal entries in
    // `calls`. The callback just records, so the order stays as it was.
    named<QPushButton>(*panel, QStringLiteral("order-line-edit"))->click();
    control(QStringLiteral("Cantidad de Café: 2"))->click();
    EXPECT_EQ(calls, (QStringList{QStringLiteral("line:cafe"), QStringLiteral("line:cafe")}));

    control(QStringLiteral("Quitar Café"))->click();
    drain();
    EXPECT_TRUE(store->state().order.lines.empty());
    EXPECT_TRUE(shown(named(*panel, QStringLiteral("order-empty-state")), *panel));
}

TEST_F(OrderInspectorTest, RowsFollowEveryChangeOfTheOrder)
{
    struct Step {
        const char* name;
        std::function<void(ZeltoDemoRegister&)> change;
    };
    // The steps run one after another on the same store and panel, and each starts from what the
    // one before left: removing "pan" from the middle needs the café before it and the bag after
    // it. A step put in or moved changes what the later ones test.
    const Step steps[] = {
        {"a first line", [](ZeltoDemoRegister& s) { s.add(QStringLiteral("cafe"), 1); }},
        {"lines added after it",
         [](ZeltoDemoRegister& s) {
             s.add(QStringLiteral("pan"), 2);
             s.add(QStringLiteral("bolsa"), 1);
         }},
        {"a line's quantity", [](ZeltoDemoRegister& s) { s.editLine(QStringLiteral("pan"), 4, std::nullopt); }},
        {"a price set by hand", [](ZeltoDemoRegister& s) { s.editLine(QStringLiteral("cafe"), 1, 3'000); }},
        {"a price too wide for one row",
         [](ZeltoDemoRegister& s) { s.editLine(QStringLiteral("cafe"), 1, 9'876'543'210'00); }},
        {"a price that fits again", [](ZeltoDemoRegister& s) { s.editLine(QStringLiteral("cafe"), 1, 3'000); }},
        {"the last line's product again", [](ZeltoDemoRegister& s) { s.add(QStringLiteral("bolsa"), 2); }},
        {"a line taken out of the middle", [](ZeltoDemoRegister& s) { s.removeLine(QStringLiteral("pan")); }},
        {"the last line taken out", [](ZeltoDemoRegister& s) { s.removeLine(QStringLiteral("bolsa")); }},
        {"a service", [](ZeltoDemoRegister& s) { s.add(QStringLiteral("envio"), 1); }},
        {"a discount on the order",
         [](ZeltoDemoRegister& s) {
             s.editOrder(QString(), ZeltoDiscount::percentage(1'000), std::nullopt, std::nullopt);
         }},
        {"a line added under the discount", [](ZeltoDemoRegister& s) { s.add(QStringLiteral("bolsa"), 3); }},
        {"the discount taken off",
         [](ZeltoDemoRegister& s) { s.editOrder(QString(), ZeltoDiscount::none(), std::nullopt, std::nullopt); }},
        {"the order cleared", [](ZeltoDemoRegister& s) { s.clearOrder(); }},
        {"a line of the cleared order again", [](ZeltoDemoRegister& s) { s.add(QStringLiteral("pan"), 1); }},
    };
    open(business());
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.change(*store);
        expectRowsShowTheOrder();
    }
    // And a panel made narrower, then wider again.
    store->add(QStringLiteral("cafe"), 2);
    // Widths change with no change of the order, so the rows must be laid out again by the resize
    // alone. The second width is the one open() uses.
    for (const int width : {300, 420}) {
        SCOPED_TRACE(width);
        panel->resize(width, 800);
        expectRowsShowTheOrder();
    }
}

TEST_F(OrderInspectorTest, AChangeKeepsTheListWhereItWasScrolledAndTheFocusedControl)
{
    ZeltoDemoState state = business();
    // Thirty lines are more than a panel 800 pixels high can show, so the list has to scroll; the
    // check on the bar's maximum below makes sure of it.
    for (int i = 1; i <= 30; ++i)
        state.catalog.push_back(LocalTest::product(QStringLiteral("articulo-%1").arg(i).toUtf8().constData(),
                                                   QStringLiteral("Artículo %1").arg(i).toUtf8().constData(), 1'000,
                                                   100));
    open(state);
    // A widget can hold the keyboard focus just while its window is the active one, so without
    // this hasFocus() below would be false for a reason that has nothing to do with the rows.
    QApplication::setActiveWindow(panel.get());
    for (int i = 1; i <= 30; ++i)
        store->add(QStringLiteral("articulo-%1").arg(i), 1);
    drain();
    QScrollBar* bar = named<QScrollArea>(*panel, QStringLiteral("order-lines"))->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    // Halfway down leaves room on both sides: at either end the bar would be held by its limits,
    // and a list that jumped there could pass unnoticed.
    bar->setValue(bar->maximum() / 2);
    const int position = bar->value();
    // A scanned line at the end.
    store->add(QStringLiteral("cafe"), 1);
    drain();
    EXPECT_EQ(bar->value(), position);

    // The plus of a line in the middle, pressed from the keyboard twice.
    const QPointer<QToolButton> plus = accessible<QToolButton>(*panel, QStringLiteral("Aumentar cantidad de Artículo 15"));
    ASSERT_NE(plus, nullptr);
    plus->setFocus();
    // The second press is the telling one: it goes to the same button after the list has been
    // updated, and works just if that button survived. One unit plus two presses gives the 3
    // expected below.
    for (int press = 0; press < 2; ++press) {
        ASSERT_FALSE(plus.isNull());
        QTest::keyClick(plus.data(), Qt::Key_Space);
        drain();
    }
    EXPECT_EQ(quantity(QStringLiteral("articulo-15")), 3);
    EXPECT_EQ(bar->value(), position);
    ASSERT_FALSE(plus.isNull());
    EXPECT_TRUE(plus->hasFocus());

    // A line taken out below the view.
    store->removeLine(QStringLiteral("articulo-30"));
    drain();
    EXPECT_EQ(bar->value(), position);
    EXPECT_TRUE(plus->hasFocus());
    expectRowsShowTheOrder();
}

// Notes where each row and divider of the lines list was when it was shown.
class ShownPlaces final : public QObject {
public:
    // Guarded pointers, because a widget noted here may be deleted before the test looks at it.
    // The rectangle is a copy of the place at the moment of showing, to be compared with where the
    // widget ended up.
    std::vector<std::pair<QPointer<QWidget>, QRect>> shown;

protected:
    // Installed on the application, this sees the events of the other objects too, so it picks out
    // show events by the widget's name. It runs before the widget handles the event, hence before
    // anything is drawn there.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (event->type() == QEvent::Show && widget
            && (widget->objectName() == QLatin1String("order-line")
                || widget->objectName() == QLatin1String("order-line-divider")))
            shown.emplace_back(widget, widget->geometry());
        // False lets the event go on to its widget; true would swallow it and change the behaviour
        // being watched.
        return false;
    }
};

// A new line's row, made or set aside before, and the divider the line
// above it takes are shown where they stay: shown first somewhere else, they
// drew there and laid their parts out twice.
TEST_F(OrderInspectorTest, ANewLinesRowAndDividerAreShownWhereTheyStay)
{
    open(business());
    store->add(QStringLiteral("cafe"), 1);
    store->add(QStringLiteral("pan"), 1);
    drain();
    // Taking this line out leaves a row that the panel can use again, so the two lines added below
    // cover a reused row and a newly made one.
    store->removeLine(QStringLiteral("pan"));
    drain();
    ShownPlaces places;
    qApp->installEventFilter(&places);
    // One row set aside before, then one made.
    store->add(QStringLiteral("bolsa"), 1);
    store->add(QStringLiteral("envio"), 1);
    drain();
    // Taken off before the final check, which builds a second panel whose rows would otherwise be
    // noted as well and then destroyed.
    qApp->removeEventFilter(&places);

    // Without this the loop would pass on an empty list, for example if the rows' object names
    // were changed.
    ASSERT_FALSE(places.shown.empty());
    for (const auto& [widget, place] : places.shown) {
        ASSERT_FALSE(widget.isNull());
        SCOPED_TRACE(widget->objectName().toStdString());
        EXPECT_EQ(place, widget->geometry());
    }
    expectRowsShowTheOrder();
}

TEST_F(OrderInspectorTest, RowsTakeTheColoursOfANewPalette)
{
    open(business());
    store->add(QStringLiteral("cafe"), 1);
    const QPalette light = panel->palette();
    QPalette dark = light;
    // A black window colour is what makes the panel count as dark; the other colours are left as
    // they were. The check then looks for the dark control fill in the row's own style sheet.
    dark.setColor(QPalette::Window, Qt::black);
    panel->setPalette(dark);
    drain();
    auto* control = named(*panel, QStringLiteral("order-line-quantity-control"));
    ASSERT_NE(control, nullptr);
    EXPECT_TRUE(control->styleSheet().contains(ZeltoRegisterStyle::css(ZeltoRegisterStyle::controlFill(true))));
    expectRowsShowTheOrder();

    // Nor does a row kept from a line taken out before the palette changed
    // come back in the old colours.
    store->removeLine(QStringLiteral("cafe"));
    drain();
    panel->setPalette(light);
    drain();
    store->add(QStringLiteral("pan"), 1);
    drain();
    // Looked up again, because the widget found before the change may no longer be the one in the
    // list.
    control = named(*panel, QStringLiteral("order-line-quantity-control"));
    ASSERT_NE(control, nullptr);
    EXPECT_TRUE(control->styleSheet().contains(ZeltoRegisterStyle::css(ZeltoRegisterStyle::controlFill(false))));
    expectRowsShowTheOrder();
}

TEST_F(OrderInspectorTest, RowsStayWhenOnlyTheAccentChanges)
{
    // The register tints the panel's accent as it places it: the rows keep
    // their colours then, and are not made again.
    open(business());
    store->add(QStringLiteral("cafe"), 1);
    drain();
    const QPointer<QWidget> row = named(*panel, QStringLiteral("order-line"));
    ASSERT_FALSE(row.isNull());
    QPalette tinted = panel->palette();
    // Highlight and link colours carry the accent. The window colour stays the same, so there is
    // no switch between light and dark to answer.
    tinted.setColor(QPalette::Highlight, Qt::darkGreen);
    tinted.setColor(QPalette::Link, Qt::darkGreen);
    panel->setPalette(tinted);
    drain();
    // Two checks, since one alone would not do: the old row must still exist, and it must also be
    // the row that the panel uses now.
    EXPECT_FALSE(row.isNull());
    EXPECT_EQ(named(*panel, QStringLiteral("order-line")), row.data());
    expectRowsShowTheOrder();
}

TEST_F(OrderInspectorTest, AmountsShowDiscountTaxesAndTheirBreakdownByRate)
{
    ZeltoDemoState state = business();
    // A product taxed at zero and one at 800 basis points, which is 8 %, join the usual ones at 16
    // %.
    state.catalog.push_back(LocalTest::product("libro", "Libro", 10'000, 10, 0));
    state.catalog.push_back(LocalTest::product("fruta", "Fruta", 1'080, 10, 800));
    open(state);

    store->add(QStringLiteral("libro"), 1);
    EXPECT_EQ(amountRows(), (QStringList{QStringLiteral("Subtotal ") + ZeltoMoney::formatted(10'000),
                                         QStringLiteral("Impuestos incluidos ") + ZeltoMoney::formatted(0)}));
    // An order whose tax is all at zero still has its row of included taxes, but no breakdown
    // widget at all, not just a folded one.
    EXPECT_EQ(named(*panel, QStringLiteral("order-tax-breakdown")), nullptr);
    EXPECT_EQ(text(QStringLiteral("order-total")), ZeltoMoney::formatted(10'000));

    store->add(QStringLiteral("cafe"), 1);
    store->add(QStringLiteral("pan"), 1);
    store->add(QStringLiteral("fruta"), 1);
    // A fixed discount of a single cent, the smallest that can appear, so a row left out for small
    // amounts would be noticed.
    store->editOrder(QString(), ZeltoDiscount::fixed(1), std::nullopt, std::nullopt);
    const ZeltoTotals totals(store->state().order);
    const QStringList rows = amountRows();
    ASSERT_GE(rows.size(), 3);
    EXPECT_EQ(rows[1], QStringLiteral("Descuento ") + ZeltoMoney::formatted(-1));
    EXPECT_EQ(rows[2], QStringLiteral("Impuestos incluidos ") + ZeltoMoney::formatted(totals.taxCents()));

    int64_t at16 = 0;
    int64_t at8 = 0;
    // The lines of the totals stand in the same order as the order's lines, so one index serves
    // both. Whatever is not at 8 % is added to the 16 % sum, which is harmless for the book, as
    // its tax is 0.
    for (size_t index = 0; index < totals.lines.size(); ++index)
        (store->state().order.lines[index].product.taxBasisPoints == 800 ? at8 : at16) += totals.lines[index].taxCents;
    // The rates go from low to high although the café at 16 % was added before the fruit at 8 %,
    // and the zero rate has no row.
    EXPECT_EQ(amountRows(QStringLiteral("order-tax-breakdown")),
              (QStringList{QStringLiteral("Impuesto 8% ") + ZeltoMoney::formatted(at8),
                           QStringLiteral("Impuesto 16% ") + ZeltoMoney::formatted(at16)}));

    // The breakdown starts closed and keeps its state through redraws.
    auto* disclosure = named<QToolButton>(*panel, QStringLiteral("order-tax-breakdown-toggle"));
    EXPECT_FALSE(shown(named(*panel, QStringLiteral("order-tax-breakdown")), *panel));
    disclosure->click();
    // Forces a redraw with the breakdown open, and brings the café to two units, whose 9'800 cents
    // are checked below without the order's one-cent discount.
    store->add(QStringLiteral("cafe"), 1);
    EXPECT_TRUE(shown(named(*panel, QStringLiteral("order-tax-breakdown")), *panel));

    // The line amount is before the order discount.
    EXPECT_NE(accessible<QLabel>(*panel, QStringLiteral("Importe de Café: ") + ZeltoMoney::formatted(9'800)), nullptr);
}

TEST_F(OrderInspectorTest, PaymentActionsFollowShiftQuoteModeAndTenders)
{
    struct Case {
        const char* name;
        bool openShift;
        bool quoting;
        bool withLines;
        std::vector<ZeltoTender> tenders;
        QString primaryName;
        QString primaryText;
        bool primaryEnabled;
        // Quick tender buttons shown; empty when there is no row.
        QStringList quickTenders;
        bool quickEnabled;
        QString call;
    };
    const std::vector<ZeltoTender> all = {ZeltoTender::cash, ZeltoTender::card, ZeltoTender::transfer};
    const QString total = ZeltoMoney::formatted(4'900);
    // Read as a ranking: quoting comes first, even without a shift; then a missing shift, even
    // with an empty order; then the charge. With a charge, the main button takes cash when it is
    // accepted, and the transfer when that is the one tender left.
    const Case cases[] = {
        {"empty order, shift open", true, false, false, all, QStringLiteral("open-checkout"), QStringLiteral("Cobrar"),
         false, {QStringLiteral("Efectivo"), QStringLiteral("Tarjeta"), QStringLiteral("Transferencia")}, false, {}},
        {"charge", true, false, true, all, QStringLiteral("open-checkout"), QStringLiteral("Cobrar ") + total, true,
         {QStringLiteral("Efectivo"), QStringLiteral("Tarjeta"), QStringLiteral("Transferencia")}, true,
         QStringLiteral("payment:cash")},
        {"no shift, even for an empty order", false, false, false, all, QStringLiteral("zelto-local-open-shift"),
         QStringLiteral("Abrir turno"), true,
         {QStringLiteral("Efectivo"), QStringLiteral("Tarjeta"), QStringLiteral("Transferencia")}, false,
         QStringLiteral("shift")},
        {"quote without shift", false, true, true, all, QStringLiteral("zelto-demo-quote-primary"),
         QStringLiteral("Cotizar ") + total, true, {}, false, QStringLiteral("quotes")},
        {"every tender off", true, false, true, {}, QStringLiteral("open-checkout"), QStringLiteral("Cobrar ") + total,
         false, {}, false, {}},
        {"only transfer", true, false, true, {ZeltoTender::transfer}, QStringLiteral("open-checkout"),
         QStringLiteral("Cobrar ") + total, true, {QStringLiteral("Transferencia")}, true,
         QStringLiteral("payment:transfer")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZeltoDemoState state = business();
        // The state from business() comes with a shift open, so the cases without one take it
        // away.
        if (!c.openShift)
            state.activeShift.reset();
        ZeltoLocalOperationPreferences preferences;
        preferences.cashEnabled = std::count(c.tenders.begin(), c.tenders.end(), ZeltoTender::cash) > 0;
        preferences.cardEnabled = std::count(c.tenders.begin(), c.tenders.end(), ZeltoTender::card) > 0;
        preferences.transferEnabled = std::count(c.tenders.begin(), c.tenders.end(), ZeltoTender::transfer) > 0;
        state.localOperationPreferences = preferences;
        open(state);
        if (c.quoting)
            store->setDemoQuoteMode(true);
        if (c.withLines)
            store->add(QStringLiteral("cafe"), 1);

        QPushButton* button = primary();
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->objectName(), c.primaryName);
        EXPECT_EQ(button->text(), c.primaryText);
        EXPECT_EQ(button->isEnabled(), c.primaryEnabled);
        // Charging and quoting can be started from the keyboard; opening a shift cannot.
        EXPECT_EQ(button->shortcut().isEmpty(), c.primaryName == QStringLiteral("zelto-local-open-shift"));
        QStringList titles;
        bool enabled = true;
        for (QPushButton* tender : quickTenders()) {
            titles << tender->text();
            // Asks up to the panel, so a row disabled as a whole counts as disabled buttons, while
            // the state of the panel itself is left out.
            enabled = enabled && tender->isEnabledTo(panel.get());
        }
        EXPECT_EQ(titles, c.quickTenders);
        // With no buttons `enabled` keeps its starting value of true, which says nothing, so it is
        // not compared.
        if (!titles.isEmpty()) {
            EXPECT_EQ(enabled, c.quickEnabled);
        }
        // Qt ignores click() on a disabled button, which is why the cases with the main button off
        // expect no call at all.
        button->click();
        EXPECT_EQ(calls, c.call.isEmpty() ? QStringList{} : QStringList{c.call});
    }
}

TEST_F(OrderInspectorTest, QuickTenderCarriesItsMethodAndSpokenLabel)
{
    open(business());
    store->add(QStringLiteral("cafe"), 1);
    QAbstractButton* card = control(QStringLiteral("Cobrar con tarjeta"));
    ASSERT_NE(card, nullptr);
    card->click();
    EXPECT_EQ(calls, QStringList{QStringLiteral("payment:card")});
}

// Every line draws its unit price and its amount at the panel's size: none
// a size smaller than its neighbours because its figure, measured by the
// label, came out a pixel short of the room it is drawn in.
TEST_F(OrderInspectorTest, EveryLineDrawsItsFiguresAtThePanelsSize)
{
    ZeltoDemoState state = business(true);
    state.catalog.clear();
    state.order.lines.clear();
    // Prices of varied width, from 12.50 to 899.00, since a rounding difference of one pixel shows
    // up with some figures and not with others.
    const int64_t prices[] = {81'200, 89'900, 11'600, 9'700, 49'000, 1'250, 3'500, 11'900, 5'500, 7'500, 23'400, 64'800};
    for (int64_t cents : prices) {
        const QByteArray id = "p" + QByteArray::number(cents);
        const ZeltoProduct item = LocalTest::product(id.constData(), id.constData(), cents, std::nullopt);
        state.catalog.push_back(item);
        state.order.lines.push_back(ZeltoOrderLine{item, 1, std::nullopt});
    }
    open(state, true);
    drain();
    int figures = 0;
    for (const QString& name : {QStringLiteral("order-line-unit-price"), QStringLiteral("order-line-amount")})
        for (QLabel* label : panel->findChildren<QLabel*>(name)) {
            const auto* figure = dynamic_cast<const ZeltoAmountLabel*>(label);
            ASSERT_NE(figure, nullptr);
            if (!shown(figure, *panel))
                continue;
            // Where + builds strings lazily its result is not yet a QString, so it is made into
            // one before toStdString() is called.
            SCOPED_TRACE(QString(name + u' ' + figure->text()).toStdString());
            // The label can draw in a smaller font than the one it was given when its figure does
            // not fit, so equal fonts mean that nothing was shrunk.
            EXPECT_EQ(figure->drawnFont(), figure->font());
            ++figures;
        }
    // Twelve lines with two figures each make 24. The count stops the test from passing when
    // labels were skipped above for not being shown.
    EXPECT_EQ(figures, 2 * int(std::size(prices)));
}

TEST_F(OrderInspectorTest, FunctionsMenuEntriesFollowTheOrder)
{
    open(business());
    auto* toggle = named<QPushButton>(*panel, QStringLiteral("zelto-local-sale-functions"));
    EXPECT_EQ(toggle->accessibleDescription(), QStringLiteral("Contraído"));
    EXPECT_FALSE(shown(named(*panel, QStringLiteral("zelto-demo-open-quotes")), *panel));
    toggle->click();
    EXPECT_EQ(toggle->accessibleDescription(), QStringLiteral("Expandido"));

    // These pointers are kept for the whole test, so it also relies on the entries being updated
    // in place, not made anew, as the order changes.
    auto* pause = named<QPushButton>(*panel, QStringLiteral("zelto-local-pause-order"));
    auto* quoteMode = named<QPushButton>(*panel, QStringLiteral("zelto-demo-quote-mode"));
    auto* clear = named<QPushButton>(*panel, QStringLiteral("order-clear"));
    auto* held = named<QPushButton>(*panel, QStringLiteral("order-held-orders"));
    EXPECT_FALSE(pause->isEnabled());
    EXPECT_FALSE(clear->isEnabled());
    EXPECT_TRUE(quoteMode->isEnabled());
    EXPECT_EQ(quoteMode->text(), QStringLiteral("Cotizar sin stock"));
    EXPECT_EQ(held->text(), QStringLiteral("Órdenes en espera"));

    // Quote mode switches only while the order is empty. An entry used
    // folds the list back, giving the order's lines their height.
    quoteMode->click();
    EXPECT_FALSE(panel->showsFunctions());
    EXPECT_EQ(toggle->accessibleDescription(), QStringLiteral("Contraído"));
    EXPECT_TRUE(store->isDemoQuoting());
    EXPECT_EQ(quoteMode->text(), QStringLiteral("Volver a venta"));
    // The list is folded by now, but click() needs the button to be enabled, not visible, so the
    // entries can be used without opening the list each time.
    quoteMode->click();
    EXPECT_FALSE(store->isDemoQuoting());

    // Two orders are put on hold so that the count in the held orders' entry is seen; with none
    // waiting, the entry carries no number.
    for (int order = 0; order < 2; ++order) {
        store->add(QStringLiteral("cafe"), 1);
        EXPECT_TRUE(pause->isEnabled());
        EXPECT_FALSE(quoteMode->isEnabled());
        pause->click();
    }
    EXPECT_EQ(held->text(), QStringLiteral("Órdenes en espera (2)"));
    EXPECT_EQ(store->state().heldOrders.size(), 2u);
    held->click();
    named<QPushButton>(*panel, QStringLiteral("order-details"))->click();
    named<QPushButton>(*panel, QStringLiteral("zelto-demo-open-quotes"))->click();
    named<QPushButton>(*panel, QStringLiteral("zelto-local-sale-customer"))->click();
    store->add(QStringLiteral("cafe"), 1);
    // The callback just records the request: clearing is up to the window, so the line is still in
    // the order afterwards.
    clear->click();
    EXPECT_EQ(calls, (QStringList{QStringLiteral("hold"), QStringLiteral("hold"), QStringLiteral("held"),
                                  QStringLiteral("details"), QStringLiteral("quotes"), QStringLiteral("customer"),
                                  QStringLiteral("clear")}));
    EXPECT_FALSE(panel->showsFunctions());
}

// Opened for one order, the functions are folded for the next: one that
// follows a sale or a pause by the shortcut, whose entries were not pressed,
// and the register that comes back from another section.
TEST_F(OrderInspectorTest, TheFunctionsFoldForTheNextOrderAndWhenThePanelIsLeft)
{
    open(business(true), true);
    QApplication::setActiveWindow(panel.get());
    auto* toggle = named<QPushButton>(*panel, QStringLiteral("zelto-local-sale-functions"));
    struct Case {
        const char* name;
        std::function<void()> act;
    };
    // The cases share one panel. Each one ends with the functions folded, which the next depends
    // on, because its click on the toggle would otherwise close them.
    const Case cases[] = {
        {"a sale recorded",
         [&] {
             // Copied before the sale, as complete() works on the store's current order while it
             // still needs this one.
             const ZeltoOrder order = store->state().order;
             store->complete(order, LocalTest::cash(ZeltoTotals(order).totalCents()));
         }},
        {"the order paused by its shortcut",
         [&] { QTest::keyClick(panel.get(), Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier); }},
        {"the panel left for another section",
         [&] {
             panel->hide();
             panel->show();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        store->add(QStringLiteral("cafe"), 1);
        toggle->click();
        ASSERT_TRUE(panel->showsFunctions());
        c.act();
        EXPECT_FALSE(panel->showsFunctions());
        EXPECT_FALSE(shown(named(*panel, QStringLiteral("zelto-local-pause-order")), *panel));
        EXPECT_EQ(toggle->accessibleDescription(), QStringLiteral("Contraído"));
    }
    // A change of the same order leaves them as the cashier put them.
    toggle->click();
    store->add(QStringLiteral("pan"), 1);
    EXPECT_TRUE(panel->showsFunctions());
}

TEST_F(OrderInspectorTest, QuotesAreOfferedOnlyByTheDemonstration)
{
    struct Case {
        const char* name;
        bool freeLocal;
    };
    for (const Case c : {Case{"demonstration", false}, Case{"free local business", true}}) {
        SCOPED_TRACE(c.name);
        open(business(c.freeLocal), c.freeLocal);
        named<QPushButton>(*panel, QStringLiteral("zelto-local-sale-functions"))->click();
        // Shows that the list of functions is open. Without this, finding no quote entries in a
        // free local business could just mean that the list was folded.
        EXPECT_TRUE(shown(named(*panel, QStringLiteral("zelto-local-pause-order")), *panel));
        QStringList offered;
        for (QAbstractButton* entry : panel->findChildren<QAbstractButton*>())
            if (shown(entry, *panel) && entry->text().contains(QStringLiteral("Cotiz")))
                offered << entry->text();
        EXPECT_EQ(offered, c.freeLocal ? QStringList()
                                       : (QStringList{QStringLiteral("Cotizaciones"), QStringLiteral("Cotizar sin stock")}));
    }
}

TEST_F(OrderInspectorTest, PauseShortcutWorksWithTheMenuClosedOrOpenAndOnlyWithLines)
{
    open(business());
    QApplication::setActiveWindow(panel.get());
    // The key goes to the panel itself, not to the menu entry, so the shortcut has to work while
    // the entry is hidden.
    auto pressPause = [this] { QTest::keyClick(panel.get(), Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier); };

    // With no lines the shortcut does nothing at all: the window is not even asked, so no refusal
    // is shown.
    pressPause();
    EXPECT_TRUE(calls.isEmpty());

    store->add(QStringLiteral("cafe"), 1);
    pressPause();
    named<QPushButton>(*panel, QStringLiteral("zelto-local-sale-functions"))->click();
    store->add(QStringLiteral("pan"), 1);
    pressPause();

    // One hold per press: the shortcut is not lost while the entry is hidden, nor does it act
    // twice while the entry is visible.
    EXPECT_EQ(calls, (QStringList{QStringLiteral("hold"), QStringLiteral("hold")}));
    EXPECT_EQ(store->state().heldOrders.size(), 2u);
}

TEST_F(OrderInspectorTest, ApprovalsEntryAndWarningFollowThePolicyAndStoredApprovals)
{
    struct Case {
        const char* name;
        bool freeLocal;
        bool policyEnabled;
        bool storedApproval;
        // Order discount in basis points.
        int64_t discount;
        bool entry;
        bool warning;
    };
    // The entry appears when the policy is on or when earlier approvals are stored, so turning the
    // policy off does not hide its records. The warning is about the policy's maximum: 60 % passes
    // it, while 10 % does not, though that is more than a cashier may give alone.
    const Case cases[] = {
        {"free local", true, false, false, 0, false, false},
        {"demonstration, policy off", false, false, false, 0, false, false},
        {"policy off, earlier approvals", false, false, true, 0, true, false},
        {"policy on, within the maximum", false, true, false, 1'000, true, false},
        {"policy on, over the maximum", false, true, false, 6'000, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZeltoDemoState state = business(c.freeLocal);
        ZeltoLocalOperationPreferences preferences;
        if (c.policyEnabled) {
            ZeltoDemoDiscountPolicy policy;
            policy.enabled = true;
            preferences.demoDiscountPolicy = policy;
        }
        state.localOperationPreferences = preferences;
        if (c.storedApproval) {
            ZeltoDemoDiscountApproval approval;
            approval.id = QUuid::createUuid();
            approval.folio = QStringLiteral("#00001");
            approval.reason = QStringLiteral("Cliente frecuente");
            state.demoDiscountApprovals = std::vector<ZeltoDemoDiscountApproval>{approval};
        }
        state.order.lines = {ZeltoOrderLine{state.catalog.front(), 1, std::nullopt}};
        if (c.discount > 0)
            state.order.discount = ZeltoDiscount::percentage(c.discount);
        open(state, c.freeLocal);
        named<QPushButton>(*panel, QStringLiteral("zelto-local-sale-functions"))->click();
        EXPECT_EQ(shown(named(*panel, QStringLiteral("order-discount-approvals")), *panel), c.entry);
        EXPECT_EQ(shown(named(*panel, QStringLiteral("order-discount-warning")), *panel), c.warning);
    }
}

// A discount the charge would refuse is marked on the order when it is
// applied, naming the limit it passes, with the way to settle it right
// there; "Cobrar" and the quick tenders wait until it is settled.
TEST_F(OrderInspectorTest, ADiscountBeyondTheOperatorsLimitIsMarkedWithTheWayToSettleIt)
{
    using Role = ZeltoDemoOperatorRole;
    // Whether the discount has no request, one waiting for an answer, or one granted.
    enum class Asked { no, pending, approved };
    struct Case {
        const char* name;
        int64_t discount;
        Asked asked;
        QString mark;
        QString action;
        QString opens;
    };
    const Case cases[] = {
        {"within the cashier's 5 %", 500, Asked::no, {}, {}, {}},
        {"beyond it", 1'000, Asked::no,
         QStringLiteral("El descuento de 10% supera tu límite de 5%. Solicita autorización para cobrar."),
         QStringLiteral("Solicitar autorización"), QStringLiteral("approvals")},
        {"asked for", 1'000, Asked::pending,
         QStringLiteral("El descuento de 10% supera tu límite de 5%. La autorización está pendiente."),
         QStringLiteral("Ver autorizaciones"), QStringLiteral("approvals")},
        {"approved", 1'000, Asked::approved, {}, {}, {}},
        {"above the maximum, the policy changed since", 6'000, Asked::no,
         QStringLiteral("El descuento de 60% supera el máximo permitido (50%). Cámbialo para cobrar."),
         QStringLiteral("Descuento, notas y fecha"), QStringLiteral("details")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZeltoDemoState state = discountedOrder(c.discount);
        state.order.discountReason = QStringLiteral("Cliente frecuente");
        open(state);
        if (c.asked != Asked::no)
            store->requestDemoDiscount(QStringLiteral("Cliente frecuente"), std::nullopt);
        if (c.asked == Asked::approved) {
            // The request is made as the cashier, decided as the supervisor, and the role is then
            // set back, because the mark is judged by the limit of whoever is operating. Left as
            // supervisor, the case would not test the cashier's approval.
            store->changeDemoOperator(Role::supervisor);
            store->decideDemoDiscount(store->demoDiscountApprovals().front().id, true, QStringLiteral("Autorizado"));
            store->changeDemoOperator(Role::sales);
        }
        const bool marked = !c.mark.isEmpty();
        EXPECT_EQ(text(QStringLiteral("order-discount-mark-text")), c.mark);
        EXPECT_EQ(primary()->isEnabled(), !marked);
        // A marked order shows the bare word "Cobrar"; otherwise the total follows it.
        EXPECT_EQ(primary()->text() == QStringLiteral("Cobrar"), marked) << "no total that the charge would refuse";
        for (QPushButton* tender : quickTenders())
            EXPECT_EQ(tender->isEnabledTo(panel.get()), !marked);
        primary()->click();
        EXPECT_EQ(calls, marked ? QStringList{} : QStringList{QStringLiteral("payment:cash")});
        // Without a mark there is no action button to press.
        if (!marked)
            continue;
        calls.clear();
        auto* action = named<QPushButton>(*panel, QStringLiteral("order-discount-mark-action"));
        EXPECT_EQ(action->text(), c.action);
        action->click();
        // A discount over the cashier's limit leads to the approvals, but one over the maximum
        // leads to the order's details, where it can be lowered.
        EXPECT_EQ(calls, QStringList{c.opens});
    }
}

}  // namespace

namespace {

// An approval lasts its policy's minutes: once it has lapsed, the charge
// it let through is marked again, at the press of "Cobrar" or a quick
// tender, and nothing is charged.
TEST_F(OrderInspectorTest, AnApprovalThatLapsedMarksTheOrderAgainInsteadOfCharging)
{
    struct Case {
        const char* name;
        std::chrono::seconds after;
        bool marked;
    };
    // The end is exclusive: one second before the 15 minutes the approval still holds, and at
    // exactly 15 minutes it no longer does.
    const Case cases[] = {
        {"within its minutes", std::chrono::minutes(14) + std::chrono::seconds(59), false},
        {"at its end", std::chrono::minutes(15), true},
        {"past it", std::chrono::minutes(16), true},
    };
    for (const bool quickTender : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            SCOPED_TRACE(quickTender ? "a quick tender" : "Cobrar");
            open(discountedOrder(1'000));
            store->requestDemoDiscount(QStringLiteral("Cliente frecuente"), std::nullopt);
            store->changeDemoOperator(ZeltoDemoOperatorRole::supervisor);
            store->decideDemoDiscount(store->demoDiscountApprovals().front().id, true, QStringLiteral("Autorizado"));
            store->changeDemoOperator(ZeltoDemoOperatorRole::sales);
            ASSERT_EQ(text(QStringLiteral("order-discount-mark-text")), QString());
            calls.clear();

            // The clock moves on from case to case and is not set back. That does no harm, as each
            // approval is decided at the clock's current time and its minutes count from there.
            clock.advance(c.after);
            QAbstractButton* pressed = quickTender ? control(QStringLiteral("Cobrar con tarjeta")) : primary();
            ASSERT_NE(pressed, nullptr);
            pressed->click();
            // Read straight after the press, without drain(), so the press itself has to bring the
            // mark back and not some later update.
            EXPECT_EQ(text(QStringLiteral("order-discount-mark-text")),
                      c.marked ? QStringLiteral("El descuento de 10% supera tu límite de 5%. Solicita autorización para "
                                                "cobrar.")
                               : QString());
            const QString charged = quickTender ? QStringLiteral("payment:card") : QStringLiteral("payment:cash");
            EXPECT_EQ(calls, c.marked ? QStringList{} : QStringList{charged});
        }
    }
}

TEST_F(OrderInspectorTest, NarrowPanelPutsEachLineOnTwoRowsWithEveryControl)
{
    open(business());
    store->add(QStringLiteral("cafe"), 2);
    // Looks the row up at each call, because a change of width may put another widget in its
    // place.
    auto rowIsWide = [this] { return named(*panel, QStringLiteral("order-line"))->property("wide").toBool(); };
    EXPECT_TRUE(rowIsWide());

    // No drain() follows, so the change to two rows has to happen within the resize itself.
    panel->resize(280, 800);
    EXPECT_FALSE(rowIsWide());
    for (const QString& control : {QStringLiteral("Reducir cantidad de Café"), QStringLiteral("Cantidad de Café: 2"),
                                   QStringLiteral("Aumentar cantidad de Café"), QStringLiteral("Quitar Café")})
        EXPECT_NE(accessible<QAbstractButton>(*panel, control), nullptr) << control.toStdString();

    panel->resize(420, 800);
    EXPECT_TRUE(rowIsWide());
}

TEST_F(OrderInspectorTest, ANameIsPlacedInItsSentencesAsItIs)
{
    ZeltoDemoState state = business();
    // A name that looks like a marker for QString::arg(). Filled in by chained calls, "Cantidad de
    // %1: %2" would first become "Cantidad de Promo %1: %2", and the count would then land inside
    // the name, giving "Cantidad de Promo 3: %2". The product's id is still "cafe".
    state.catalog[0].name = QStringLiteral("Promo %1");
    open(state);
    store->add(QStringLiteral("cafe"), 3);
    drain();
    auto* count = named<QToolButton>(*panel, QStringLiteral("order-line-quantity"));
    ASSERT_NE(count, nullptr);
    EXPECT_EQ(count->accessibleName(), QStringLiteral("Cantidad de Promo %1: 3"));
    auto* amount = named<QLabel>(*panel, QStringLiteral("order-line-amount"));
    EXPECT_EQ(amount->accessibleName(), QStringLiteral("Importe de Promo %1: ") + ZeltoMoney::formatted(3 * 4'900));
    EXPECT_EQ(text(QStringLiteral("order-units")), QStringLiteral("3 artículos"));
    // Back to one unit, so that the same label is seen to change from the plural to the singular
    // in place.
    store->editLine(QStringLiteral("cafe"), 1, std::nullopt);
    drain();
    EXPECT_EQ(text(QStringLiteral("order-units")), QStringLiteral("1 artículo"));
}

}  // namespace
