#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QRegularExpression>
#include <QTest>

#include "ServeViewFixture.h"
#include "domain/ZeltoMoney.h"
#include "domain/ZeltoError.h"
#include "printing/ZeltoConnectedPDFSheet.h"
#include "support/LayoutCheck.h"
#include "support/PdfTools.h"
#include "support/SpokenNames.h"
#include "support/WheelCheck.h"

using namespace std::chrono_literals;

namespace {

// A new width passes from layout to layout, each on the loop's next turn.
void settleLayouts()
{
    for (int turn = 0; turn < 8; ++turn)
        QApplication::processEvents();
}

qsizetype countOf(const QStringList& calls, const char* call)
{
    return calls.count(QString::fromLatin1(call));
}

TEST_F(ServeViewTest, TheListIsReadEvery15SecondsWhileActiveAndIdle)
{
    show();
    EXPECT_EQ(floor.calls, QStringList{"accounts"}) << "the first round of the poll skips";
    advance(15s);
    EXPECT_EQ(countOf(floor.calls, "accounts"), 2);
    advance(14s);
    EXPECT_EQ(countOf(floor.calls, "accounts"), 2);
    advance(1s);
    EXPECT_EQ(countOf(floor.calls, "accounts"), 3);

    active = false;
    view->setActive(false);
    advance(15s);
    advance(15s);
    EXPECT_EQ(countOf(floor.calls, "accounts"), 3) << "not while the window is inactive";
    active = true;
    view->setActive(true);
    EXPECT_EQ(countOf(floor.calls, "accounts"), 4) << "coming back reads at once";
    advance(15s);
    EXPECT_EQ(countOf(floor.calls, "accounts"), 5);

    // Not while a pre-check is being prepared.
    pick("acc-4");
    delays["prepare"] = 20s;
    click("zelto-connected-serve-precheck");
    ASSERT_TRUE(view->state().previewJob);
    const qsizetype before = countOf(floor.calls, "accounts");
    advance(15s);
    EXPECT_EQ(countOf(floor.calls, "accounts"), before);
    advance(5s);
    EXPECT_TRUE(view->state().preview);
}

TEST_F(ServeViewTest, AQuietAnswerDuringAPreparationIsDiscarded)
{
    show();
    pick("acc-4");
    delays["accounts"] = 5s;
    delays["prepare"] = 30s;
    advance(15s);
    ASSERT_TRUE(view->state().polling);
    click("zelto-connected-serve-precheck");
    ASSERT_TRUE(view->state().previewJob);
    floor.open("acc-9", "Mesa 9", {{500, std::nullopt}});
    advance(5s);
    EXPECT_FALSE(view->state().polling);
    EXPECT_EQ(view->state().accounts->accounts.size(), 2u) << "the quiet answer came while working";
    advance(25s);
    ASSERT_TRUE(view->state().preview);
    // The next poll, idle again, applies.
    delays.clear();
    advance(15s);
    EXPECT_EQ(view->state().accounts->accounts.size(), 3u);
}

TEST_F(ServeViewTest, ASelectedTableThatClosesClearsTheSelection)
{
    show();
    pick("acc-7");
    ASSERT_TRUE(view->selectedAccount());
    type("zelto-connected-serve-tip", "5");
    floor.accounts.erase(floor.accounts.begin() + 1);
    click("zelto-connected-serve-refresh");
    EXPECT_FALSE(view->state().selectedID);
    EXPECT_FALSE(view->selectedAccount());
    EXPECT_EQ(view->state().options, View::Options{});
    EXPECT_TRUE(find<QLabel>("zelto-connected-serve-panel-notice")->text().startsWith("Selecciona una mesa"));
}

// A screen reader says each table's row as the list shows it, the table
// first, never the account's identifier.
TEST_F(ServeViewTest, EachTableRowIsSpokenAsShown)
{
    show();
    auto* list = find<QListWidget>("zelto-connected-serve-list");
    ASSERT_EQ(list->count(), 2);
    QAccessibleInterface* rows = QAccessible::queryAccessibleInterface(list);
    ASSERT_TRUE(rows && rows->tableInterface());
    for (int row = 0; row < list->count(); ++row) {
        const QString shown = list->item(row)->text();
        EXPECT_EQ(rows->tableInterface()->cellAt(row, 0)->text(QAccessible::Name),
                  shown.section(u'\n', 0, 0) + QStringLiteral(", ") + shown.section(u'\n', 1));
    }
}

// A table is chosen from the keyboard as by a click: the arrows move along
// the list and leave the panel as it is; Return opens the table reached.
TEST_F(ServeViewTest, ReturnOpensTheTableTheArrowsReached)
{
    show();
    auto* list = find<QListWidget>("zelto-connected-serve-list");
    ASSERT_EQ(list->count(), 2);
    list->setFocus();
    for (int presses = 0; presses < 3 && (!list->currentItem() || list->currentItem()->data(Qt::UserRole) != "acc-7");
         ++presses)
        QTest::keyClick(list, Qt::Key_Down);
    ASSERT_TRUE(list->currentItem());
    ASSERT_EQ(list->currentItem()->data(Qt::UserRole).toString(), "acc-7");
    EXPECT_FALSE(view->state().selectedID) << "the arrows only move along the list";
    EXPECT_TRUE(find<QLabel>("zelto-connected-serve-panel-notice")->text().startsWith("Selecciona una mesa"));

    QTest::keyClick(list, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(view->state().selectedID, std::optional<QString>("acc-7"));
    ASSERT_TRUE(view->selectedAccount());
    EXPECT_TRUE(find<QPushButton>("zelto-connected-serve-precheck")->isVisible());

    QTest::keyClick(list, Qt::Key_Up);
    QTest::keyClick(list, Qt::Key_Enter, Qt::KeypadModifier);
    QApplication::processEvents();
    EXPECT_EQ(view->state().selectedID, std::optional<QString>("acc-4")) << "and so does the keypad's Enter";
}

// Scrolling the table's panel over its guest and share pickers scrolls it
// and leaves how the account is split as it was.
TEST_F(ServeViewTest, TheWheelOverTheSplitPickersScrollsThePanel)
{
    show();
    pick("acc-4");
    for (const char* mode : {"guest", "items"}) {
        SCOPED_TRACE(mode);
        click(QStringLiteral("zelto-connected-serve-mode-") + QString::fromLatin1(mode));
        // A unit chosen shows its share.
        for (QCheckBox* unit : view->findChildren<QCheckBox*>())
            if (unit->isVisible() && unit->objectName().startsWith("zelto-connected-serve-unit-")) {
                unit->click();
                QApplication::processEvents();
                break;
            }
        const View::Options options = view->state().options;
        const WheelCheck::Outcome outcome = WheelCheck::turnOver(*view);
        EXPECT_FALSE(outcome.turned.filter(mode == std::string_view("guest") ? "zelto-connected-serve-guest"
                                                                               : "zelto-connected-serve-unit-share-")
                         .isEmpty())
            << outcome.turned.join(u' ').toStdString();
        EXPECT_EQ(outcome.changed.join(u'\n').toStdString(), "");
        EXPECT_EQ(outcome.unscrolled.join(u'\n').toStdString(), "");
        EXPECT_EQ(view->state().options, options);
    }
}

TEST_F(ServeViewTest, OnlyTheLastPreCheckAskedForIsShown)
{
    show("acc-4");
    ASSERT_TRUE(view->selectedAccount()) << "opened on its table";
    delays["prepare"] = 10s;
    click("zelto-connected-serve-precheck");
    const QUuid first = view->state().previewJob->id;
    EXPECT_FALSE(find<QPushButton>("zelto-connected-serve-precheck")->isEnabled()) << "the block waits for it";
    // A second press that came before the block was disabled.
    view->requestPreview();
    const QUuid second = view->state().previewJob->id;
    EXPECT_NE(first, second);
    advance(10s);
    EXPECT_EQ(countOf(floor.calls, "prepare"), 2);
    ASSERT_TRUE(view->state().preview);
    EXPECT_EQ(view->state().previewRecipe->id, second);
    EXPECT_FALSE(view->state().previewJob);
    EXPECT_EQ(view->state().preview->precheck.totalCents, 10000);
    EXPECT_TRUE(find<QWidget>("zelto-connected-serve-precheck-result")->isVisible());
    QApplication::processEvents();
    EXPECT_EQ(LayoutCheck::faults(*view), QStringList());

    // Any change of an option takes the pre-check away.
    type("zelto-connected-serve-tip", "1");
    EXPECT_FALSE(view->state().preview);
    EXPECT_FALSE(find<QWidget>("zelto-connected-serve-checkout"));
}

// The rounds' amount column holds what each line costs, so the lines add up
// to what the table consumed; a part paid by amount names what it covers of
// each line with its amount, never a count of units.
TEST_F(ServeViewTest, TheRoundLinesAddUpAndAPartByAmountCountsNoUnits)
{
    FakeServiceTables::Account& table = floor.open("acc-2", "Mesa 2", {{3800, 1}, {3800, 2}, {6500, 2}});
    // The two coffees of one line: two units of one product.
    std::vector<FakeServiceTables::Line>& lines = table.rounds[0].lines;
    lines[0].units.push_back(lines[1].units[0]);
    lines.erase(lines.begin() + 1);
    show("acc-2");
    ASSERT_TRUE(view->selectedAccount());
    const auto amountBeside = [&](const QString& title) {
        for (QLabel* label : view->findChildren<QLabel*>())
            if (label->isVisible() && label->text() == title)
                return label->parentWidget()->findChildren<QLabel*>().last()->text();
        return QString();
    };
    EXPECT_EQ(amountBeside("2 × Platillo 1"), ZeltoMoney::formatted(7600));
    EXPECT_EQ(amountBeside("1 × Platillo 3"), ZeltoMoney::formatted(6500));
    EXPECT_EQ(amountBeside("Consumo pendiente"), ZeltoMoney::formatted(14100)) << "what the lines add up to";

    View::Options part;
    part.mode = View::Mode::amount;
    part.amount = "6";
    const QStringList shares = precheckLines(part);
    EXPECT_FALSE(shares.isEmpty());
    for (const QString& share : shares)
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^Platillo \\d+$")).match(share).hasMatch()) << share.toStdString();
}

// $6.00 of a $65.00 cake went with a part paid by amount: by articles, the
// pre-check names what is left of it as its rest, on the screen and in its
// PDF, never as one whole cake, and the register is handed it so.
TEST_F(ServeViewTest, TheRestOfAnArticlePaidInPartIsNamedAsItsRest)
{
    FakeServiceTables::Account& table = floor.open("acc-2", "Mesa 2", {{3800, 1}, {6500, 2}});
    table.rounds[0].lines[1].units[0].remainingCents = 5900;
    show("acc-2");
    ASSERT_TRUE(view->selectedAccount());
    View::Options items;
    items.mode = View::Mode::items;
    items.unitParts = {{"acc-2-u1", 1}, {"acc-2-u2", 1}};
    EXPECT_EQ(precheckLines(items), (QStringList{"1 × Platillo 1", "Platillo 2 (resto)"}));

    click("zelto-connected-serve-precheck-pdf");
    ZeltoConnectedPDFSheet* sheet = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (sheet = view->findChild<ZeltoConnectedPDFSheet*>()) != nullptr; }))
        << view->state().previewError.value_or(QString()).toStdString();
    const QString page = PdfFile(sheet->document().data).text(1);
    EXPECT_TRUE(page.contains(QStringLiteral("Platillo 2 (resto)"))) << page.toStdString();
    EXPECT_FALSE(page.contains(QStringLiteral("1 × Platillo 2"))) << page.toStdString();
    sheet->reject();
    QApplication::processEvents();

    click("zelto-connected-serve-checkout");
    ASSERT_EQ(handedOff.size(), 1u);
    ASSERT_EQ(handedOff[0].precheck.lines.size(), 2u);
    EXPECT_FALSE(handedOff[0].precheck.lines[0].rest);
    EXPECT_TRUE(handedOff[0].precheck.lines[1].rest);
    EXPECT_EQ(handedOff[0].precheck.lines[1].totalCents, 5900);
}

