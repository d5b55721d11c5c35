/*
 * Drives the sign-in card through its own widgets, found by object name, against an account whose
 * service and clock the test controls. A test starts a sign-in with showCode, which returns once
 * the account holds a challenge and a wait is pending on authClock. From there the next poll
 * happens when the test moves that clock to its next deadline. The addresses handed to the browser
 * collect in opened, and browserWorks decides whether opening one succeeds. The clipboard belongs
 * to the whole application, so it is cleared before each test and again between copies.
 */
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

#include "connected/session/AccountTestFixture.h"
#include "connected/workspace/ZeltoConnectedSignInCard.h"

using namespace ConnectedTest;

namespace {

const QString kSignInCardPoll = QStringLiteral("/api/zelto/auth/poll");
const QString kBrowserFailed = QStringLiteral(
    "No se pudo abrir el navegador. Puedes abrir de nuevo la misma solicitud.\n"
    "Abre el enlace de arriba en tu teléfono u otro equipo y compara el código.");

// The real card over the real account, offscreen at the size of a small
// register screen.
class SignInCardTest : public AccountTest {
protected:
    void SetUp() override
    {
        // The base goes first because the card below is built over its account.
        AccountTest::SetUp();
        QGuiApplication::clipboard()->clear();
        card = std::make_unique<ZeltoConnectedSignInCard>(*account, [] {}, new QWidget);
        card->resize(1024, 768);
        // isVisible() is false for a widget inside a window that was never shown, so without this
        // line shown() would answer false for each control.
        card->show();
    }
    void TearDown() override
    {
        // The card was built over the account, so it goes before the base takes the account down.
        card.reset();
        AccountTest::TearDown();
    }

    // A name that is missing, or belongs to a widget of another type, fails the test by name and
    // gives null. The test runs on after that, so callers that use the pointer at once rely on the
    // widget being there.
    template <typename T = QWidget>
    T* named(const char* name) const
    {
        T* widget = card->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    // A hidden control must still exist: one that is absent is a failure in named(), not a plain
    // false.
    bool shown(const char* name) const { return named(name)->isVisible(); }
    // Signs in until the code is shown and the client waits for approval.
    void showCode()
    {
        named<QPushButton>("zelto-connected-sign-in")->click();
        // The challenge is what puts the code on the card; the pending sleep is what gives
        // nextDeadline() a value for the tests to dereference. A failed ASSERT leaves only this
        // helper, not the calling test.
        ASSERT_TRUE(QTest::qWaitFor([&] { return account->state().challenge && authClock.pendingSleeps() > 0; }, 20000));
        QTest::qWait(0);
    }
    // Where a control sits in the window.
    QRect place(const char* name) const
    {
        // Mapped to the card, since geometry() is relative to each widget's own parent and would
        // not compare across containers.
        QWidget* widget = named(name);
        return QRect(widget->mapTo(card.get(), QPoint(0, 0)), widget->size());
    }
    // Every text the card shows or names for assistive technology.
    QStringList texts() const
    {
        QStringList result;
        // The search is recursive and takes hidden widgets too, so a text counts even while its
        // widget is not on view.
        for (QWidget* widget : card->findChildren<QWidget*>()) {
            result << widget->accessibleName() << widget->accessibleDescription();
            if (auto* label = qobject_cast<QLabel*>(widget))
                result << label->text();
            if (auto* box = qobject_cast<QPlainTextEdit*>(widget))
                result << box->toPlainText();
        }
        return result;
    }

    std::unique_ptr<ZeltoConnectedSignInCard> card;
};

TEST_F(SignInCardTest, TheAddressAndCodeOfAWaitingSignInCanBeCopiedForAPhone)
{
    EXPECT_FALSE(shown("zelto-connected-address")) << "nothing to open before a sign-in starts";
    showCode();
    ASSERT_EQ(opened.size(), 1);
    const QString address = service.origin().toString() + "/zelto/access?requestId=" + fake.signIns[0].requestId;
    EXPECT_EQ(opened[0].toString(), address);

    auto* code = named<QLabel>("zelto-connected-code");
    EXPECT_EQ(code->text(), fake.userCode);
    auto* field = named<QPlainTextEdit>("zelto-connected-address");
    EXPECT_TRUE(field->isVisible());
    EXPECT_EQ(field->toPlainText(), address) << "the page the browser was sent to";
    EXPECT_TRUE(field->isReadOnly());

    named<QPushButton>("zelto-connected-copy-link")->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), address);

