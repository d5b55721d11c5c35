/*
 * Covers the account's start and its choice of company, branch and register. restore() refreshes
 * the saved token, reads the context, then the registers, and ends with a scope only if the
 * remembered register is still active. Most later actions need that state, so tests reach it with
 * restore() or ready() and then change what the fake answers. The tests also fix the rules that
 * hold across actions: one runs at a time, listeners hear only of real changes, and an owner other
 * than the acting one is refused before a request is sent.
 */
#include <QSignalSpy>

#include "AccountTestFixture.h"
#include "connected/session/ZeltoConnectedError.h"
#include "connected/session/ZeltoConnectedSessionError.h"
#include "domain/ZeltoError.h"
#include "platform/ZeltoSettings.h"

using namespace ConnectedTest;
using Error = ZeltoConnectedError;
using Phase = ZeltoConnectedStartupPhase;

namespace {

const QString kContextPath = "/api/mobile/session/context";
const QString kAccountRegistersPath = "/api/mobile/pos/registers";
const QString kAccountRefreshPath = "/api/mobile/auth/refresh";

// Turns the JSON the fake would serve into the account's own type, so that a test can set a
// context without a request.
ZeltoConnectedContext fromJsonContext(const JsonValue& json)
{
    return ZeltoConnectedJson::fromJson<ZeltoConnectedContext>(json);
}

TEST_F(AccountTest, RestoreWithoutSavedSessionStopsQuietly)
{
    await(account->restore());
    EXPECT_FALSE(account->state().context);
    // Having no saved session is the normal state of a first start, so no sentence is shown.
    EXPECT_FALSE(account->state().failure);
    EXPECT_FALSE(account->state().startupPhase);
    EXPECT_FALSE(account->isBusy());
    EXPECT_EQ(service.requests().size(), 0);
}

TEST_F(AccountTest, RestoreReopensTheRememberedRegister)
{
    const auto saved = saveSession(destination("reg-2"));
    // Starts with the phase before the restore, so that back() is valid at the first signal.
    std::vector<std::optional<Phase>> phases{std::nullopt};
    QObject::connect(account.get(), &ZeltoConnectedAccount::changed, [&] {
        // The signal also reports changes other than the phase. Noting only a phase that differs
        // from the last leaves the plain sequence.
        if (phases.back() != account->state().startupPhase)
            phases.push_back(account->state().startupPhase);
    });
    await(account->restore());

    EXPECT_EQ(failure(), "");
    ASSERT_TRUE(account->scope());
    EXPECT_EQ(*account->scope(), (ZeltoConnectedScope{"tenant-1", "tdoc-1", "branch-1", QString("reg-2")}));
    EXPECT_EQ(phases, (std::vector<std::optional<Phase>>{std::nullopt, Phase::session, Phase::workspace, Phase::registers,
                                                         std::nullopt}));
    // The refresh token was rotated and the new one saved, destination kept.
    EXPECT_EQ(stored(), ZeltoConnectedSavedSession::make(fake.refreshToken, "device-1", destination("reg-2")));
    // The check above would also pass if the fake had never rotated its token. This one proves
    // that the saved token was replaced.
    EXPECT_NE(stored()->refreshToken, saved.refreshToken);

    // The context read names the remembered company and branch.
    const auto context = service.requests(kContextPath).at(0);
    EXPECT_EQ(context.header("X-Tenant-Id"), QByteArray("tenant-1"));
    EXPECT_EQ(context.header("X-Branch-DocumentId"), QByteArray("branch-1"));
    EXPECT_EQ(context.header("Authorization"), ("Bearer " + fake.accessToken).toUtf8());
    EXPECT_EQ(context.header("X-Device-Id"), QByteArray("device-1"));
    EXPECT_EQ(context.header("X-Device-Name"), QByteArray("Quembino Zelto macOS"));
    EXPECT_EQ(context.header("X-Device-Platform"), QByteArray("macos"));
    // The version macro is a string literal, which the compiler joins to the text before it.
    EXPECT_EQ(context.header("X-Device-User-Agent"), QByteArray("Quembino Zelto/" ZELTO_VERSION));
    EXPECT_EQ(context.target, QByteArray("/api/mobile/session/context")) << "no query, no \"?\"";
    EXPECT_EQ(service.requests(kAccountRegistersPath).at(0).target, QByteArray("/api/mobile/pos/registers?branch=branch-1"));

    // The refresh request of the renewal.
    const auto refresh = service.requests(kAccountRefreshPath).at(0);
    const JsonValue body = refresh.json();
    EXPECT_EQ(body.find("refreshToken")->string(), saved.refreshToken.toStdString());
    EXPECT_EQ(body.find("deviceId")->string(), "device-1");
    EXPECT_EQ(body.find("deviceName")->string(), "Quembino Zelto macOS");
    EXPECT_EQ(body.find("devicePlatform")->string(), "macos");
    // The refresh is proved by the token in its body, and no access token goes with it.
    EXPECT_FALSE(refresh.header("Authorization"));
    const QByteArray requestId = refresh.header("X-Request-Id").value_or("");
    // The id must be in upper case. An empty one would pass this check too, and is caught by the
    // next, which needs a valid UUID.
    EXPECT_EQ(requestId, requestId.toUpper());
    EXPECT_FALSE(QUuid::fromString(QString::fromLatin1(requestId)).isNull());

    // Already loaded: a second restore does nothing.
    const int before = int(service.requests().size());
    await(account->restore());
    EXPECT_EQ(service.requests().size(), before);
}

// The session is given up only where the service refuses the refresh or the context names another
// user. With a wrong company or an unreadable context the restore fails too, but the session stays
// for another try.
TEST_F(AccountTest, RestoreOutcomes)
{
    struct Case {
        const char* name;
        std::optional<ZeltoConnectedDestination> where;
        // Changes the fake after the session has been saved and before the restore reads anything.
        std::function<void(FakeServiceAccount&)> service;
        QString failure;
        bool context;
        std::optional<QString> registerID;
        bool sessionKept;
    };
    // The company case differs from the context only in its document id, tdoc-9 against tdoc-1,
    // while the tenant id is the same; that alone must be enough to reject it. In the last case
    // the fake moves on to a new refresh token, which leaves the saved one outdated.
    const Case cases[] = {
        {"no destination: context without register", std::nullopt, [](auto&) {}, "", true, std::nullopt, true},
        {"remembered register no longer active", destination("reg-9"), [](auto&) {},
         "La caja guardada ya no está disponible. Selecciona otra caja activa.", true, std::nullopt, true},
        {"context of another user", destination("reg-1", "user-7"), [](auto&) {},
         "La cuenta devuelta por Quembino cambió. Verifica la sesión antes de operar.", false, std::nullopt, false},
        {"context of another company",
         ZeltoConnectedDestination{"user-1", "tenant-1", "tdoc-9", "branch-1", "reg-1"}, [](auto&) {},
         "Quembino no confirmó la empresa y la sucursal seleccionadas.", false, std::nullopt, true},
        {"context not decodable", std::nullopt, [](auto& f) { f.context = JsonValue(JsonValue::Object{{"user", 1}}); },
         "Quembino devolvió una respuesta que Zelto no pudo verificar.", false, std::nullopt, true},
        {"refresh refused", std::nullopt, [](auto& f) { f.issueRefreshToken(); }, "Tu sesión venció. Vuelve a iniciar sesión.",
         false, std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        // One case puts an unreadable context into the fake, so a good one is set again for each.
        fake.context = FakeServiceAccount::makeContext("user-1", "tenant-1", "tdoc-1", "branch-1");
        saveSession(c.where);
        // Has to come after saveSession(): the refused case depends on the saved token being the
        // one from before the change.
        c.service(fake);
        await(account->restore());
        EXPECT_EQ(failure(), c.failure);
        EXPECT_EQ(account->state().context.has_value(), c.context);
        EXPECT_EQ(account->state().registerID, c.registerID);
        EXPECT_EQ(stored().has_value(), c.sessionKept);
        EXPECT_EQ(account->hasSavedSession(), c.sessionKept);
        EXPECT_FALSE(account->state().startupPhase);
    }
    // The forgotten register is forgotten in the store too.
    SetUp();
    fake.context = FakeServiceAccount::makeContext("user-1", "tenant-1", "tdoc-1", "branch-1");
    saveSession(destination("reg-9"));
    await(account->restore());
    // If the destination stayed in the store, the next start would look for reg-9 again and show
    // the same sentence.
    EXPECT_FALSE(stored()->destination);
}

TEST_F(AccountTest, RestoreWithoutConnectionKeepsTheSession)
{
    saveSession(destination());
    // A dropped connection, unlike a 401, says nothing about the token, so the session has to
    // survive it.
    service.on("POST", kAccountRefreshPath, [](const FakeService::Request&) { return FakeService::Reply::drop(); });
    await(account->restore());
    EXPECT_EQ(failure(), "No se pudo conectar con Quembino. Vuelve a intentar cuando tengas conexión.");
    EXPECT_TRUE(stored());
    EXPECT_TRUE(account->hasSavedSession());
}

TEST_F(AccountTest, WithoutAServiceNoActionRunsAndTheSavedSessionStays)
{
    const QString reason = "ZELTO_SERVICE_ORIGIN debe empezar con https://. El modo conectado no está disponible.";
    const auto saved = saveSession(destination());
    QSignalSpy changes(account.get(), &ZeltoConnectedAccount::changed);
    // From here on the account has no service to talk to, and each of the four actions below must
    // return without a request, a failure sentence or a change to the store.
    account->refuseService(reason);
    EXPECT_EQ(changes.count(), 1);
    await(account->restore());
    await(account->signIn());
    await(account->selectRegister("reg-1"));
    await(account->signOut());
    EXPECT_EQ(account->state().serviceRefusal, reason);
    EXPECT_FALSE(account->state().context);
    EXPECT_FALSE(account->state().failure);
    EXPECT_FALSE(account->state().tryingBrowser);
    // The account reports no saved session although the store still holds one, as the next check
    // shows.
    EXPECT_FALSE(account->hasSavedSession());
    EXPECT_EQ(stored(), saved);
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_EQ(service.requests().size(), 0);
}

TEST_F(AccountTest, ContextWithoutRegisterAccessHasNoRegistersNorScope)
{
    // The last argument withdraws access to the registers. The context is still good and is kept.
    fake.context = FakeServiceAccount::makeContext("user-1", "tenant-1", "tdoc-1", "branch-1", false);
    saveSession();
    std::vector<std::optional<Phase>> phases;
    // Notes every signal, repeats included, since only the absence of one phase matters here.
    QObject::connect(account.get(), &ZeltoConnectedAccount::changed, [&] { phases.push_back(account->state().startupPhase); });
    await(account->restore());
    EXPECT_TRUE(account->state().context);
    EXPECT_TRUE(account->state().registers.empty());
    // A scope needs a register, and without access none can be chosen.
    EXPECT_FALSE(account->scope());
    EXPECT_EQ(std::count(phases.begin(), phases.end(), Phase::registers), 0);
    EXPECT_EQ(service.count(kAccountRegistersPath), 0);
}

TEST_F(AccountTest, RegisterListKeepsActiveRegistersOfTheBranchInNaturalOrder)
{
    // Three of the six stay. "far" belongs to another branch, and the two "off" entries are
    // inactive, so their shared id does no harm: ids have to be unique only among the active
    // registers of the branch. The names are compared by number and without regard to case, which
    // puts "caja 2" before "Caja 10".
    fake.registers = JsonValue(JsonValue::Array{
        FakeServiceAccount::makeRegister("r10", "Caja 10", "branch-1"),
        FakeServiceAccount::makeRegister("r2", "caja 2", "branch-1"),
        FakeServiceAccount::makeRegister("r1", "Caja 1", "branch-1"),
        FakeServiceAccount::makeRegister("off", "Apagada", "branch-1", false),
        FakeServiceAccount::makeRegister("off", "Apagada bis", "branch-1", false),
        FakeServiceAccount::makeRegister("far", "Otra", "branch-2"),
    });
    saveSession();
    await(account->restore());
    QStringList names;
    for (const auto& reg : account->state().registers)
        names.append(reg.name);
    EXPECT_EQ(names, (QStringList{"Caja 1", "caja 2", "Caja 10"}));

    // Two active registers of the branch with one id cannot be trusted.
    fake.registers.push(FakeServiceAccount::makeRegister("r2", "Caja dos", "branch-1"));
    await(account->refreshRegisters());
    EXPECT_EQ(failure(), "Quembino devolvió una respuesta que Zelto no pudo verificar.");
}

TEST_F(AccountTest, ChoosingARegister)
{
    saveSession();
    await(account->restore());
    // The session was saved without a destination, so the context is loaded but no register is
    // chosen, and there is no scope.
    ASSERT_FALSE(account->scope());
    fake.registers.push(FakeServiceAccount::makeRegister("reg-off", "Apagada", "branch-1", false));
    const QUuid revision = account->scopeRevision();

    await(account->selectRegister("reg-off"));
    EXPECT_EQ(failure(), "Selecciona una caja activa de esta sucursal.");
    EXPECT_FALSE(account->state().registerID);

    await(account->selectRegister("reg-2"));
    EXPECT_EQ(failure(), "");
    EXPECT_EQ(account->state().registerID, QString("reg-2"));
    // A new register means a new scope and so a new revision, by which work begun under the old
    // one can be told apart.
    EXPECT_NE(account->scopeRevision(), revision);
    EXPECT_EQ(stored()->destination, destination("reg-2"));

    // Refreshing keeps a register that is still listed.
    await(account->refreshRegisters());
    EXPECT_EQ(account->state().registerID, QString("reg-2"));
    // ... and forgets one that is gone.
    fake.registers = JsonValue(JsonValue::Array{FakeServiceAccount::makeRegister("reg-1", "Caja 1", "branch-1")});
    await(account->refreshRegisters());
    EXPECT_FALSE(account->state().registerID);
    EXPECT_EQ(failure(), "La caja guardada ya no está disponible. Selecciona otra caja activa.");
    EXPECT_FALSE(stored()->destination);
}

TEST_F(AccountTest, SwitchingCompanyAndBranch)
{
    JsonValue context = FakeServiceAccount::makeContext("user-1", "tenant-1", "tdoc-1", "branch-1");
    // tenant-2 can be switched to through its primary branch. tenant-3 is active but has an empty
    // one, so there is no branch to ask for.
    context.set("workspaces", parseJson(std::string_view(R"([
        {"tenantId":"tenant-2","tenantDocumentId":"tdoc-2","tenantName":"Otra","role":"admin","primaryBranchDocumentId":"branch-9","primaryBranchName":"Norte","isActive":true},
        {"tenantId":"tenant-3","tenantDocumentId":"tdoc-3","tenantName":"Sin sucursal","role":"admin","primaryBranchDocumentId":"","primaryBranchName":"","isActive":true}])")));
    // The branch is listed, but being listed is not enough: the context must also allow switching,
    // which is turned on only for the later context below.
    context.set("branchOptions", parseJson(std::string_view(R"([{"documentId":"branch-5","name":"Sur"}])")));
    fake.context = context;
    ready();
    const int reads = service.count(kContextPath);

    // Nothing happens for the current company, an unknown one, one without a
    // primary branch, or a branch switch the context does not allow.
    await(account->selectCompany("tenant-1"));
    await(account->selectCompany("tenant-8"));
    await(account->selectCompany("tenant-3"));
    await(account->selectBranch("branch-5"));
    EXPECT_EQ(service.count(kContextPath), reads);
    EXPECT_EQ(account->state().registerID, QString("reg-1"));

    // Another company answers for the same user.
    fake.context = FakeServiceAccount::makeContext("user-1", "tenant-2", "tdoc-2", "branch-9");
    fake.registers = JsonValue(JsonValue::Array{FakeServiceAccount::makeRegister("reg-9", "Caja N", "branch-9")});
    await(account->selectCompany("tenant-2"));
    EXPECT_EQ(failure(), "");
    EXPECT_EQ(account->state().context->tenant.tenantId, "tenant-2");
    // A register belongs to its branch, so the old choice cannot be carried over and a new one has
    // to be made.
    EXPECT_FALSE(account->state().registerID);
    EXPECT_EQ(account->state().registers.size(), 1u);
    const auto read = service.requests(kContextPath).last();
    EXPECT_EQ(read.header("X-Tenant-Id"), QByteArray("tenant-2"));
    // Taken from the primary branch of the chosen workspace, as a company switch names no branch
    // itself.
    EXPECT_EQ(read.header("X-Branch-DocumentId"), QByteArray("branch-9"));
    EXPECT_EQ(stored()->destination, destination()) << "a switch does not change the saved destination";

    // A branch switch whose answer names another user.
    JsonValue switchable = FakeServiceAccount::makeContext("user-1", "tenant-2", "tdoc-2", "branch-9");
    switchable.set("canSwitchBranch", true);
    switchable.set("branchOptions", parseJson(std::string_view(R"([{"documentId":"branch-10","name":"Este"}])")));
    // Set directly, so that the account holds a context which allows the switch while the fake is
    // free to answer for another user.
    account->setContext(fromJsonContext(switchable));
    fake.context = FakeServiceAccount::makeContext("user-2", "tenant-2", "tdoc-2", "branch-10");
    const auto old = account->state().context;
    await(account->selectBranch("branch-10"));
    EXPECT_EQ(failure(), "La cuenta devuelta por Quembino cambió. Verifica la sesión antes de operar.");
    EXPECT_EQ(account->state().context, old) << "the old context stays, without register";
    EXPECT_TRUE(account->state().registers.empty());
}

TEST_F(AccountTest, InstallationIdentifier)
{
    ZeltoMemorySettingsStore settings;
    const QString made = ZeltoConnectedAccount::installationID(settings);
    EXPECT_EQ(made, made.toLower());
    EXPECT_FALSE(QUuid::fromString(made).isNull());
    // The second call gives the same id, so the first one must have saved it in the settings.
    EXPECT_EQ(ZeltoConnectedAccount::installationID(settings), made);

    const QString upper = "3F2504E0-4F89-11D3-9A0C-0305E82C3301";
    settings.setValue("zelto.connected.deviceID", upper);
    // A valid id is kept as it stands, upper case included. Saved sessions name the device by this
    // text, and a lower-case copy would be a different text.
    EXPECT_EQ(ZeltoConnectedAccount::installationID(settings), upper);

    // QUuid::fromString() also accepts the form in braces, so checking only that the text can be
    // parsed would let the second value through. Both are replaced by a new id.
    for (const QString& bad : {QString("not-a-uuid"), QString("{3F2504E0-4F89-11D3-9A0C-0305E82C3301}")}) {
        settings.setValue("zelto.connected.deviceID", bad);
        const QString replaced = ZeltoConnectedAccount::installationID(settings);
        EXPECT_NE(replaced, bad);
        EXPECT_EQ(replaced, replaced.toLower());
        EXPECT_EQ(settings.stringValue("zelto.connected.deviceID"), replaced);
    }
}

TEST_F(AccountTest, OneActionAtATimeAndOnlyRealChangesNotify)
{
    saveSession();
    // The held answer keeps the restore running, and with it the account busy, for as long as the
    // test needs.
    service.on("POST", kAccountRefreshPath, [](const FakeService::Request&) { return FakeService::Reply::hold(); });
    Started<void> restoring(account->restore());
    ASSERT_TRUE(service.waitForRequests(kAccountRefreshPath, 1));
    EXPECT_TRUE(account->isBusy());
    // Serves as a marker: an action that really began would clear this sentence or put its own in
    // its place.
    account->setFailure(QString("vieja"));
    await(account->signIn());
    await(account->signOut());
    EXPECT_EQ(failure(), "vieja") << "dropped actions leave no trace";
    EXPECT_EQ(service.count("/api/zelto/auth/start"), 0);
    EXPECT_TRUE(stored());

    // Ends the restore with a failure, after which the account must be free for the next action.
    service.answerHeld(0, FakeService::Reply::empty(500));
    restoring.result();
    EXPECT_EQ(failure(), "Quembino no pudo completar la consulta.");
    EXPECT_FALSE(account->isBusy());

    int notifications = 0;
    QObject::connect(account.get(), &ZeltoConnectedAccount::changed, [&] { ++notifications; });
    // Both setters are given the value already held, so they must stay silent. Setting true
    // afterwards is a real change and gives exactly one signal.
    account->setFailure(account->state().failure);
    account->setTryingBrowser(false);
    EXPECT_EQ(notifications, 0);
    account->setTryingBrowser(true);
    EXPECT_EQ(notifications, 1);
}

TEST_F(AccountTest, RegisterWriteInFlightMakesTheAccountBusy)
{
    account->setPOSWriting(true);
    EXPECT_TRUE(account->isBusy());
    EXPECT_TRUE(account->hasInFlightWrite());
    saveSession();
    // Dropped because of the write, not kept for later: the context is still empty, and the same
    // call has to be made again once the flag is down.
    await(account->restore());
    EXPECT_FALSE(account->state().context);
    account->setPOSWriting(false);
    await(account->restore());
    EXPECT_TRUE(account->state().context);
}

TEST_F(AccountTest, SellingOwnerOfTheCurrentRegister)
{
    struct Case {
        const char* name;
        std::optional<QString> currency;
        bool sells;
    };
    // A missing or blank currency is taken as Mexican pesos, and case and surrounding blanks do
    // not matter. Only another currency that is actually named stops the sale.
    const Case cases[] = {
        {"no currency", std::nullopt, true},
        {"MXN in lower case with blanks", QString(" mxn\n"), true},
        {"blank", QString("  "), true},
        {"USD", QString("USD"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        JsonValue context = FakeServiceAccount::makeContext("user-1", "tenant-1", "tdoc-1", "branch-1");
        if (c.currency)
            const_cast<JsonValue*>(context.find("tenant"))->set("currencyCode", *c.currency);
        fake.context = context;
        ready();
        if (c.sells) {
            EXPECT_EQ(account->saleOwner(scope()), (ZeltoConnectedOwner{destination(), "device-1"}));
        } else {
            // This refusal comes as a ZeltoError, unlike the wrong owners further down, which give
            // a ZeltoConnectedError.
            const auto error = thrown<ZeltoError>([&] { account->saleOwner(scope()); });
            ASSERT_TRUE(error);
            EXPECT_EQ(error->description(), "Para cobrar en Zelto, la empresa debe operar en pesos mexicanos (MXN).");
        }
    }
    // The last case left a company in USD in the fake, so an ordinary context is put back before
    // the checks below.
    fake.context = FakeServiceAccount::makeContext("user-1", "tenant-1", "tdoc-1", "branch-1");

    // Another register's owner, or an owner of another device, is not the acting one.
    SetUp();
    ready();
    auto other = scope();
    // reg-2 is a register that could be chosen, but it is not the chosen one, and that alone makes
    // the scope wrong.
    other.registerID = QString("reg-2");
    EXPECT_EQ(thrown<Error>([&] { account->saleOwner(other); }), Error::scopeChanged());
    // The same destination on another device. Both parts of an owner have to match.
    const ZeltoConnectedOwner foreign{destination(), "device-2"};
    EXPECT_EQ(thrown<Error>([&] { await(account->saleScopedGet("/api/tenant/quote-settings", {}, foreign, std::nullopt)); }),
              Error::scopeChanged());
    // The owner is compared before anything is sent, so no request for the settings reaches the
    // service.
    EXPECT_EQ(service.count("/api/tenant/quote-settings"), 0);

    // A register that turned inactive no longer sells, even when remembered.
    SetUp();
    fake.registers = JsonValue(JsonValue::Array{FakeServiceAccount::makeRegister("reg-1", "Caja 1", "branch-1", false),
                                                FakeServiceAccount::makeRegister("reg-2", "Caja 2", "branch-1")});
    saveSession(destination("reg-1"));
    await(account->restore());
    // The remembered reg-1 is still in the answer but inactive. The account does not fall back on
    // reg-2, because choosing a register is left to the operator.
    EXPECT_FALSE(account->scope());
}

}  // namespace
