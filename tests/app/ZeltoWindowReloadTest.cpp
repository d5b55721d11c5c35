/*
 * Checks how the register window finds out that another program wrote the same business file, and
 * how the cashier gets back to a working register. The other write comes from a child process with
 * a window of its own or from a second register object on the same repository. This window's store
 * then stays at its old revision and refuses to write until the reload button reads the file
 * again. The refusal can surface on a change to the order, on returning to the window, on asking
 * for a sheet, or inside an open checkout. Revisions rise by one with each added product, which is
 * how the tests tell who wrote.
 */
#include <unistd.h>

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

#include <gtest/gtest.h>

#include "app/WindowTestSupport.h"
#include "support/TestChild.h"

namespace {

// Compared in full with both the alert and the checkout sheet's own error label, so the two places
// have to use the same wording.
const QString kChanged =
    QStringLiteral("La caja cambió en otra instancia de Zelto. Vuelve a abrirla para recuperar la revisión guardada.");

// The catalog tile's add button of a product, as a cashier finds it.
QAbstractButton* addButton(const ZeltoWindow& window, const QString& productName)
{
    const QString label = QStringLiteral("Agregar ") + productName;
    // A tile's button may carry the label as its text or just as its accessible name, so either is
    // accepted. Hidden buttons are skipped, and null means no visible button adds this product.
    for (QAbstractButton* button : window.findChildren<QAbstractButton*>())
        if (button->isVisibleTo(&window) && (button->text() == label || button->accessibleName() == label))
            return button;
    return nullptr;
}

}  // namespace

// A second copy of the program on the same business: opens its register
// window on the file, adds one "Pan dulce" from the catalog and ends,
// printing "wrote <revision>" (or what went wrong).
ZELTO_TEST_CHILD(addPanInAnotherWindow)
{
    // The first argument is the address of the parent's repository, so both processes work on one
    // file. Settings are kept in memory and the window gets its own printer object, which leaves
    // the business file as the one thing shared.
    auto store = std::make_shared<ZeltoDemoRegister>(ZeltoDemoRepository(arguments.at(0), false));
    ZeltoMemorySettingsStore settings;
    ZeltoThermalPrinter printer{settings};
    ZeltoWindow window(store, settings, printer, false, {});
    window.resize(1280, 800);
    window.show();
    drainEvents();
    QAbstractButton* add = addButton(window, QStringLiteral("Pan dulce"));
    // Ending here prints nothing, so the parent's comparison with "wrote <revision>" fails instead
    // of passing by accident.
    if (!add)
        return 2;
    add->click();
    drainEvents();
    // A refused add leaves a failure on the window, and its text goes out in place of the
    // revision. The parent's failed comparison then shows the reason.
    QByteArray line = window.failure() ? window.failure()->toUtf8()
                                       : QByteArray("wrote ") + QByteArray::number(qlonglong(store->state().revision));
    line += '\n';
    ::write(STDOUT_FILENO, line.constData(), size_t(line.size()));
    return 0;
}

class ZeltoWindowReloadTest : public WindowFixture {
protected:
    // Another program adds one "Pan dulce" to the business and ends.
    void writeFromAnotherProgram(int64_t expectedRevision)
    {
        // The parent waits for the child to end before it goes on, so the write is in the file by
        // the time this returns. The number is the revision after the child's add: 3 when this
        // window stands at 2, then 4 after a second child.
        QProcess other;
        TestChild::start(other, QStringLiteral("addPanInAnotherWindow"), {store->repository().url()});
        ASSERT_TRUE(other.waitForFinished(60000));
        ASSERT_EQ(other.readAllStandardOutput().trimmed(), QByteArray("wrote ") + QByteArray::number(expectedRevision));
    }
    // The cashier goes to another window and comes back to this one.
    void comeBack()
    {
        QWidget elsewhere;
        elsewhere.show();
        // Events are drained after each switch so that the window sees itself losing the focus
        // before it gets it back; the check for another program's write hangs on that return.
        QApplication::setActiveWindow(&elsewhere);
        drainEvents();
        QApplication::setActiveWindow(window.get());
        drainEvents();
    }
    QPushButton* reloadButton() const
    {
        // Null has two meanings here: no failure alert is up, or the alert that is up offers no
        // way to reopen the register.
        QMessageBox* alert = failureAlert();
        return alert ? alert->findChild<QPushButton*>(QStringLiteral("zelto-local-reload")) : nullptr;
    }
    QMessageBox* lostOrderAlert() const
    {
        // A box that was dismissed can still be a child of the window, so just a visible one
        // counts.
        for (QMessageBox* box : window->findChildren<QMessageBox*>(QStringLiteral("zelto-local-lost-order")))
            if (box->isVisible())
                return box;
        return nullptr;
    }
};