    struct Case {
        const char* name;
        QWidget* source;
        QString copied;
    };
    // Copy takes the selected text only, so both sources are selected before the shortcut is sent.
    code->setSelection(0, int(fake.userCode.size()));
    field->selectAll();
    const Case cases[] = {{"the code, selected", code, fake.userCode}, {"the address, selected", field, address}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The link button has just left the address on the clipboard; uncleared, the address case
        // would pass even if the shortcut did nothing.
        QGuiApplication::clipboard()->clear();
        QTest::keySequence(c.source, QKeySequence::Copy);
        EXPECT_EQ(QGuiApplication::clipboard()->text(), c.copied);
    }

    // The address names the request; the verifier that redeems it never shows.
    const int polls = service.count(kSignInCardPoll);
    // Reaching the deadline ends the client's wait and lets it poll once more. The count was taken
    // before, so polls + 1 is a new request.
    authClock.advance(*authClock.nextDeadline());
    ASSERT_TRUE(service.waitForRequests(kSignInCardPoll, polls + 1));
    const QString verifier =
        QString::fromStdString(service.requests(kSignInCardPoll).last().json().find("codeVerifier")->string());
    // Checked before the search below, so that a verifier read wrongly cannot make the search
    // prove nothing.
    ASSERT_EQ(verifier.size(), 43);
    const QStringList seen = texts() << QGuiApplication::clipboard()->text();
    for (const QString& text : seen)
        EXPECT_FALSE(text.contains(verifier)) << text.toStdString();

    named<QPushButton>("zelto-connected-cancel")->click();
    EXPECT_FALSE(shown("zelto-connected-address"));
    EXPECT_EQ(named<QPlainTextEdit>("zelto-connected-address")->toPlainText(), "") << "a cancelled request's address is gone";
    // The card forgets the request at once, but the account stays busy until its pending wait
    // ends; moving the clock lets it finish before the teardown.
    authClock.advance(*authClock.nextDeadline());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !account->isBusy(); }, 20000));
}

TEST_F(SignInCardTest, ABrowserThatWillNotOpenPointsToTheAddressUntilItOpens)
{
    showCode();
    EXPECT_FALSE(shown("zelto-connected-error"));
    // These positions are taken while no error shows, to prove that the message appearing and
    // going never moves a button under the cashier's finger.
    const char* const clickable[] = {"zelto-connected-copy-link", "zelto-connected-reopen", "zelto-connected-cancel"};
    std::vector<QRect> before;
    for (const char* name : clickable)
        before.push_back(place(name));

    struct Case {
        const char* name;
        bool browserWorks;
        std::optional<QString> failure;
    };
    const Case cases[] = {
        {"the browser does not open", false, kBrowserFailed},
        {"still not", false, kBrowserFailed},
        {"it opens", true, std::nullopt},
    };
    // Starts from the opening that showCode caused. Each press adds one attempt whether or not the
    // browser opens, so the count goes from 1 to 2, 3 and 4.
    int tries = int(opened.size());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        browserWorks = c.browserWorks;
        named<QPushButton>("zelto-connected-reopen")->click();
        QTest::qWait(0);
        EXPECT_EQ(opened.size(), ++tries);
        EXPECT_EQ(shown("zelto-connected-error"), c.failure.has_value());
        // Once the browser opens, the label is emptied as well as hidden.
        EXPECT_EQ(named<QLabel>("zelto-connected-error")->text(), c.failure.value_or(QString()));
        EXPECT_TRUE(shown("zelto-connected-code"));
        EXPECT_TRUE(shown("zelto-connected-address"));
        for (size_t i = 0; i < std::size(clickable); ++i)
            EXPECT_EQ(place(clickable[i]), before[i]) << clickable[i] << " moved";
    }
}

TEST_F(SignInCardTest, TheFirstOpeningFailingIsExplainedAndApprovalStillSignsIn)
{
    // Set before showCode, because the browser is first opened during the sign-in that it starts.
    browserWorks = false;
    showCode();
    EXPECT_EQ(named<QLabel>("zelto-connected-error")->text(), kBrowserFailed);
    EXPECT_EQ(named<QPlainTextEdit>("zelto-connected-address")->toPlainText(),
              service.origin().toString() + "/zelto/access?requestId=" + fake.signIns[0].requestId);

    // Approved on the phone.
    fake.approval = QStringLiteral("approved");
    const int polls = service.count(kSignInCardPoll);
    authClock.advance(*authClock.nextDeadline());
    ASSERT_TRUE(service.waitForRequests(kSignInCardPoll, polls + 1));
    ASSERT_TRUE(QTest::qWaitFor([&] { return account->state().context && !account->isBusy(); }, 20000));
    // The browser's failure belongs to the card's message and is not left on the account.
    EXPECT_FALSE(account->state().failure);
}

}  // namespace
