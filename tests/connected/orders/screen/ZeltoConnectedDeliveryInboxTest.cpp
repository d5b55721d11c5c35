/*
 * Drives the delivery inbox through its real widgets: orders are put into a fake service, the
 * model reads them, and the tests press buttons and compare the texts on screen. The entry button,
 * the inbox it opens and the model share one state, so a test refreshes the model or waits for it
 * to be idle before looking. The tests cover when the entry shows, what the detail offers for each
 * status, and how an answer passes from confirmation through saving to the next listing.
 */
#include <QLabel>
#include <QListView>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>

#include "connected/orders/DeliveryTestFixture.h"
#include "connected/orders/screen/ZeltoConnectedDeliveryAccess.h"
#include "connected/orders/screen/ZeltoConnectedDeliveryInbox.h"

using namespace ConnectedTest;
using namespace std::chrono_literals;

namespace {

using Model = ZeltoConnectedDeliveryModel;
using Inbox = ZeltoConnectedDeliveryInbox;
using Access = ZeltoConnectedDeliveryAccess;
using Action = ZeltoConnectedDeliveryAction;

// Puts the access widget in a plain host window over the base fixture's model. The lookup helpers
// treat a hidden widget as missing, so a null result means that the user cannot see it.
class DeliveryInboxTest : public DeliveryTest {
protected:
    void SetUp() override
    {
        DeliveryTest::SetUp();
        host = std::make_unique<QWidget>();
        host->resize(400, 100);
        access = new Access(*model, QStringLiteral("Sucursal Centro"), QStringLiteral("America/Mexico_City"), host.get());
        host->show();
    }
    void TearDown() override
    {
        // The widgets refer to the model, so they are destroyed before the base fixture takes down
        // what they use.
        host.reset();
        DeliveryTest::TearDown();
    }
    // Runs the event loop until the model has no work left, and gives false if that takes more
    // than 20 seconds.
    bool idle() { return QTest::qWaitFor([&] { return !model->busy(); }, 20000); }
    QPushButton* entry() const
    {
        auto* button = host->findChild<QPushButton*>("zelto-connected-delivery-open");
        return button && button->isVisible() ? button : nullptr;
    }
    // The inbox opened from the entry, its first read ended.
    Inbox* openInbox()
    {
        // The entry must be on screen already, since `entry()` is null for a hidden button and is
        // used here without a check.
        entry()->click();
        Inbox* inbox = access->inbox();
        EXPECT_NE(inbox, nullptr);
        EXPECT_TRUE(idle());
        return inbox;
    }
    template <typename T = QWidget>
    T* in(Inbox* inbox, const char* name) const
    {
        T* found = inbox->findChild<T*>(QString::fromLatin1(name));
        return found && found->isVisible() ? found : nullptr;
    }
    // The confirmation on screen: a closed one may wait for its deletion.
    QMessageBox* confirmation(Inbox* inbox) const
    {
        for (QMessageBox* box : inbox->findChildren<QMessageBox*>("zelto-connected-delivery-confirmation"))
            if (box->isVisible())
                return box;
        return nullptr;
    }
    QString page(Inbox* inbox) const { return inbox->findChild<QStackedWidget*>()->currentWidget()->objectName(); }
    // Takes the labels in the order the detail holds them, so the comparisons check sequence as
    // well as wording. With no detail on screen the list is empty.
    QStringList detailTexts(Inbox* inbox) const
    {
        QStringList texts;
        if (QWidget* detail = in(inbox, "zelto-connected-delivery-detail"))
            for (QLabel* label : detail->findChildren<QLabel*>())
                texts << label->text();
        return texts;
    }
    // A disabled button is listed with a suffix, so an exact comparison also proves that the
    // expected buttons can be pressed.
    QStringList actionButtons(Inbox* inbox) const
    {
        QStringList names;
        if (QWidget* detail = in(inbox, "zelto-connected-delivery-detail"))
            for (QPushButton* button : detail->findChildren<QPushButton*>())
                names << button->objectName() + (button->isEnabled() ? "" : " (disabled)");
        return names;
    }