TEST_F(ZeltoWindowReloadTest, AfterAnotherWindowWroteTheAlertReopensTheRegisterAndSellingGoesOn)
{
    openDemoWindow(business());
    addFromCatalog(QStringLiteral("Café"));
    ASSERT_EQ(store->state().revision, 2);

    QProcess other;
    TestChild::start(other, QStringLiteral("addPanInAnotherWindow"), {store->repository().url()});
    ASSERT_TRUE(other.waitForFinished(60000));
    ASSERT_EQ(other.readAllStandardOutput().trimmed(), QByteArray("wrote 3"));

    // The refusal stays; the alert now offers the way back.
    addFromCatalog(QStringLiteral("Café"));
    ASSERT_NE(failureAlert(), nullptr);
    EXPECT_EQ(failureAlert()->informativeText(), kChanged);
    ASSERT_NE(reloadButton(), nullptr);
    EXPECT_EQ(reloadButton()->text(), QStringLiteral("Volver a abrir la caja"));
    EXPECT_EQ(store->state().revision, 2);

    reloadButton()->click();
    drainEvents();
    EXPECT_EQ(failureAlert(), nullptr);
    // The child loaded the file with this window's "Café" in it and added to that order, so after
    // the reload the order holds both lines and nothing has been lost.
    EXPECT_EQ(lostOrderAlert(), nullptr) << "the order this window built is in the file";
    EXPECT_EQ(store->state(), store->repository().load());
    ASSERT_EQ(store->state().order.lines.size(), 2u);

    // Selling goes on from what the file holds.
    window->setSheet(ZeltoSheet::checkout(ZeltoPayment::Method::cash));
    drainEvents();
    window->presentedSheet()->findChild<QAbstractButton*>(QStringLiteral("confirm-checkout"))->click();
    drainEvents();
    ASSERT_EQ(store->state().sales.size(), 1u);
    EXPECT_EQ(store->state().sales.front().order.lines.size(), 2u);
    EXPECT_EQ(store->repository().load(), store->state());
    EXPECT_EQ(failureAlert(), nullptr);
}

TEST_F(ZeltoWindowReloadTest, AnOrderTheOtherWriteDroppedIsOfferedBackOnHold)
{
    openDemoWindow(business());
    addFromCatalog(QStringLiteral("Café"));
    const ZeltoOrder mine = store->state().order;
    {
        // A second register on the same repository, in this process. It loads the file, clears the
        // order and writes, so the file no longer holds the order this window has in memory.
        ZeltoDemoRegister other(store->repository(), std::nullopt, std::nullopt, {}, clock);
        other.clearOrder();
    }
    // This add is refused, which brings up the alert. "Pan dulce" therefore never joins the order,
    // and the folio and lines offered back are those copied into mine.
    addFromCatalog(QStringLiteral("Pan dulce"));
    ASSERT_NE(reloadButton(), nullptr);
    reloadButton()->click();
    drainEvents();

    QMessageBox* lost = lostOrderAlert();
    ASSERT_NE(lost, nullptr);
    EXPECT_EQ(lost->text(), QStringLiteral("La orden %1 no se guardó").arg(mine.folio()));
    // Nothing goes on hold by itself; the order is kept once the cashier presses the button.
    EXPECT_TRUE(store->state().heldOrders.empty());
    lost->findChild<QPushButton*>(QStringLiteral("zelto-local-keep-lost-order"))->click();
    drainEvents();
    ASSERT_EQ(store->state().heldOrders.size(), 1u);
    EXPECT_EQ(store->state().heldOrders.front().lines, mine.lines);
    EXPECT_EQ(store->repository().load(), store->state());
}