TEST_F(ServeViewTest, TypedAmountsAreReadWhenThePreCheckIsAskedFor)
{
    struct Case {
        const char* name;
        View::Mode mode;
        QString tip;
        QString discount;
        QString parts;
        QString amount;
        const char* message;
    };
    const Case cases[] = {
        {"tip with three decimals", View::Mode::full, "1.234", "", "2", "", "Escribe la propina con hasta dos decimales o deja el campo vacío."},
        {"tip bad before parts bad", View::Mode::equalShares, "x", "", "1", "", "Escribe la propina con hasta dos decimales o deja el campo vacío."},
        {"a discount that is no amount", View::Mode::full, "", "abc", "2", "", "Escribe el descuento con hasta dos decimales o deja el campo vacío."},
        {"1 part", View::Mode::equalShares, "", "", "1", "", "Elige entre 2 y 100 partes."},
        {"101 parts", View::Mode::equalShares, "", "", "101", "", "Elige entre 2 y 100 partes."},
        {"amount 0", View::Mode::amount, "", "", "2", "0", "Escribe un importe mayor que cero con hasta dos decimales."},
        {"amount with a comma", View::Mode::amount, "", "", "2", "1,5", "Escribe un importe mayor que cero con hasta dos decimales."},
    };
    show("acc-4");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        floor.calls.clear();
        View::Options options;
        options.mode = c.mode;
        options.tip = c.tip;
        options.discount = c.discount;
        options.parts = c.parts;
        options.amount = c.amount;
        view->setOptions(options);
        view->requestPreview();
        EXPECT_EQ(view->state().previewError, QString::fromUtf8(c.message));
        EXPECT_FALSE(view->state().previewJob);
        EXPECT_TRUE(floor.calls.isEmpty());
        EXPECT_TRUE(find<QLabel>("zelto-connected-serve-precheck-error")->isVisible());
    }
    // Seven parts with spaces around are seven.
    View::Options seven;
    seven.mode = View::Mode::equalShares;
    seven.parts = " 7 ";
    view->setOptions(seven);
    view->requestPreview();
    ASSERT_TRUE(view->state().preview);
    EXPECT_EQ(view->state().previewMethod, "1 de 7 partes del saldo");
}

