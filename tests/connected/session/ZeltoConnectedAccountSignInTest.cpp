#include "AccountTestFixture.h"
#include "connected/session/ZeltoConnectedError.h"

using namespace ConnectedTest;
using namespace std::chrono_literals;

namespace {

const QString kStart = "/api/zelto/auth/start";
const QString kPoll = "/api/zelto/auth/poll";
const QString kCancel = "/api/zelto/auth/cancel";
const QString kLogout = "/api/mobile/auth/logout";

class AccountSignInTest : public AccountTest {
protected:
    // Until the sign-in shows its code and waits for the browser.
    bool waitingForApproval()
    {
        return QTest::qWaitFor([&] { return account->state().challenge && authClock.pendingSleeps() > 0; }, 20000);
    }
    // Lets the client's next poll go out and be answered.
    void poll()
    {
        const int polls = service.count(kPoll);
        authClock.advance(*authClock.nextDeadline());
        EXPECT_TRUE(service.waitForRequests(kPoll, polls + 1));
    }
};

TEST_F(AccountSignInTest, BrowserSignInStoresTheSessionAndLoadsTheContext)
{
    fake.approval = "approved";
    int activations = 0;
    account->setActivateApplication([&] { ++activations; });
    Started<void> signIn(account->signIn());
    ASSERT_TRUE(waitingForApproval());
    EXPECT_TRUE(account->state().tryingBrowser);
    EXPECT_EQ(account->state().challenge->userCode, fake.userCode);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].toString(), service.origin().toString() + "/zelto/access?requestId=" + fake.signIns[0].requestId);
    EXPECT_EQ(fake.signIns[0].deviceId, "device-1");

    poll();
    signIn.result();
    EXPECT_EQ(failure(), "");
    EXPECT_FALSE(account->state().tryingBrowser);
    EXPECT_FALSE(account->state().challenge);
    EXPECT_FALSE(account->isBusy());
    ASSERT_TRUE(account->state().context);
    EXPECT_EQ(account->state().registers.size(), 2u);
    EXPECT_FALSE(account->state().registerID) << "the operator chooses the register";
    EXPECT_EQ(stored(), ZeltoConnectedSavedSession::make(fake.refreshToken, "device-1"));
    EXPECT_TRUE(fake.signIns[0].acknowledged);
    EXPECT_EQ(activations, 1);
    EXPECT_EQ(service.requests("/api/mobile/session/context").at(0).header("X-Tenant-Id"), std::nullopt);
}

TEST_F(AccountSignInTest, StoredSessionMustBeRecoveredOrClosedFirst)
{
    const auto saved = saveSession();
    await(account->signIn());
    EXPECT_EQ(failure(), "Recupera o cierra la sesión guardada antes de conectar otra cuenta.");
    EXPECT_TRUE(account->hasSavedSession());
    EXPECT_EQ(stored(), saved);
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_EQ(service.count(kStart), 0);
}

TEST_F(AccountSignInTest, UnreadableStoredSessionIsClearedAndSignInGoesOn)
{
    keyring->setStored(QByteArray("{\"version\":2}"));
    fake.approval = "approved";
    Started<void> signIn(account->signIn());
    ASSERT_TRUE(waitingForApproval());
    poll();
    signIn.result();
    EXPECT_EQ(failure(), "");
    EXPECT_EQ(stored()->refreshToken, fake.refreshToken);
}

TEST_F(AccountSignInTest, ApprovalForAnotherUserEndsSignedOut)
{
    fake.approval = "approved";
    fake.userId = "user-9";  // the context still names user-1
    Started<void> signIn(account->signIn());
    ASSERT_TRUE(waitingForApproval());
    poll();
    signIn.result();
    EXPECT_EQ(failure(), "La cuenta devuelta por Quembino cambió. Verifica la sesión antes de operar.");
    EXPECT_FALSE(account->hasSavedSession());
    EXPECT_FALSE(stored());
    EXPECT_FALSE(account->state().context);
    EXPECT_FALSE(account->state().tryingBrowser);
}

