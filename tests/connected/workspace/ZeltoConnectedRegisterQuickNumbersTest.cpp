/*
 * Looks up quick numbers, which stand for articles in a branch, on an open register workspace:
 * first by calling lookupQuickNumber, then through the bar that Ctrl+K opens. A lookup carries the
 * number and the id of the order it was asked for; the stored assignments give the article, the
 * product route gives its data, and the returned item adds into that order. The tests break or
 * change one of these steps, then check the message, the product reads and the order's lines.
 * Product replies can be held so that something happens while a read is under way. Tests that go
 * through several cases clear `registers` after each one.
 */
#include <QLineEdit>
#include <QPushButton>

#include "connected/session/ConnectedTestSupport.h"
#include "connected/session/ZeltoConnectedError.h"
#include "connected/workspace/RegisterDutiesFixture.h"
#include "connected/workspace/ZeltoConnectedRegisterWorkspace.h"
#include "domain/ZeltoError.h"
#include "domain/ZeltoMoney.h"
#include "entry/ZeltoQuickNumberBar.h"
#include "entry/store/ZeltoQuickNumbers.h"
#include "platform/ZeltoSettings.h"
#include "support/LayoutCheck.h"
#include "support/QuickNumberBarKeys.h"

using namespace ConnectedTest;

namespace {

using namespace QuickNumberBarKeys;

using Sheet = ZeltoConnectedCounterSheet;

// The article's id is appended to it, both to count the reads of an article and to find a held
// one.
const QString kProducts = QStringLiteral("/api/mobile/pos/products/");

TEST_F(RegisterDutiesTest, AQuickNumberIsRefusedWhenItsRegisterOrderOrArticleNoLongerHolds)
{
    // Number 7 leads to an article the catalog has, 8 to one it lacks; 99, used below, is assigned
    // to nothing.
    assign(7, QStringLiteral("p-1"));
    assign(8, QStringLiteral("p-gone"));
    const QString scopeChanged = QStringLiteral("Cambió el espacio de trabajo. Actualiza la consulta.");
    // `before` may be empty and runs on the open workspace once its order is noted; `otherOrder`
    // asks with a random id instead of the order on the counter; `readsCatalog` says whether the
    // refusal comes after a product read or before any.
    struct Case {
        const char* name;
        int64_t number;
        std::function<void(ZeltoConnectedRegisterWorkspace&)> before;
        bool otherOrder;
        QString message;
        bool readsCatalog;
    };
    // The first four are refused without asking the service for the article; the last two can be
    // known only from its answer.
    const Case cases[] = {
        {"another register chosen", 7,
         [&](auto&) { await(account->selectRegister(QStringLiteral("reg-2"))); }, false, scopeChanged, false},
        {"another operator", 7,
         [&](auto&) {
             // Only the account changes operator here; the open workspace was made for user-1, and
             // the lookup must notice the difference.
             ZeltoConnectedContext context = *account->state().context;
             context.user.id = QStringLiteral("user-9");
             account->setContext(context);
         },
         false, scopeChanged, false},
        {"the order changed", 7, nullptr, true, QStringLiteral("Cambió la orden. Abre de nuevo Agregar por número."),
         false},
        {"a number nobody holds", 99, nullptr, false,
         QStringLiteral("El número 99 no está asignado en este inventario."), false},
        {"an article gone from the catalog", 8, nullptr, false,
         QStringLiteral("El artículo asignado a ese número ya no está en el catálogo."), true},
        {"the service failing", 7, [&](auto&) { catalog.productFailure = 500; }, false,
         ZeltoConnectedError::status(500).description(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // This and the two steps below undo what an earlier case left behind, so that every case
        // starts from a working service, reg-1 and user-1 whatever the order of the table.
        catalog.productFailure.reset();
        if (account->scope() && account->scope()->registerID != QStringLiteral("reg-1"))
            await(account->selectRegister(QStringLiteral("reg-1")));
        // The operator was replaced directly in the account, so it takes signing out and in again
        // to have user-1 back.
        if (!account->scope() || account->state().context->user.id != QStringLiteral("user-1")) {
            await(account->signOut());
            ready();
        }
        ZeltoConnectedRegisterWorkspace& open = this->open();
        // Noted before the case changes anything, as a lookup names the order it was begun for.
        const QUuid order = open.sale().draftID();
        if (c.before)
            c.before(open);
        // Cleared after the arrangement, whose own requests must not count as the lookup's.
        service.clearLog();
        EXPECT_EQ(lookupFailure(open, c.number, c.otherOrder ? QUuid::createUuid() : order), c.message);
        // The two paths are added because a case concerns one article at most: for 99 the sum is 0
        // and for 8 the read of p-gone makes it positive.
        EXPECT_EQ(service.count(kProducts + QStringLiteral("p-1")) + service.count(kProducts + QStringLiteral("p-gone")) > 0,
                  c.readsCatalog);
        EXPECT_TRUE(open.sale().catalogLines().empty());
        registers.clear();
    }
}

TEST_F(RegisterDutiesTest, AnOrderPausedWhileTheArticleIsReadRefusesTheLookup)
{
    assign(7, QStringLiteral("p-1"));
    ZeltoConnectedRegisterWorkspace& open = this->open();
    // An order with a line, so that it can be paused.
    open.sale().add(product(QStringLiteral("p-2")));
    // Set before the lookup starts, so that its read stops at the service and leaves time to pause
    // the order.
    catalog.holdProductReads = true;
    QString refused;
    bool done = false;
    // Captures nothing: the closure is a temporary that is gone once the call returns, while the
    // coroutine may still be suspended. The parameters live on in its frame, and the references
    // point at locals of the test, which waits for `done`.
    auto looking = [](ZeltoConnectedRegisterWorkspace& open, QUuid order, QString& refused,
                      bool& done) -> QCoro::Task<> {
        try {
            auto lookup = open.lookupQuickNumber(7, order);
            co_await lookup;
        } catch (const ZeltoError& error) {
            refused = error.description();
        }
        // Reached with or without a refusal, so the wait below ends either way and a lookup that
        // went through shows as an empty `refused`.
        done = true;
    }(open, open.sale().draftID(), refused, done);
    const QString path = kProducts + QStringLiteral("p-1");
    // The pause must come after the read has left; earlier, the check at the start of the lookup
    // could refuse it and the one after the answer would go untested.
    ASSERT_TRUE(QTest::qWaitFor([&] { return service.heldIndex(path) >= 0; }, 20000));
    open.sale().pause();
    // A good answer for the article, so the refusal can come only from the order having changed.
    service.answerHeld(service.heldIndex(path),
                       FakeService::Reply::json(200, JsonValue(JsonValue::Object{{"data", catalog.products.at(0)}})));
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 20000));
    EXPECT_EQ(refused, QStringLiteral("Cambió la orden. Abre de nuevo Agregar por número."));
    EXPECT_TRUE(open.sale().catalogLines().empty()) << "nothing went into the order now on the counter";
}

TEST_F(RegisterDutiesTest, AnUnreadableStoreOfNumbersRefusesEveryLookup)
{
    ZeltoConnectedRegisterWorkspace& open = this->open();
    ZeltoMemorySettingsStore broken;
    // Not valid JSON, so the store holds a value under the key but no assignments can be read from
    // it.
    broken.setValue(QStringLiteral("zelto.quick-numbers.v1"), QByteArray("{not json"));
    ZeltoQuickNumbers unreadable(broken, QStringLiteral("zelto.quick-numbers.v1"));
    open.setQuickNumbers(&unreadable);
    // The refusal names the unreadable store instead of saying that 7 is unassigned, and it comes
    // before any product read.
    EXPECT_EQ(lookupFailure(open, 7, open.sale().draftID()), QString::fromUtf8(ZeltoQuickNumbers::kUnreadable));
    EXPECT_EQ(service.count(kProducts + QStringLiteral("p-1")), 0);
}

TEST_F(RegisterDutiesTest, AQuickNumberShowsThePriceTheOrderChargesAndAddsIntoItsLine)
{
    assign(7, QStringLiteral("p-1"));
    ZeltoConnectedRegisterWorkspace& open = this->open();
    const QUuid order = open.sale().draftID();
    ZeltoQuickNumberItem item;
    // failure() gives an empty string when nothing is thrown, so this also shows that the lookup
    // went through.
    ASSERT_EQ(failure([&] { item = await(open.lookupQuickNumber(7, order)); }), QString());
    EXPECT_EQ(item.name, QStringLiteral("Café"));
    EXPECT_EQ(item.price, QStringLiteral("$12.50"));
    item.add(1);
    ASSERT_EQ(open.sale().catalogLines().size(), 1u);

    // Gives the line a unit price of 900 cents, where the catalog has 1250; the second lookup must
    // answer $9.00 and not $12.50.
    open.sale().editLine(QStringLiteral("p-1"), 1, 900, std::nullopt, std::nullopt);
    item = await(open.lookupQuickNumber(7, order));
    EXPECT_EQ(item.price, QStringLiteral("$9.00")) << "the edited price of the line, not the catalog's";
    item.add(2);
    ASSERT_EQ(open.sale().catalogLines().size(), 1u);
    // 1 + 2: the second item joined the line already there, edited price and all.
    EXPECT_EQ(open.sale().catalogLines().at(0).quantity, 3);

    // Once the order is paused the bar's item adds nowhere.
    open.sale().pause();
    // The item stays bound to the order it was looked up for, so it refuses even though it was
    // obtained before the pause.
    EXPECT_EQ(failure([&] { item.add(1); }), QStringLiteral("Cambió la orden. Abre de nuevo Agregar por número."));
}

TEST_F(RegisterDutiesTest, AQuickNumbersPriceIsWrittenInTheCompanysCurrencyAndLocale)
{
    // A copy is changed and put back whole, before the workspace is opened.
    JsonValue tenant = *fake.context.find("tenant");
    tenant.set("currencyCode", JsonValue("MXN"));
    tenant.set("locale", JsonValue("en_US"));
    fake.context.set("tenant", tenant);
    assign(7, QStringLiteral("p-1"));
    ZeltoConnectedRegisterWorkspace& open = this->open();
    ZeltoQuickNumberItem item;
    ASSERT_EQ(failure([&] { item = await(open.lookupQuickNumber(7, open.sale().draftID())); }), QString());
    EXPECT_EQ(item.price, ZeltoMoney::formatted(1250, QStringLiteral("MXN"), QStringLiteral("en_US")));
    // Keeps the check above honest: were the default format the same text, a workspace that
    // ignored the company's settings would pass too.
    EXPECT_NE(item.price, ZeltoMoney::formatted(1250));
}

TEST_F(RegisterDutiesTest, RegistersOfOneBranchShareTheirNumbersAndAnotherBranchKeepsItsOwn)
{
    assign(7, QStringLiteral("p-2"));
    // Only branch-2 has number 9, so the first register, in the other branch, must find it
    // unassigned.
    assign(9, QStringLiteral("p-1"), QStringLiteral("branch-2"));
    ZeltoConnectedRegisterWorkspace& first = open();
    EXPECT_EQ(await(first.lookupQuickNumber(7, first.sale().draftID())).name, QStringLiteral("Té"));
    EXPECT_EQ(lookupFailure(first, 9, first.sale().draftID()),
              QStringLiteral("El número 9 no está asignado en este inventario."));
    // `first` refers to a workspace kept there and must not be used after this; reg-2 gets a
    // workspace of its own.
    registers.clear();

    await(account->selectRegister(QStringLiteral("reg-2")));
    ZeltoConnectedRegisterWorkspace& second = open();
    EXPECT_EQ(second.scope().registerID, QStringLiteral("reg-2"));
    EXPECT_EQ(await(second.lookupQuickNumber(7, second.sale().draftID())).name, QStringLiteral("Té"));
}

// The bar as a person works it: Ctrl+K over the catalog, then typing.
class QuickNumberBarTest : public RegisterDutiesTest {
protected:
    // Checks with EXPECT because ASSERT cannot be used in a function that returns a value; callers
    // assert that the bar is not null.
    ZeltoQuickNumberBar* openBar(ZeltoConnectedRegisterWorkspace& open)
    {
        open.resize(1024, 700);
        open.activateWindow();
        // Key shortcuts and focus need an active window in Qt; without the wait the key could be
        // lost.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&open));
        QTest::keyClick(open.findChild<QLineEdit*>(QStringLiteral("zelto-connected-search")), Qt::Key_K,
                        Qt::ControlModifier);
        auto* bar = open.findChild<ZeltoQuickNumberBar*>();
        EXPECT_NE(bar, nullptr);
        return bar;
    }
};

TEST_F(QuickNumberBarTest, ANumberAndAQuantityAddAndTheBarIsReadyForTheNext)
{
    assign(7, QStringLiteral("p-1"));
    ZeltoConnectedRegisterWorkspace& open = this->open();
    ZeltoQuickNumberBar* bar = openBar(open);
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(LayoutCheck::faults(*bar), QStringList());
    type(bar, "zelto-quick-number-lookup", QStringLiteral("7"));
    ASSERT_TRUE(bar->capture().state().item) << message(bar).toStdString();
    EXPECT_EQ(bar->focusWidget(), field(bar, "zelto-quick-number-quantity"));
    // Checked a second time because the bar now shows the article and the quantity.
    EXPECT_EQ(LayoutCheck::faults(*bar), QStringList());
    type(bar, "zelto-quick-number-quantity", QStringLiteral("3"));
    ASSERT_EQ(open.sale().catalogLines().size(), 1u) << message(bar).toStdString();
    EXPECT_EQ(open.sale().catalogLines().front().quantity, 3);
    // After an add the number is emptied and has the focus again, so the next one can be typed
    // without the mouse.
    EXPECT_EQ(field(bar, "zelto-quick-number-lookup")->text(), QString());
    EXPECT_EQ(bar->focusWidget(), field(bar, "zelto-quick-number-lookup"));
    EXPECT_TRUE(bar->isVisible());
}

TEST_F(QuickNumberBarTest, TwoQuickReturnsReadOnceAndABarClosedMeanwhileAddsNothing)
{
    assign(7, QStringLiteral("p-1"));
    ZeltoConnectedRegisterWorkspace& open = this->open();
    ZeltoQuickNumberBar* bar = openBar(open);
    ASSERT_NE(bar, nullptr);
    catalog.holdProductReads = true;
    service.clearLog();
    QLineEdit* number = field(bar, "zelto-quick-number-lookup");
    QTest::keyClicks(number, QStringLiteral("7"));
    QTest::keyClick(number, Qt::Key_Return);
    // The second Return comes before the first one's read can be answered, the third below while
    // it is held; one request in all must go out.
    QTest::keyClick(number, Qt::Key_Return);
    const QString path = kProducts + QStringLiteral("p-1");
    ASSERT_TRUE(QTest::qWaitFor([&] { return service.heldIndex(path) >= 0; }, 20000));
    QTest::keyClick(number, Qt::Key_Return);
    EXPECT_EQ(service.count(path), 1);

    // Closed while the read is held, so the answer that follows finds no bar to show it and must
    // not add to the order.
    bar->findChild<QPushButton*>(QStringLiteral("zelto-quick-number-close"))->click();
    EXPECT_FALSE(open.state().counterSheet);
    service.answerHeld(service.heldIndex(path),
                       FakeService::Reply::json(200, JsonValue(JsonValue::Object{{"data", catalog.products.at(0)}})));
    ASSERT_TRUE(QTest::qWaitFor([&] { return service.heldIndex(path) < 0; }, 20000));
    // A turn of the event loop for the answer to reach whatever still waits for it, and for the
    // closed bar to be deleted, before both are checked.
    QTest::qWait(0);
    EXPECT_TRUE(open.sale().catalogLines().empty());
    EXPECT_EQ(open.findChild<ZeltoQuickNumberBar*>(), nullptr);
}

TEST_F(QuickNumberBarTest, ARefusalShowsItsMessageAndKeepsWhatWasTyped)
{
    // Made outside the loop, because a workspace is handed the address of `unreadable` and must
    // not outlive it.
    ZeltoMemorySettingsStore broken;
    broken.setValue(QStringLiteral("zelto.quick-numbers.v1"), QByteArray("{not json"));
    ZeltoQuickNumbers unreadable(broken, QStringLiteral("zelto.quick-numbers.v1"));
    const QString numberMessage = QStringLiteral("Escribe un número rápido del 1 al 9999.");
    using Arrange = std::function<void(ZeltoConnectedRegisterWorkspace&)>;
    // `beforeOpening` prepares the workspace before the bar exists, `whileOpen` changes it under
    // the open bar; either may be empty.
    struct Case {
        const char* name;
        const char* number;
        // Typed once the article shows; none: refused at the number.
        const char* quantity;
        // Empty: the order's own refusal of one more unit of p-1.
        QString message;
        Arrange beforeOpening;
        Arrange whileOpen;
    };
    const Case cases[] = {
        {"zero", "0", nullptr, numberMessage, {}, {}},
        {"a sign", "+5", nullptr, numberMessage, {}, {}},
        {"five digits", "10000", nullptr, numberMessage, {}, {}},
        {"unassigned", "99", nullptr, QStringLiteral("El número 99 no está asignado en este inventario."), {}, {}},
        {"gone from the service (404)", "8", nullptr,
         QStringLiteral("El artículo asignado a ese número ya no está en el catálogo."), {}, {}},
        {"order changed", "7", nullptr, QStringLiteral("Cambió la orden. Abre de nuevo Agregar por número."), {},
         [this](ZeltoConnectedRegisterWorkspace& open) {
             // The line is there so that the order can be paused. The bar was opened for the
             // earlier order, and its lookup of 7 must notice that.
             open.sale().add(product(QStringLiteral("p-2")), 1);
             open.sale().pause();
         }},
        {"unreadable store", "7", nullptr, QString::fromUtf8(ZeltoQuickNumbers::kUnreadable),
         [&unreadable](ZeltoConnectedRegisterWorkspace& open) { open.setQuickNumbers(&unreadable); }, {}},
        {"quantity zero", "7", "0", QStringLiteral("Escribe una cantidad del 1 al 9999."), {}, {}},
        {"add refused", "7", "1", QString(),
         [this](ZeltoConnectedRegisterWorkspace& open) { open.sale().add(product(QStringLiteral("p-1")), 9'999); },
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        quickNumbers.save(QStringLiteral("7"), QStringLiteral("p-1"), QStringLiteral("p-1"),
                          ZeltoQuickNumberScope::connected(QStringLiteral("tdoc-1"), QStringLiteral("branch-1")));
        quickNumbers.save(QStringLiteral("8"), QStringLiteral("p-gone"), QStringLiteral("p-gone"),
                          ZeltoQuickNumberScope::connected(QStringLiteral("tdoc-1"), QStringLiteral("branch-1")));
        ZeltoConnectedRegisterWorkspace& open = this->open();
        if (c.beforeOpening)
            c.beforeOpening(open);
        QString expected = c.message;
        // The line already holds 9999 units, so one more is refused; the words of that refusal are
        // taken from the order itself and then expected from the bar.
        if (expected.isEmpty()) {
            try {
                open.sale().add(product(QStringLiteral("p-1")), 1);
            } catch (const std::exception& error) {
                expected = ZeltoDescribedError::shown(error);
            }
            // Had the order accepted the unit, there would be no message to compare with, and the
            // case stops here.
            ASSERT_FALSE(expected.isEmpty());
        }
        ZeltoQuickNumberBar* bar = openBar(open);
        ASSERT_NE(bar, nullptr);
        if (c.whileOpen)
            c.whileOpen(open);
        // Taken after `whileOpen`, which may swap the order, so the comparison covers only what
        // the typing did.
        const std::vector<ZeltoConnectedSaleLine> lines = open.sale().catalogLines();
        expectRefused(bar, c.number, c.quantity, expected);
        EXPECT_EQ(open.sale().catalogLines(), lines);
        registers.clear();
    }
}

TEST_F(RegisterDutiesTest, CtrlKOpensTheNumberBarOnlyOverTheRegisterWithNoSheetShown)
{
    ZeltoConnectedRegisterWorkspace& open = this->open();
    open.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&open));
    auto* search = open.findChild<QLineEdit*>(QStringLiteral("zelto-connected-search"));
    ASSERT_NE(search, nullptr);
    search->setFocus();
    const auto press = [&] { QTest::keyClick(search, Qt::Key_K, Qt::ControlModifier); };

    open.setSection(ZeltoSection::cash);
    press();
    EXPECT_FALSE(open.state().counterSheet) << "not outside the register";
    open.setSection(ZeltoSection::register_);

    open.setCounterSheet(Sheet::of(Sheet::Case::serve));
    // Called directly and not by key, since with another sheet open the rule to test is the
    // method's own.
    open.openQuickNumber();
    EXPECT_EQ(open.state().counterSheet, Sheet::of(Sheet::Case::serve)) << "not over another sheet";
    open.setCounterSheet(std::nullopt);
    // The closed sheet hands the keyboard back to the register's window.
    open.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&open));

    // From anywhere in the window, the order column included.
    QWidget* elsewhere = open.salePanel().findChild<QPushButton*>();
    ASSERT_NE(elsewhere, nullptr);
    elsewhere->setFocus();
    QTest::keyClick(elsewhere, Qt::Key_K, Qt::ControlModifier);
    // The sheet carries the draft's id, which is how a later lookup can tell that the order has
    // changed.
    EXPECT_EQ(open.state().counterSheet, Sheet::quickNumber(open.sale().draftID()));
    open.setCounterSheet(std::nullopt);
    open.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&open));

    // So is Ctrl+F, which takes the keyboard to the catalog's search.
    elsewhere->setFocus();
    QTest::keyClick(elsewhere, Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return search->hasFocus(); }));
}

}  // namespace