TEST_F(ServeViewTest, ARoundTheKitchenAddsMeansRecalculating)
{
    show("acc-4");
    click("zelto-connected-serve-precheck");
    ASSERT_TRUE(view->state().preview);
    floor.addRound("acc-4", floor.products.at(0).documentID, 4000);
    advance(15s);
    ASSERT_NE(view->selectedAccount()->revision, view->state().preview->handoff.revision);
    EXPECT_FALSE(view->isCurrent(*view->state().preview));
    click("zelto-connected-serve-checkout");
    EXPECT_EQ(view->state().previewError, "Actualiza la cuenta y vuelve a calcular la precuenta.");
    EXPECT_TRUE(handedOff.empty());

    click("zelto-connected-serve-precheck");
    ASSERT_TRUE(view->state().preview);
    EXPECT_EQ(view->state().preview->precheck.totalCents, 14000);
    click("zelto-connected-serve-checkout");
    ASSERT_EQ(handedOff.size(), 1u);
    EXPECT_EQ(handedOff[0].lines.at(0).qty, 2) << "the new round's café joins the first";
    EXPECT_FALSE(view->isVisible()) << "the screen closes once the sale has it";
}

TEST_F(ServeViewTest, ARefusedHandOffKeepsTheScreen)
{
    show("acc-4");
    click("zelto-connected-serve-precheck");
    refuseCheckout = QStringLiteral("Quembino devolvió una cotización o un comprobante que Zelto no pudo verificar.");
    click("zelto-connected-serve-checkout");
    EXPECT_EQ(view->state().previewError, *refuseCheckout);
    EXPECT_TRUE(view->isVisible());
    EXPECT_TRUE(view->state().preview);
}