    std::unique_ptr<QWidget> host;
    // Owned by `host` as its child, so it is not deleted separately and must not be used after
    // `host` is reset.
    Access* access = nullptr;
};

TEST_F(DeliveryInboxTest, TheEntryCountsWhatWaitsAndShowsOnlyOverTheRegister)
{
    delivery->put(FakeServiceDelivery::order("o-1", "pending"));
    delivery->put(FakeServiceDelivery::order("o-2", "pending"));
    delivery->put(FakeServiceDelivery::order("o-3", "accepting"));
    await(model->refresh());
    EXPECT_EQ(entry(), nullptr) << "not in another section";
    access->setActive(true);
    ASSERT_NE(entry(), nullptr);
    // Only the two pending orders count; o-3 is already being accepted and needs no answer from
    // the register.
    EXPECT_EQ(entry()->text(), QStringLiteral("Pedidos en línea (2)"));
    EXPECT_EQ(Access::title(0), QStringLiteral("Pedidos en línea"));

    Inbox* inbox = openInbox();
    ASSERT_NE(inbox, nullptr);
    EXPECT_EQ(page(inbox), QStringLiteral("zelto-connected-delivery-split"));
    // Leaving the register section closes it.
    QPointer<Inbox> watched(inbox);
    access->setActive(false);
    EXPECT_EQ(entry(), nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !watched; }, 20000));

    // A branch that stops taking delivery orders hides the entry and closes the inbox.
    access->setActive(true);
    watched = openInbox();
    delivery->setEnabled(false);
    await(model->refresh());
    EXPECT_EQ(entry(), nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !watched; }, 20000));
}

TEST_F(DeliveryInboxTest, TheDetailShowsTheOrderAndOnlyTheAnswersItsStatusOffers)
{
    delivery->put(FakeServiceDelivery::order("o-1", "pending"));
    JsonValue ready = FakeServiceDelivery::order("o-2", "ready");
    // The folio should appear under "Comanda" and the message as a line of its own; o-1 has
    // neither row in the expected texts.
    ready.set("folio", 1234);
    ready.set("message", "Tocar el timbre");
    delivery->put(ready);
    JsonValue bare = FakeServiceDelivery::order("o-3", "cancelled");
    // Without lines the "Artículos" heading has to go as well, not stand over an empty list.
    bare.set("lines", JsonValue::emptyArray());
    delivery->put(bare);
    delivery->put(FakeServiceDelivery::order("o-4", "accepted"));
    await(model->refresh());
    access->setActive(true);
    Inbox* inbox = openInbox();
    // The first order is chosen on opening.
    EXPECT_EQ(inbox->selected()->id, QStringLiteral("o-1"));
    EXPECT_EQ(detailTexts(inbox), QStringList({"UE-o-1", "Por confirmar", "Pago", "Cobro a cargo de Uber Eats", "Recibido",
                                               "14 mar 2026, 11:55", "Responder antes de", "14 mar 2026, 12:05",
                                               "Artículos", "2 × Hamburguesa doble", "Sin cebolla"}));
    EXPECT_EQ(actionButtons(inbox), QStringList({"zelto-connected-delivery-reject", "zelto-connected-delivery-accept"}));

    auto* list = in<QListView>(inbox, "zelto-connected-delivery-orders");
    // Choosing a row updates the detail within this call, so the texts are compared without
    // waiting.
    list->setCurrentIndex(list->model()->index(1, 0));
    EXPECT_EQ(detailTexts(inbox), QStringList({"UE-o-2", "Listo para entregar", "Pago", "Cobro a cargo de Uber Eats",
                                               "Recibido", "14 mar 2026, 11:55", "Comanda", "1234", "Tocar el timbre",
                                               "Artículos", "2 × Hamburguesa doble", "Sin cebolla"}));
    EXPECT_EQ(actionButtons(inbox), QStringList({"zelto-connected-delivery-handoff"}));
    list->setCurrentIndex(list->model()->index(2, 0));
    EXPECT_EQ(actionButtons(inbox), QStringList());
    EXPECT_FALSE(detailTexts(inbox).contains("Artículos"));
    list->setCurrentIndex(list->model()->index(3, 0));
    EXPECT_FALSE(detailTexts(inbox).contains("Responder antes de")) << "only while it waits for an answer";

    // The chosen order leaves the list: the first one is chosen.
    delivery->put(FakeServiceDelivery::order("o-4", "accepted"));
    in<QPushButton>(inbox, "zelto-connected-delivery-refresh")->click();
    ASSERT_TRUE(idle());
    EXPECT_EQ(inbox->selected()->id, QStringLiteral("o-4"));
}