TEST_F(ZeltoWindowReloadTest, ComingBackAfterAnotherProgramWroteSaysSoOnceAndOffersTheWayBack)
{
    openDemoWindow(business());
    addFromCatalog(QStringLiteral("Café"));
    // A return with no foreign write in between must stay silent. Without this step, an alert on
    // each return would pass the rest of the test.
    comeBack();
    ASSERT_EQ(failureAlert(), nullptr) << "nobody else wrote";

    writeFromAnotherProgram(3);
    comeBack();
    ASSERT_NE(failureAlert(), nullptr);
    EXPECT_EQ(failureAlert()->informativeText(), kChanged);
    ASSERT_NE(reloadButton(), nullptr);
    EXPECT_EQ(reloadButton()->text(), QStringLiteral("Volver a abrir la caja"));
    EXPECT_EQ(store->state().revision, 2);

    // Told once: dismissed, it stays away until another write.
    failureAlert()->findChild<QAbstractButton*>(QStringLiteral("zelto-local-failure-accept"))->click();
    drainEvents();
    comeBack();
    EXPECT_EQ(failureAlert(), nullptr);
    writeFromAnotherProgram(4);
    comeBack();
    ASSERT_NE(reloadButton(), nullptr);
    reloadButton()->click();
    drainEvents();
    EXPECT_EQ(store->state(), store->repository().load());
    // One reload takes in both foreign writes, so the revision goes from 2 straight to 4.
    EXPECT_EQ(store->state().revision, 4);
    comeBack();
    EXPECT_EQ(failureAlert(), nullptr);
}

TEST_F(ZeltoWindowReloadTest, ASheetAskedForAfterAnotherProgramWroteGivesWayToTheWayBack)
{
    openDemoWindow(business());
    addFromCatalog(QStringLiteral("Café"));
    writeFromAnotherProgram(3);

    click("open-checkout");
    // The request is dropped, not kept for later: both the sheet on screen and the window's sheet
    // value are empty, and after the reload the button has to be pressed again.
    EXPECT_EQ(window->presentedSheet(), nullptr);
    EXPECT_FALSE(window->sheet().has_value());
    ASSERT_NE(failureAlert(), nullptr);
    EXPECT_EQ(failureAlert()->informativeText(), kChanged);
    ASSERT_NE(reloadButton(), nullptr);

    reloadButton()->click();
    drainEvents();
    ASSERT_EQ(store->state().order.lines.size(), 2u);
    click("open-checkout");
    ASSERT_NE(window->presentedSheet(), nullptr);
    EXPECT_EQ(window->presentedSheet()->property("zeltoSheetID").toString(), QStringLiteral("checkout.cash"));
    EXPECT_EQ(failureAlert(), nullptr);
}

TEST_F(ZeltoWindowReloadTest, TheCheckoutsRefusalAfterAnotherProgramWroteOffersTheWayBackInPlace)
{
    openDemoWindow(business());
    addFromCatalog(QStringLiteral("Café"));
    click("open-checkout");
    QDialog* checkout = window->presentedSheet();
    ASSERT_NE(checkout, nullptr);
    auto* confirm = checkout->findChild<QPushButton*>(QStringLiteral("confirm-checkout"));
    auto* cancel = checkout->findChild<QPushButton*>(QStringLiteral("checkout-cancel"));
    auto* reopen = checkout->findChild<QPushButton*>(QStringLiteral("checkout-reopen"));
    ASSERT_NE(reopen, nullptr);
    EXPECT_FALSE(reopen->isVisibleTo(checkout));
    // The two buttons' places are noted before the refusal. When the error text and the reopen
    // button appear, neither may move, or a cashier's next click could land on something else.
    const QPoint confirmAt = confirm->mapTo(checkout, QPoint());
    const QPoint cancelAt = cancel->mapTo(checkout, QPoint());

    writeFromAnotherProgram(3);
    confirm->click();
    drainEvents();
    EXPECT_EQ(checkout->findChild<QLabel*>(QStringLiteral("checkout-error"))->text(), kChanged);
    EXPECT_TRUE(reopen->isVisibleTo(checkout));
    EXPECT_EQ(reopen->text(), QStringLiteral("Volver a abrir la caja"));
    EXPECT_FALSE(checkout->findChild<QLabel*>(QStringLiteral("checkout-origin"))->isVisibleTo(checkout));
    EXPECT_EQ(confirm->mapTo(checkout, QPoint()), confirmAt);
    EXPECT_EQ(cancel->mapTo(checkout, QPoint()), cancelAt);
    EXPECT_TRUE(store->state().sales.empty());
    EXPECT_EQ(failureAlert(), nullptr) << "the sheet says it itself";

    reopen->click();
    drainEvents();
    // Reopening closes the checkout too, because the order it was opened for has changed: the
    // reloaded one has two lines, and a fresh checkout charges both.
    EXPECT_EQ(window->presentedSheet(), nullptr);
    EXPECT_EQ(store->state(), store->repository().load());
    ASSERT_EQ(store->state().order.lines.size(), 2u);
    click("open-checkout");
    ASSERT_NE(window->presentedSheet(), nullptr);
    window->presentedSheet()->findChild<QAbstractButton*>(QStringLiteral("confirm-checkout"))->click();
    drainEvents();
    EXPECT_EQ(store->state().sales.size(), 1u);
}