TEST_F(AccountSignInTest, CancellingTheSignIn)
{
    await(account->cancelSignIn());
    EXPECT_EQ(service.requests().size(), 0) << "nothing under way: nothing happens";

    Started<void> signIn(account->signIn());
    ASSERT_TRUE(waitingForApproval());
    await(account->cancelSignIn());
    EXPECT_FALSE(account->state().challenge) << "the code disappears at once";
    EXPECT_TRUE(account->state().tryingBrowser) << "until the running sign-in notices";
    EXPECT_TRUE(fake.signIns[0].cancelled);
    authClock.advance(*authClock.nextDeadline());
    signIn.result();
    EXPECT_EQ(failure(), "El acceso se canceló o cambió de sesión.");
    EXPECT_FALSE(account->state().tryingBrowser);
    EXPECT_FALSE(stored());
}

TEST_F(AccountSignInTest, BrowserThatCannotOpenCanBeOpenedAgain)
{
    browserWorks = false;
    Started<void> signIn(account->signIn());
    ASSERT_TRUE(waitingForApproval());
    EXPECT_EQ(failure(), "No se pudo abrir el navegador. Puedes abrir de nuevo la misma solicitud.");
    EXPECT_TRUE(account->state().challenge) << "the code is still shown";
    browserWorks = true;
    account->reopenBrowser();
    EXPECT_EQ(opened.size(), 2);
    fake.approval = "approved";
    poll();
    signIn.result();
    EXPECT_EQ(failure(), "");
    EXPECT_TRUE(account->state().context);
}

// ---- Sign-out ----------------------------------------------------------------

TEST_F(AccountSignInTest, SignOutClearsEverythingFirstThenRevokes)
{
    ready();
    const QString token = fake.accessToken;
    const QString refresh = stored()->refreshToken;
    await(account->signOut());
    EXPECT_EQ(failure(), "");
    EXPECT_FALSE(account->state().context);
    EXPECT_TRUE(account->state().registers.empty());
    EXPECT_FALSE(account->state().registerID);
    EXPECT_FALSE(account->hasSavedSession());
    EXPECT_FALSE(stored());
    EXPECT_TRUE(QFile::exists(store->directory() + "/signed-out"));

    const auto logout = service.requests(kLogout).at(0);
    EXPECT_EQ(logout.header("Authorization"), ("Bearer " + token).toUtf8());
    EXPECT_EQ(logout.header("X-Device-Id"), QByteArray("device-1"));
    const JsonValue body = logout.json();
    EXPECT_EQ(body.find("refreshToken")->string(), refresh.toStdString());
    EXPECT_EQ(body.find("deviceName")->string(), "Quembino Zelto macOS");

    // The next start finds nothing.
    await(account->restore());
    EXPECT_FALSE(account->state().context);
    EXPECT_EQ(failure(), "");
}

TEST_F(AccountSignInTest, SignOutOfAStoredSessionWithoutAccessToken)
{
    saveSession();
    await(account->signOut());
    EXPECT_FALSE(stored());
    const auto logout = service.requests(kLogout).at(0);
    EXPECT_FALSE(logout.header("Authorization"));
    EXPECT_EQ(fake.logouts, 1);
}

TEST_F(AccountSignInTest, OfflineSignOutShowsNothing)
{
    ready();
    service.on("POST", kLogout, [](const FakeService::Request&) { return FakeService::Reply::drop(); });
    await(account->signOut());
    EXPECT_EQ(failure(), "");
    EXPECT_FALSE(stored());
    EXPECT_FALSE(account->state().context);
}

TEST_F(AccountSignInTest, SignOutAfterAnotherInstanceChangedTheSession)
{
    ready();
    const auto theirs = ZeltoConnectedSavedSession::make("refresh-other", "device-1");
    store->replace(stored(), theirs);
    await(account->signOut());
    EXPECT_EQ(failure(), "La sesión cambió en otra instancia de Zelto. Vuelve a abrir la cuenta.");
    EXPECT_FALSE(account->state().context) << "signed out in memory all the same";
    EXPECT_EQ(stored(), theirs);
    EXPECT_EQ(service.count(kLogout), 0);
}

TEST_F(AccountSignInTest, SignOutDuringARegisterWriteDoesNothing)
{
    ready();
    account->setPOSWriting(true);
    await(account->signOut());
    EXPECT_TRUE(account->state().context);
    EXPECT_TRUE(stored());
    account->setPOSWriting(false);
}

}  // namespace