// A round still in the kitchen keeps the whole account from being priced,
// and the block says why; once the kitchen delivers it, both go.
TEST_F(ServeViewTest, AnUndeliveredRoundHoldsTheWholeAccountAndSaysWhy)
{
    floor.addRound("acc-4", floor.products.at(0).documentID, 4000);
    floor.account("acc-4")->rounds.back().delivered = false;
    show("acc-4");
    auto* notice = find("zelto-connected-serve-pending-rounds");
    ASSERT_TRUE(notice);
    const auto shown = [&] { return notice->isVisibleTo(view.get()); };
    EXPECT_TRUE(shown());
    EXPECT_EQ(notice->findChildren<QLabel*>().first()->text(),
              "Entrega las comandas pendientes para calcular la cuenta completa.");
    EXPECT_FALSE(find<QPushButton>("zelto-connected-serve-precheck")->isEnabled());

    // Another portion needs no notice: what was delivered can be priced.
    View::Options guest;
    guest.mode = View::Mode::guest;
    view->setOptions(guest);
    EXPECT_FALSE(shown());
    EXPECT_TRUE(find<QPushButton>("zelto-connected-serve-precheck")->isEnabled());
    view->setOptions(View::Options{});
    EXPECT_TRUE(shown());

    floor.account("acc-4")->rounds.back().delivered = true;
    ++floor.account("acc-4")->version;
    click("zelto-connected-serve-refresh");
    notice = find("zelto-connected-serve-pending-rounds");
    EXPECT_FALSE(notice->isVisibleTo(view.get()));
    EXPECT_TRUE(find<QPushButton>("zelto-connected-serve-precheck")->isEnabled());
}

