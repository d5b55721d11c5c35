/*
 * Follows a sign-in through the browser from its start to a stored session, and a sign-out from
 * clearing the state to revoking the tokens at the service. signIn() shows a code, opens the
 * browser and then sleeps between polls on a fake clock, so a test waits for that sleep, moves the
 * clock and lets one poll be answered. The tests also cover a cancelled or mismatched sign-in, a
 * browser that does not open, and what is remembered when the service ends a session. They compare
 * the account's state, the store and the requests the fake received.
 */
#include "AccountTestFixture.h"
#include "connected/session/ZeltoConnectedError.h"

using namespace ConnectedTest;
using namespace std::chrono_literals;

namespace {

const QString kAccountSignInStart = "/api/zelto/auth/start";
const QString kAccountSignInPoll = "/api/zelto/auth/poll";
const QString kAccountSignInCancel = "/api/zelto/auth/cancel";
const QString kLogout = "/api/mobile/auth/logout";

class AccountSignInTest : public AccountTest {
protected:
    // Until the sign-in shows its code and waits for the browser.
    bool waitingForApproval()
    {
        // Both conditions are needed. The code may be shown before the client has gone to sleep,
        // and poll() reads the deadline of that sleep. The event loop runs meanwhile, for at most
        // 20 seconds.
        return QTest::qWaitFor([&] { return account->state().challenge && authClock.pendingSleeps() > 0; }, 20000);
    }
    // Lets the client's next poll go out and be answered.
    void poll()
    {
        const int polls = service.count(kAccountSignInPoll);
        // Moves the clock just to the moment the sleeping client waits for. There must be such a
        // deadline, so waitingForApproval() has to succeed first.
        authClock.advance(*authClock.nextDeadline());
        EXPECT_TRUE(service.waitForRequests(kAccountSignInPoll, polls + 1));
    }
};

TEST_F(AccountSignInTest, BrowserSignInStoresTheSessionAndLoadsTheContext)
{
    // The approval is decided before the sign-in starts, but the account learns of it only when a
    // poll asks.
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
    // Made without a destination: the saved session names no register until one is chosen.
    EXPECT_EQ(stored(), ZeltoConnectedSavedSession::make(fake.refreshToken, "device-1"));
    EXPECT_TRUE(fake.signIns[0].acknowledged);
    EXPECT_EQ(activations, 1);
    // A first sign-in knows no company yet, so it asks for the context without naming one and
    // takes what the service gives.
    EXPECT_EQ(service.requests("/api/mobile/session/context").at(0).header("X-Tenant-Id"), std::nullopt);
}

TEST_F(AccountSignInTest, StoredSessionMustBeRecoveredOrClosedFirst)
{
    // The session is saved but not restored, so no context is loaded. The stored session alone
    // must stop the sign-in, which would otherwise replace a refresh token that may still be good.
    const auto saved = saveSession();
    await(account->signIn());
    EXPECT_EQ(failure(), "Recupera o cierra la sesión guardada antes de conectar otra cuenta.");
    EXPECT_TRUE(account->hasSavedSession());
    EXPECT_EQ(stored(), saved);
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_EQ(service.count(kAccountSignInStart), 0);
}

TEST_F(AccountSignInTest, UnreadableStoredSessionIsClearedAndSignInGoesOn)
{
    // This parses as JSON but holds nothing except a version, so no session can be read from it.
    // There is nothing to recover, and the sign-in does not stop as it does in the test above.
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
    // The mismatch shows only once the context is compared with the approved user. By then the
    // sign-in has been approved, so nothing of it may stay in memory or in the store.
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
    // The running sign-in sleeps until its next poll and cannot notice the cancellation before
    // that. Without moving the clock, result() would have nothing to wait for but the sleep.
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
    // Counts attempts, so the first one, which failed, is included. Opening again uses the request
    // that is already waiting and starts no new sign-in.
    EXPECT_EQ(opened.size(), 2);
    EXPECT_EQ(failure(), "") << "the browser opened: the sentence no longer holds";
    fake.approval = "approved";
    poll();
    signIn.result();
    EXPECT_EQ(failure(), "");
    EXPECT_TRUE(account->state().context);
}

// When the service ends the session, the account still remembers where it was and tries to return
// there at the next sign-in. It gives the place up if the register is gone, if the service refuses
// that company, answers for another one or grants no register access there, or if the user signs
// out in between.
TEST_F(AccountSignInTest, ASessionTheServiceEndsSaysSoAndTheNextSignInReturnsToItsRegister)
{
    const QString kContext = "/api/mobile/session/context";
    // What the service answers when no company is asked for, and what the account falls back on.
    // It names the remembered company too, so only the request header tells whether that company
    // was asked for.
    const JsonValue landing = FakeServiceAccount::makeContext("user-1", "tenant-1", "tdoc-1", "branch-1");
    const auto scopedTo = [](const char* tenantDocument, bool posAccess) {
        return std::optional(FakeService::Reply::json(
            200, FakeServiceAccount::makeContext("user-1", "tenant-1", tenantDocument, "branch-1", posAccess)));
    };
    struct Case {
        const char* name;
        // Put in place after the restore, which still needs a normal refresh.
        FakeService::Reply refresh;
        // The answer to a context read scoped to the remembered company and
        // branch; nothing: the same as to an unscoped one.
        std::optional<FakeService::Reply> scoped;
        bool registerGone;
        bool signOutFirst;
        // Empty means that the sign-in succeeds and loads a context, but leaves the register to be
        // chosen.
        std::optional<QString> registerID;
        QString failureAfter;
    };
    const auto refused = FakeService::Reply::empty(401);
    // The first three cases vary how the session ends and must all return to reg-2. The others
    // keep the 401 and vary what happens afterwards.
    const Case cases[] = {
        {"refresh refused with 401", refused, std::nullopt, false, false, "reg-2", ""},
        {"refresh refused with 403", FakeService::Reply::empty(403), std::nullopt, false, false, "reg-2", ""},
        {"refresh token withdrawn",
         FakeService::Reply::json(200, JsonValue(JsonValue::Object{{"accessToken", "a-1"}, {"refreshToken", JsonValue()}})),
         std::nullopt, false, false, "reg-2", ""},
        {"the register is no longer active", refused, std::nullopt, true, false, std::nullopt,
         "La caja guardada ya no está disponible. Selecciona otra caja activa."},
        {"the company no longer lets the user in", refused, FakeService::Reply::empty(403), false, false, std::nullopt, ""},
        {"the company answered is another one", refused, scopedTo("tdoc-9", true), false, false, std::nullopt, ""},
        {"no register access there any more", refused, scopedTo("tdoc-1", false), false, false, std::nullopt, ""},
        {"signed out after it ended", refused, std::nullopt, false, true, std::nullopt, ""},
    };
    // Kept because the case with the missing register shortens the list in the fake.
    const JsonValue allRegisters = fake.registers;
    // The handler below holds a reference to this, so a new value takes effect at the next context
    // read without registering the handler again.
    std::optional<FakeService::Reply> scoped;
    service.on("GET", kContext, [&](const FakeService::Request& request) {
        // Checked before anything else, because the 401 to an old token is what sets off the
        // renewal further down.
        if (!fake.authorised(request))
            return FakeService::Reply::empty(401);
        // A request that names a company is the scoped one. The retry without a company falls
        // through to the ordinary answer.
        if (scoped && request.header("X-Tenant-Id"))
            return *scoped;
        return FakeService::Reply::json(200, landing);
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AccountTest::SetUp();
        fake.registers = allRegisters;
        // The restore names its remembered company as well, and would get the scoped answer of the
        // case before if that were still set.
        scoped.reset();
        // The second register is used so that returning to it cannot be mistaken for a default
        // choice of the first.
        saveSession(destination("reg-2"));
        await(account->restore());
        ASSERT_EQ(account->state().registerID, QString("reg-2"));

        // The access token runs out and the service will not renew it.
        fake.issueAccessToken();
        fake.refreshAnswer = c.refresh;
        EXPECT_TRUE(thrown<ZeltoConnectedError>([&] {
            // The read is only the trigger: its old token gets 401, the renewal is refused, and
            // that ends the session.
            await(account->authorizedReadResponse(kContext, {}, QString("tenant-1"), QString("branch-1"), std::nullopt,
                                                  std::nullopt, std::nullopt));
        }));
        // From here on the service renews normally again, so the next sign-in is not touched by
        // the refusal.
        fake.refreshAnswer.reset();
        EXPECT_FALSE(account->state().context);
        EXPECT_FALSE(account->state().registerID);
        EXPECT_FALSE(stored());
        EXPECT_EQ(failure(), "Tu sesión venció. Vuelve a iniciar sesión.") << "the sign-in card says why it is back";
        if (c.signOutFirst)
            await(account->signOut());

        scoped = c.scoped;
        if (c.registerGone)
            fake.registers = JsonValue(JsonValue::Array{FakeServiceAccount::makeRegister("reg-1", "Caja 1", "branch-1")});
        fake.approval = "approved";
        // Makes the first context request in the log the first one of the new sign-in, which is
        // what the header check below reads.
        service.clearLog();
        Started<void> signIn(account->signIn());
        ASSERT_TRUE(waitingForApproval());
        EXPECT_EQ(failure(), "") << "a new sign-in clears the sentence";
        poll();
        signIn.result();
        EXPECT_EQ(failure(), c.failureAfter);
        ASSERT_TRUE(account->state().context);
        EXPECT_TRUE(account->state().context->hasPOSAccess) << "never a place where it cannot sell";
        EXPECT_EQ(account->state().context->tenant.documentId, "tdoc-1");
        EXPECT_EQ(account->state().registerID, c.registerID);
        // A destination is saved only together with a register. Without one, the stored session
        // must not point to the old place.
        EXPECT_EQ(stored()->destination, c.registerID ? std::optional(destination(*c.registerID)) : std::nullopt);
        EXPECT_EQ(service.requests(kContext).at(0).header("X-Tenant-Id"),
                  c.signOutFirst ? std::nullopt : std::optional<QByteArray>("tenant-1"))
            << "the remembered company is asked for first";
        await(account->signOut());
    }
}

// ---- Sign-out ----------------------------------------------------------------

TEST_F(AccountSignInTest, SignOutClearsEverythingFirstThenRevokes)
{
    ready();
    // Both tokens are noted beforehand because signing out clears them, although the logout
    // request still has to carry them.
    const QString token = fake.accessToken;
    const QString refresh = stored()->refreshToken;
    await(account->signOut());
    EXPECT_EQ(failure(), "");
    EXPECT_FALSE(account->state().context);
    EXPECT_TRUE(account->state().registers.empty());
    EXPECT_FALSE(account->state().registerID);
    EXPECT_FALSE(account->hasSavedSession());
    EXPECT_FALSE(stored());
    // Signing out leaves this file in the store's directory, next to the session that is no longer
    // there.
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
    // Saved but never restored, so the account has no access token. The sign-out must still reach
    // the service, with the stored refresh token and no Authorization header.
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
    // The connection drops without an answer. The session is already cleared on this side, so the
    // failed revocation is not shown to the user.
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
    // The stored session now belongs to the other instance, so this one neither removes it nor
    // asks the service to revoke it.
    EXPECT_EQ(stored(), theirs);
    EXPECT_EQ(service.count(kLogout), 0);
}

TEST_F(AccountSignInTest, SignOutDuringARegisterWriteDoesNothing)
{
    ready();
    // A register write under way makes the account busy, and a sign-out requested meanwhile is
    // dropped with the session left whole.
    account->setPOSWriting(true);
    await(account->signOut());
    EXPECT_TRUE(account->state().context);
    EXPECT_TRUE(stored());
    account->setPOSWriting(false);
}

}  // namespace