TEST_F(DeliveryInboxTest, AnAnswerIsConfirmedFirstAndTheSheetStaysWhileItIsSaved)
{
    delivery->put(FakeServiceDelivery::order("o-1", "pending"));
    await(model->refresh());
    access->setActive(true);
    Inbox* inbox = openInbox();

    // Cancelling the confirmation sends nothing.
    in<QPushButton>(inbox, "zelto-connected-delivery-reject")->click();
    // The click has returned with the box still open, so the confirmation does not block and the
    // test can look at it directly.
    QMessageBox* asked = confirmation(inbox);
    ASSERT_NE(asked, nullptr);
    EXPECT_EQ(asked->text(), QStringLiteral("Confirmar acción"));
    EXPECT_EQ(asked->informativeText(), QStringLiteral("UE-o-1 · Quembino enviará el rechazo a Uber Eats."));
    ASSERT_TRUE(inbox->decision());
    asked->reject();
    // Rejecting the box must also clear the pending decision, or the next answer would start from
    // an old one.
    EXPECT_FALSE(inbox->decision());
    EXPECT_EQ(service.count("/api/mobile/pos/delivery/orders/o-1/action"), 0);

    // Confirmed, it runs; meanwhile the sheet stays and says it is saving.
    delivery->failNextAction(FakeServiceDelivery::Fault::hold);
    in<QPushButton>(inbox, "zelto-connected-delivery-accept")->click();
    ASSERT_NE(confirmation(inbox), nullptr);
    confirmation(inbox)->findChild<QPushButton*>("zelto-connected-delivery-confirm")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return service.heldCount() > 0; }, 20000));
    EXPECT_TRUE(model->state().acting);
    // Tries both ways out, the Escape key and a direct `reject()`; neither may close the sheet
    // while the answer is being saved.
    QTest::keyClick(inbox, Qt::Key_Escape);
    inbox->reject();
    EXPECT_TRUE(inbox->isVisible());
    EXPECT_FALSE(in<QPushButton>(inbox, "zelto-connected-delivery-close")->isEnabled());
    EXPECT_EQ(in<QProgressBar>(inbox, "zelto-connected-delivery-progress")->accessibleName(),
              QStringLiteral("Guardando acción"));
    // Moving the transport's clock ends the wait for the held reply, and the model can then finish
    // with a new listing.
    transportClock.advance(25s);
    ASSERT_TRUE(idle());
    // The listing after it showed the order moved on.
    EXPECT_EQ(in<QLabel>(inbox, "zelto-connected-delivery-notice")->text(),
              QStringLiteral("UE-o-1 · Confirmando con Uber Eats"));
    // The action took effect once although its reply was held, and the rejection cancelled earlier
    // left no trace.
    EXPECT_EQ(delivery->applied(), QStringList({"accept o-1"}));

    // A failed read replaces the list until a retry succeeds.
    delivery->failNextListing(FakeService::Reply::empty(500));
    in<QPushButton>(inbox, "zelto-connected-delivery-refresh")->click();
    ASSERT_TRUE(idle());
    EXPECT_EQ(page(inbox), QStringLiteral("zelto-connected-delivery-failure"));
    in<QPushButton>(inbox, "zelto-connected-delivery-retry")->click();
    ASSERT_TRUE(idle());
    EXPECT_EQ(page(inbox), QStringLiteral("zelto-connected-delivery-split"));
}

}  // namespace