// Each wait of the screen shows its ring while it lasts, and only then:
// the list read on request (not its first load), the pre-check's job, and
// the PDF or ticket being made ("Preparando precuenta").
TEST_F(ServeViewTest, EachWaitShowsItsProgress)
{
    delays["accounts"] = 3s;
    show();
    const auto shown = [this](const char* name) {
        QWidget* ring = find(QString::fromLatin1(name));
        return ring && ring->isVisibleTo(view.get());
    };
    EXPECT_FALSE(shown("zelto-connected-serve-refreshing")) << "the first load has its own page";
    advance(3s);
    ASSERT_FALSE(view->state().loading);
    click("zelto-connected-serve-refresh");
    ASSERT_TRUE(view->state().refreshing);
    EXPECT_TRUE(shown("zelto-connected-serve-refreshing"));
    advance(3s);
    EXPECT_FALSE(shown("zelto-connected-serve-refreshing"));

    pick("acc-4");
    advance(3s);
    ASSERT_TRUE(view->selectedAccount());
    EXPECT_FALSE(shown("zelto-connected-serve-precheck-progress"));
    delays["prepare"] = 4s;
    click("zelto-connected-serve-precheck");
    ASSERT_TRUE(view->state().previewJob);
    EXPECT_TRUE(shown("zelto-connected-serve-precheck-progress"));
    advance(4s);
    ASSERT_TRUE(view->state().preview);
    EXPECT_FALSE(shown("zelto-connected-serve-precheck-progress"));
    EXPECT_FALSE(shown("zelto-connected-serve-precheck-preparing"));

    // The PDF is drawn here at once: what the screen showed while it was
    // being made is read at the moment the state said so.
    std::vector<std::pair<bool, bool>> seen;
    QObject::connect(view.get(), &View::changed, view.get(), [&] {
        QWidget* ring = find("zelto-connected-serve-precheck-preparing");
        seen.emplace_back(view->state().preparingDocument, ring && ring->isVisibleTo(view.get()));
    });
    click("zelto-connected-serve-precheck-pdf");
    ASSERT_GE(seen.size(), 2u);
    EXPECT_EQ(seen.front(), std::pair(true, true));
    EXPECT_EQ(seen.back(), std::pair(false, false));
    EXPECT_EQ(find("zelto-connected-serve-precheck-preparing")->accessibleName(), "Preparando precuenta");
}

// On a narrow window the account panel turns compact: the portion choice
// becomes a grid of tiles and the pre-check's actions a column; widened
// again, both go back to a row. Nothing is clipped either way.
TEST_F(ServeViewTest, ANarrowPanelStacksTheTilesAndTheActions)
{
    show("acc-4");
    click("zelto-connected-serve-precheck");
    ASSERT_TRUE(view->state().preview);
    const auto top = [this](const char* name) {
        QWidget* widget = find(QString::fromLatin1(name));
        EXPECT_TRUE(widget && widget->isVisible()) << name;
        return widget ? widget->mapTo(view.get(), QPoint()).y() : -1;
    };
    const auto rows = [&] {
        return std::pair{top("zelto-connected-serve-mode-full") != top("zelto-connected-serve-mode-items"),
                         top("zelto-connected-serve-precheck-pdf") != top("zelto-connected-serve-checkout")};
    };
    EXPECT_EQ(rows(), std::pair(false, false)) << "a row of tiles and a row of actions at 1024";
    EXPECT_EQ(LayoutCheck::faults(*view), QStringList());

    view->resize(700, 700);
    settleLayouts();
    EXPECT_EQ(rows(), std::pair(true, true)) << "tiles in a grid and actions in a column";
    EXPECT_TRUE(view->state().preview) << "the pre-check stays";
    EXPECT_EQ(LayoutCheck::faults(*view), QStringList());

    view->resize(1024, 700);
    settleLayouts();
    EXPECT_EQ(rows(), std::pair(false, false));
    EXPECT_EQ(LayoutCheck::faults(*view), QStringList());
}

}  // namespace

