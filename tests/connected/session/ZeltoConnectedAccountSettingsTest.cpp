/*
 * Checks what the account hands out for its current register and how it reads the workspace again
 * while signed in. A refresh asks for the context first and then for the registers, and stores
 * both only if the acting owner, the user, the access and the register still fit. Each test
 * changes the fake after ready(), so that a difference in the account's state can only come from
 * the refresh. The failing cases copy the state beforehand and expect it back unchanged.
 */
#include "AccountTestFixture.h"
#include "connected/session/ZeltoConnectedCashOperator.h"
#include "connected/session/ZeltoConnectedError.h"

using namespace ConnectedTest;
using Error = ZeltoConnectedError;

namespace {

const QString kRegistersPath = "/api/mobile/pos/registers";

class AccountSettingsTest : public AccountTest {
protected:
    // The owner that ready() signs in as: the default destination, with register reg-1, on
    // device-1.
    ZeltoConnectedOwner owner() const { return {destination(), "device-1"}; }
    // Changes only what the service will answer. The account sees it at its next context read, so
    // call this before ready() or before a refresh.
    void setContext(const QString& role, bool posAccess = true)
    {
        JsonValue context = FakeServiceAccount::makeContext("user-1", "tenant-1", "tdoc-1", "branch-1", posAccess);
        // find() gives a pointer to const. Casting that away is allowed because context is a
        // local, non-const value, and it has to be changed before it is copied into the fake.
        const_cast<JsonValue*>(context.find("user"))->set("role", role);
        fake.context = context;
    }
    QStringList registerNames() const
    {
        QStringList names;
        for (const auto& reg : account->state().registers)
            names.append(reg.name);
        return names;
    }
};

TEST_F(AccountSettingsTest, OperatorOfTheCurrentRegisterWithTheRoleAsGiven)
{
    // The blank at the end is deliberate: the operator must carry the role exactly as the service
    // gave it, while the check of what it allows ignores the blank.
    setContext("Gerente ");
    ready();
    const ZeltoConnectedCashOperator acting = account->cashOperator(scope());
    EXPECT_EQ(acting.owner, owner());
    EXPECT_EQ(acting.role, "Gerente ");
    EXPECT_TRUE(acting.canAuthorize());
    EXPECT_EQ(account->quoteOwner(scope()), owner());
}

// Case and surrounding blanks do not matter, but the inner spelling does: "Jefe_Caja" may
// authorise, while "jefe de caja" and "jefe-caja" may not. In this table a role that counts as
// admin also authorises.
TEST_F(AccountSettingsTest, WhoMayAuthorise)
{
    struct Case {
        const char* role;
        bool admin;
        bool authorizes;
    };
    const Case cases[] = {
        {"admin", true, true},          {"ADMINISTRADOR", true, true}, {"propietário", true, true},
        {" Owner\n", true, true},       {"  Gerente", false, true},    {"Jefe_Caja", false, true},
        {"encargado", false, true},     {"jefe de caja", false, false}, {"jefe-caja", false, false},
        {"cajero", false, false},       {"", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.role);
        const ZeltoConnectedCashOperator acting{owner(), QString::fromUtf8(c.role)};
        EXPECT_EQ(acting.isAdmin(), c.admin);
        EXPECT_EQ(acting.canAuthorize(), c.authorizes);
    }
}

TEST_F(AccountSettingsTest, RefreshStoresTheNewContextAndRegistersAndKeepsTheRevision)
{
    ready();
    const QUuid revision = account->scopeRevision();
    setContext("supervisor");
    fake.registers = JsonValue(JsonValue::Array{FakeServiceAccount::makeRegister("reg-1", "Caja principal", "branch-1"),
                                                FakeServiceAccount::makeRegister("reg-3", "Caja 3", "branch-1")});
    await(account->refreshSettingsContext(owner()));
    EXPECT_EQ(account->state().context->user.role, "supervisor");
    // Sorted by name and not in the order of the answer: reg-1 came first from the service, but
    // "Caja 3" goes before "Caja principal".
    EXPECT_EQ(registerNames(), (QStringList{"Caja 3", "Caja principal"}));
    EXPECT_EQ(account->scopeRevision(), revision) << "reads in flight are not cut off";
    EXPECT_EQ(service.requests("/api/mobile/session/context").last().header("X-Branch-DocumentId"), QByteArray("branch-1"));
}

TEST_F(AccountSettingsTest, RefreshThatCannotStoreLeavesTheAccountAsItWas)
{
    struct Case {
        const char* name;
        // Runs after ready() and after the role has changed, so it can replace that context with
        // one the refresh must reject.
        std::function<void()> change;
        ZeltoConnectedOwner owner;
        QString failure;
        // Shows where the refresh stops: 0 when the owner is refused before anything is sent, 1
        // when the context is rejected, 2 when the register list is what fails.
        int requests;
    };
    // Only the device differs from the acting owner. The account knows its own device, so it can
    // refuse this without asking the service.
    ZeltoConnectedOwner stranger = owner();
    stranger.deviceID = "device-2";
    const Case cases[] = {
        {"register deactivated",
         [this] {
             fake.registers = JsonValue(JsonValue::Array{FakeServiceAccount::makeRegister("reg-1", "Caja 1", "branch-1", false),
                                                           FakeServiceAccount::makeRegister("reg-2", "Caja 2", "branch-1")});
         },
         owner(), "Selecciona una caja activa de esta sucursal.", 2},
        {"register access withdrawn", [this] { setContext("owner", false); }, owner(),
         "Cambió el espacio de trabajo. Actualiza la consulta.", 1},
        {"another user answers",
         [this] { fake.context = FakeServiceAccount::makeContext("user-9", "tenant-1", "tdoc-1", "branch-1"); },
         owner(), "Cambió el espacio de trabajo. Actualiza la consulta.", 1},
        {"not the acting operator", [] {}, stranger, "Cambió el espacio de trabajo. Actualiza la consulta.", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        // Puts back a context of user-1 with access, because a case before this one may have left
        // another in the fake.
        setContext("owner");
        ready();
        const auto context = account->state().context;
        const auto registers = account->state().registers;
        // Drops the requests of ready(), so that the count below belongs to the refresh alone.
        service.clearLog();
        // The new role differs from the stored one. Storing the context before the registers have
        // been checked would show up in the comparison below.
        setContext("supervisor");
        c.change();
        const auto error = thrown<Error>([&] { await(account->refreshSettingsContext(c.owner)); });
        ASSERT_TRUE(error);
        EXPECT_EQ(error->description(), c.failure);
        EXPECT_EQ(account->state().context, context);
        EXPECT_EQ(account->state().registers, registers);
        EXPECT_EQ(int(service.requests().size()), c.requests);
    }
}

TEST_F(AccountSettingsTest, RefreshOverARegisterSwitchStoresNothing)
{
    ready();
    service.clearLog();
    // Only the register list is held. The context read is answered, so the refresh stops halfway,
    // with a new context in hand and nothing stored yet.
    service.on("GET", kRegistersPath, [](const FakeService::Request&) { return FakeService::Reply::hold(); });
    setContext("supervisor");
    Started<void> refresh(account->refreshSettingsContext(owner()));
    ASSERT_TRUE(service.waitForRequests(kRegistersPath, 1));
    await(account->selectRegister("reg-2"));
    ASSERT_EQ(account->state().registerID, QString("reg-2"));
    // Copied after the switch, since this is the state the late answer must leave alone.
    const auto context = account->state().context;
    const auto registers = account->state().registers;

    const JsonValue renamed(JsonValue::Array{FakeServiceAccount::makeRegister("reg-1", "Caja renombrada", "branch-1"),
                                             FakeServiceAccount::makeRegister("reg-2", "Caja 2", "branch-1")});
    // Still one: choosing a register asked for no new list, so the answer below reaches the
    // waiting refresh. It carries a changed name, which would be seen in the registers if it were
    // stored.
    ASSERT_EQ(service.heldCount(), 1);
    service.answerHeld(service.heldIndex(kRegistersPath),
                       FakeService::Reply::json(200, JsonValue(JsonValue::Object{{"data", renamed}})));
    const auto error = ConnectedTest::failure<Error>(refresh);
    ASSERT_TRUE(error);
    EXPECT_EQ(*error, Error::scopeChanged());
    EXPECT_EQ(account->state().context, context);
    EXPECT_EQ(account->state().registers, registers);
}

}  // namespace