namespace {

QString spoken(QWidget* control)
{
    return control ? SpokenNames::of(*control) : QString();
}

// Each input of the table's pre-check says what it holds, as its title
// does on screen, and no control of the screen speaks its identifier.
TEST_F(ServeViewTest, EachInputOfThePreCheckSaysWhatItHolds)
{
    show("acc-4");
    EXPECT_EQ(spoken(find("zelto-connected-serve-precheck-mode")), "Calcular por");
    EXPECT_EQ(spoken(find("zelto-connected-serve-refresh")), "Actualizar");
    EXPECT_EQ(find("zelto-connected-serve-refresh")->objectName(), "zelto-connected-serve-refresh");

    click("zelto-connected-serve-mode-guest");
    EXPECT_EQ(spoken(find<QComboBox>("zelto-connected-serve-guest")), "Comensal");
    EXPECT_EQ(SpokenNames::faults(*view), QStringList());

    click("zelto-connected-serve-mode-equalShares");
    EXPECT_EQ(spoken(find("zelto-connected-serve-equal-parts")), "Número de partes");
    EXPECT_EQ(SpokenNames::faults(*view), QStringList());

    click("zelto-connected-serve-mode-items");
    QCheckBox* unit = nullptr;
    for (QCheckBox* box : view->findChildren<QCheckBox*>())
        if (box->isVisible() && box->objectName().startsWith("zelto-connected-serve-unit-"))
            unit = box;
    ASSERT_NE(unit, nullptr);
    unit->click();
    QApplication::processEvents();
    QComboBox* share = nullptr;
    for (QComboBox* picker : view->findChildren<QComboBox*>())
        if (picker->isVisible() && picker->objectName().startsWith("zelto-connected-serve-unit-share-"))
            share = picker;
    ASSERT_NE(share, nullptr);
    EXPECT_TRUE(spoken(share).startsWith("Parte de ")) << spoken(share).toStdString();
    EXPECT_GT(spoken(share).size(), QStringLiteral("Parte de ").size());
    EXPECT_EQ(SpokenNames::faults(*view), QStringList());
}

// "Cliente fiscal": the same customer keeps the pre-check, another one takes
// it away; with a customer the portion is priced here and carries it.
TEST_F(ServeViewTest, TheInvoiceCustomerOfTheCharge)
{
    show("acc-4");
    click("zelto-connected-serve-precheck");
    ASSERT_TRUE(view->state().preview);
    EXPECT_EQ(find<QPushButton>("zelto-connected-serve-customer")->text(), "Cliente fiscal: Público general");
    view->chooseCustomer(std::nullopt);
    EXPECT_TRUE(view->state().preview) << "the same choice keeps it";
    const ZeltoConnectedCheckoutCustomer ana{"cus-1", "Ana", false, 0, 0};
    view->chooseCustomer(ana);
    EXPECT_FALSE(view->state().preview);
    EXPECT_EQ(find<QPushButton>("zelto-connected-serve-customer")->text(), "Cliente fiscal: Ana");
    floor.calls.clear();
    click("zelto-connected-serve-precheck");
    ASSERT_TRUE(view->state().preview);
    EXPECT_EQ(floor.calls, QStringList{"quote"}) << "priced here for a customer";
    EXPECT_EQ(view->state().preview->customer, ana);

    // The picker opens from the button.
    click("zelto-connected-serve-customer");
    EXPECT_TRUE(view->findChild<QDialog*>("zelto-connected-serve-customers"));
}

}  // namespace
