/*
 * These tests drive the organization admin service against canned replies: the fixture's `replies`
 * answer reads by path, `writeReply` answers writes, and `sent` collects what went out. They first
 * pin the three reads and the checks on their content, then the gate that role and scope put
 * before a call, and finally the life of one write. A write is refused before anything is
 * recorded, or it is sent and judged by a read-back that confirms it, drops it or leaves it
 * pending. Tests share the fixture's mutable state from one check to the next, so the order of
 * statements inside a test matters.
 */
#include "OrganizationServiceFixture.h"

namespace {

using namespace OrganizationFixture;

// The happy path over unedited replies. The tests below break these same replies one field at a
// time, so this one shows that they are accepted to begin with.
TEST_F(OrganizationServiceTest, ASnapshotOfTheThreeReads)
{
    const auto snapshot = ConnectedTest::await(service.snapshot());
    EXPECT_EQ(snapshot.branches.size(), 2u);
    EXPECT_EQ(snapshot.branches[1].address->city, "Puebla");
    EXPECT_EQ(snapshot.registers.size(), 2u);
    EXPECT_EQ(snapshot.members.front().user.displayName, "Luz");
    EXPECT_EQ(snapshot.invitations.front().email, "ana@ejemplo.mx");
    // Compares the whole list, so an extra request, a missing one or another order fails too.
    EXPECT_EQ(sent, (QStringList{"GET /api/branches", "GET /api/mobile/pos/registers", "GET /api/mobile/team"}));
}

// Each row spoils one thing in an otherwise good set of replies, so the refusal can be put down to
// that rule alone.
TEST_F(OrganizationServiceTest, EachRuleRefusesItsLeastFailingReply)
{
    // `path` picks the reply to spoil, `change` edits its JSON and `status` replaces its HTTP
    // status; rows that are only about the status pass an empty `change`.
    struct Row {
        const char* name;
        const char* path;
        std::function<void(JsonValue&)> change;
        int64_t status;
        Case error;
    };
    // The same kind of mismatch has different answers depending on the reply. A foreign
    // `branchDocumentId` in the meta of the registers is an invalid response, while in the meta of
    // the team it is a scope error, as are a foreign user or tenant there. Missing rights to
    // manage the team give `permission`, and a 401 or 404 gives `server`.
    const std::vector<Row> rows = {
        {"another source", "/api/branches", [](auto& j) { at(j, {"meta"}).set("source", "Tenant-populate"); }, 200,
         Case::invalidResponse},
        {"current branch missing", "/api/branches", [](auto& j) { at(j, {"data", "0"}).set("documentId", "branch-9"); },
         200, Case::invalidResponse},
        {"duplicate branch id", "/api/branches", [](auto& j) { at(j, {"data", "1"}).set("documentId", "branch-1"); },
         200, Case::invalidResponse},
        {"branch id with a slash", "/api/branches", [](auto& j) { at(j, {"data", "1"}).set("documentId", "b/2"); },
         200, Case::invalidResponse},
        {"blank branch name", "/api/branches", [](auto& j) { at(j, {"data", "1"}).set("name", "   "); }, 200,
         Case::invalidResponse},
        {"branch without name", "/api/branches", [](auto& j) { at(j, {"data", "1"}).set("name", JsonValue()); }, 200,
         Case::invalidResponse},
        {"not read-only", "/api/mobile/pos/registers",
         [](auto& j) { at(j, {"meta"}).set("administrationReadOnly", false); }, 200, Case::invalidResponse},
        {"meta of another branch", "/api/mobile/pos/registers",
         [](auto& j) { at(j, {"meta"}).set("branchDocumentId", "branch-2"); }, 200, Case::invalidResponse},
        {"register of another branch", "/api/mobile/pos/registers",
         [](auto& j) { at(j, {"data", "1"}).set("branchDocumentId", "branch-2"); }, 200, Case::invalidResponse},
        {"duplicate register", "/api/mobile/pos/registers",
         [](auto& j) { at(j, {"data", "1"}).set("documentId", "reg-1"); }, 200, Case::invalidResponse},
        {"another user", "/api/mobile/team", [](auto& j) { at(j, {"meta"}).set("currentUserId", "user-2"); }, 200,
         Case::scope},
        {"another tenant", "/api/mobile/team", [](auto& j) { at(j, {"meta"}).set("tenantId", "tenant-2"); }, 200,
         Case::scope},
        {"another branch", "/api/mobile/team", [](auto& j) { at(j, {"meta"}).set("branchDocumentId", "branch-2"); },
         200, Case::scope},
        {"cannot manage", "/api/mobile/team", [](auto& j) { at(j, {"meta"}).set("canManageTeam", false); }, 200,
         Case::permission},
        {"supervisor role", "/api/mobile/team", [](auto& j) { at(j, {"meta"}).set("role", "supervisor"); }, 200,
         Case::permission},
        {"member without access", "/api/mobile/team",
         [](auto& j) { at(j, {"data", "members", "0"}).set("accessMemberships", JsonValue::emptyArray()); }, 200,
         Case::invalidResponse},
        {"duplicate scoped branch", "/api/mobile/team",
         [](auto& j) {
             // Both entries are well-formed ids, so the repetition is what the row is about.
             at(j, {"data", "members", "0"})
                 .set("scopeBranchDocumentIds", JsonValue(JsonValue::Array{JsonValue("b-1"), JsonValue("b-1")}));
         },
         200, Case::invalidResponse},
        {"duplicate invitation", "/api/mobile/team",
         [](auto& j) { at(j, {"data", "invitations"}).push(at(j, {"data", "invitations", "0"})); }, 200,
         Case::invalidResponse},
        {"204 without body", "/api/branches", [](auto&) {}, 204, Case::invalidResponse},
        {"404", "/api/mobile/team", [](auto&) {}, 404, Case::server},
        {"401", "/api/mobile/pos/registers", [](auto&) {}, 401, Case::server},
    };
    // Kept because the loop edits `replies` in place; without the reset at the top of each round,
    // the flaws of earlier rows would pile up and hide the rule under test.
    const auto original = replies;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        replies = original;
        edit(row.path, row.change, row.status);
        // Done after `edit`, so that the 204 row really answers with an empty body and not with
        // the good JSON.
        if (row.status == 204)
            replies[row.path].body.clear();
        EXPECT_EQ(failureOf(service.snapshot()), row.error);
    }
    // Two reads fail at once. Both would be `Case::server`, so `failureOf` could not tell them
    // apart; catching the error itself lets the test see that the status is the 403 of the
    // branches and not the 500 of the registers.
    replies = original;
    replies["/api/mobile/pos/registers"].status = 500;
    replies["/api/branches"].status = 403;
    try {
        ConnectedTest::await(service.snapshot());
        // Without this the test would pass silently if the snapshot succeeded.
        ADD_FAILURE();
    } catch (const ZeltoOrganizationAdminError& error) {
        EXPECT_EQ(error, ZeltoOrganizationAdminError::server(403)) << "the branches' failure comes first";
        EXPECT_EQ(error.description(), "Tu cuenta perdió el permiso para realizar esta operación.");
    }
}

// The steps build on each other: what one check changes in the session stays changed until a later
// line sets it back.
TEST_F(OrganizationServiceTest, TheGate)
{
    // The hook ends the session after the read has begun, so the service has to look at the
    // session again once the reply is there, not only before asking.
    duringRead = [this] { current = false; };
    EXPECT_EQ(failureOf(service.snapshot()), Case::scope) << "a session that ends while the read is out";
    duringRead = nullptr;
    current = true;
    // The register stays unset from here on. Reading branches still works, whereas a write with
    // the same scope is refused.
    service.scope.registerID.reset();
    EXPECT_EQ(failureOf(service.branches()), std::nullopt) << "a read needs no register";
    EXPECT_EQ(failureOf(service.execute({Service::Intent::CreateRegister{{"Caja 9", "", "branch-1"}}})), Case::scope);
    // Role and branch are now both wrong. A `permission` answer, not `scope`, shows which check
    // runs first.
    service.context.user.role = "Supervisor";
    service.scope.branchID = "branch-2";
    EXPECT_EQ(failureOf(service.branches()), Case::permission) << "the role is asked first";
    service.context.user.role = "admin";
    // The role is back to admin, so the role alone does not make an administrator: the active
    // modules count too.
    service.context.activeModules = {"POS"};
    EXPECT_FALSE(service.isAdministrator());
}

// An inactive register and an id that does not verify at all get the same `scope` answer; the
// caller cannot tell them apart by the case.
TEST_F(OrganizationServiceTest, OnlyAnActiveRegisterOfTheBranchVerifies)
{
    EXPECT_EQ(failureOf(service.verifyActiveRegister("reg-1")), std::nullopt);
    EXPECT_EQ(failureOf(service.verifyActiveRegister("reg-2")), Case::scope) << "inactive";
    EXPECT_EQ(failureOf(service.verifyActiveRegister("reg-9")), Case::scope);
}

using Intent = Service::Intent;
using Role = ZeltoOrganizationOperatorRole;

// Leaves the other fields at their defaults, so a row that uses it is about the name unless it
// sets more.
ZeltoOrganizationBranchDraft named(QString name)
{
    ZeltoOrganizationBranchDraft draft;
    draft.name = std::move(name);
    return draft;
}

// The replies are arranged once so that each row meets exactly the data its refusal needs; the
// rows can share them because none of them gets as far as a write.
TEST_F(OrganizationServiceTest, EveryRefusalBeforeAnythingIsRecorded)
{
    // Members: Luz (Ventas, active), Raúl (Supervisor, suspended in one of two).
    edit("/api/mobile/team", [](JsonValue& j) {
        // Raúl starts from Luz's record and gets his own id, user and accesses; sharing her member
        // id would be a duplicate.
        JsonValue raul = at(j, {"data", "members", "0"});
        raul.set("documentId", "m-2");
        raul.set("role", "Supervisor");
        raul.set("user", parseJson(R"({"id":"user-8","email":"raul@ejemplo.mx","displayName":"Raúl"})"));
        // Being suspended in one branch and active in the other is what later makes a change of
        // his permissions answer `reactivateFirst`.
        raul.set("accessMemberships", parseJson(R"([{"documentId":"a-2","role":"Supervisor","branchDocumentId":"branch-1","suspended":true},
            {"documentId":"a-3","role":"Supervisor","branchDocumentId":"branch-2","suspended":false}])"));
        at(j, {"data", "members"}).push(raul);
        at(j, {"data", "branches"}).push(parseJson(R"({"documentId":"branch-2","name":"Norte"})"));
        at(j, {"data", "invitations"}).push(parseJson(R"({"documentId":"i-2","email":"vieja@ejemplo.mx","role":"Ventas",
            "status":"pending","expiresAt":"2026-03-01T00:00:00Z"})"));
        // The two invitations lie on either side of the clock: this one still runs and blocks its
        // address, while i-2 ended on 1 March and does not.
        at(j, {"data", "invitations", "0"}).set("expiresAt", "2026-04-01T00:00:00Z");
    });
    // Repeats what branch-2 already holds, name, phone and city, so that updating it with this
    // draft amounts to no change.
    ZeltoOrganizationBranchDraft unchanged = named("Norte");
    unchanged.phone = "55";
    unchanged.address = ZeltoOrganizationAddress::blank();
    unchanged.address.city = "Puebla";
    struct Row {
        const char* name;
        Intent intent;
        Case error;
    };
    // The last field of an operator draft is the wanted suspension, and `std::nullopt` leaves it
    // alone. Luz (m-1) is active, so `std::nullopt` and `false` both ask for nothing new. Changing
    // her role and suspending her in one go mixes two kinds of change and is refused, as is
    // reactivating Raúl (m-2) while dropping one of his two branches.
    const std::vector<Row> rows = {
        {"a branch named like another but for case and blanks", {Intent::CreateBranch{named(" centro ")}},
         Case::duplicateBranch},
        {"a branch draft that does not validate", {Intent::CreateBranch{named("C")}}, Case::invalidFields},
        {"an edit of a branch that is gone", {Intent::UpdateBranch{"branch-9", named("Sur")}}, Case::scope},
        {"an edit that changes nothing", {Intent::UpdateBranch{"branch-2", unchanged}}, Case::noChanges},
        {"a register of another branch", {Intent::CreateRegister{{"Caja 9", "", "branch-2"}}}, Case::scope},
        {"a register named like an inactive one", {Intent::CreateRegister{{"caja 2", "", "branch-1"}}},
         Case::duplicateRegister},
        {"an operator's address", {Intent::Invite{"LUZ@ejemplo.mx", {Role::sales, {"branch-1"}, std::nullopt}}},
         Case::duplicateOperator},
        {"a pending invitation not yet expired",
         {Intent::Invite{"ana@ejemplo.mx", {Role::sales, {"branch-1"}, std::nullopt}}}, Case::duplicateOperator},
        {"a branch the team does not list", {Intent::Invite{"x@ejemplo.mx", {Role::sales, {"branch-9"}, std::nullopt}}},
         Case::invalidFields},
        {"a member that is not there", {Intent::UpdateMember{"m-9", {Role::sales, {"branch-1"}, std::nullopt}}},
         Case::protectedOperator},
        {"the same permissions", {Intent::UpdateMember{"m-1", {Role::sales, {"branch-1"}, std::nullopt}}},
         Case::noChanges},
        {"the same permissions and suspension", {Intent::UpdateMember{"m-1", {Role::sales, {"branch-1"}, false}}},
         Case::noChanges},
        {"permissions and suspension together", {Intent::UpdateMember{"m-1", {Role::supervisor, {"branch-1"}, true}}},
         Case::separateChanges},
        {"permissions of a suspended operator",
         {Intent::UpdateMember{"m-2", {Role::supervisor, {"branch-1"}, std::nullopt}}}, Case::reactivateFirst},
        {"reactivating while changing branches", {Intent::UpdateMember{"m-2", {Role::supervisor, {"branch-1"}, false}}},
         Case::separateChanges},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The loop below looks at the requests of this row only.
        sent.clear();
        EXPECT_EQ(failureOf(service.execute(row.intent)), row.error);
        EXPECT_EQ(service.pending(), std::nullopt) << "nothing recorded";
        // Reads are allowed, since the service needs current data to find duplicates and unchanged
        // edits; a write is not.
        for (const QString& request : sent)
            EXPECT_TRUE(request.startsWith("GET ")) << "nothing sent: " << request.toStdString();
    }
    // An invitation whose only pending invitation expired is accepted.
    EXPECT_EQ(failureOf(service.execute({Intent::Invite{"Vieja@ejemplo.mx", {Role::sales, {"branch-1"}, std::nullopt}}})),
              Case::pending) << "sent, and not confirmed by the read-back";
    // An assertion that stops the test, because the next check means something only while a change
    // is pending.
    ASSERT_TRUE(service.pending());
    EXPECT_EQ(failureOf(service.execute({Intent::CreateBranch{named("Sur")}})), Case::pending) << "one at a time";
}

TEST_F(OrganizationServiceTest, WhatTheReadBackProves)
{
    // Plays the part of the server storing a branch. Called from `onWrite`, it changes the reply
    // only once the write is out, so the check before the write does not see the branch and the
    // read-back does.
    const auto addBranch = [this](const char* json) {
        edit("/api/branches", [json](JsonValue& j) { at(j, {"data"}).push(parseJson(json)); });
    };
    // Stored with another colour: confirmed, as incomplete.
    ZeltoOrganizationBranchDraft sur = named("Sur");
    sur.color = "#112233";
    // "SUR" still matches the draft "Sur", as names are compared without case, but #000000 is not
    // the #112233 that was asked for. Hence the branch counts as created, with incomplete data.
    onWrite = [&](const ZeltoOrganizationAdminRequest&) {
        addBranch(R"({"documentId":"branch-3","name":"SUR","color":"#000000"})");
    };
    EXPECT_EQ(ConnectedTest::await(service.execute({Intent::CreateBranch{sur}})),
              "La sucursal se creó con datos incompletos. Abre Editar sucursal para completarlos.");
    EXPECT_EQ(service.pending(), std::nullopt);

    // Two that fit: not proven, kept.
    onWrite = [&](const ZeltoOrganizationAdminRequest&) {
        // "Este" and "este" both fit the draft, so the read-back cannot say which one this write
        // made, and the change stays pending.
        addBranch(R"({"documentId":"branch-4","name":"Este"})");
        addBranch(R"({"documentId":"branch-5","name":"este"})");
    };
    EXPECT_EQ(failureOf(service.execute({Intent::CreateBranch{named("Este")}})), Case::pending);
    EXPECT_TRUE(service.pending());
    EXPECT_EQ(failureOf(service.recover()), Case::pending) << "still not proven";
    EXPECT_TRUE(service.pending());

    // Giving it up waits until no request can still be on its way.
    try {
        // The refusal is caught as `ZeltoDescribedError` and told by its text, not by a `Case`.
        ConnectedTest::await(service.release("prueba"));
        ADD_FAILURE() << "released too early";
    } catch (const ZeltoDescribedError& error) {
        EXPECT_EQ(error.description(), "El cambio aún podría llegar a Quembino. Vuelve a consultar en unos minutos.");
    }
    EXPECT_TRUE(service.pending());
    // Only the clock moves, to 12:10; the same call that was refused just before now goes through.
    service.now = [] { return QDateTime(QDate(2026, 3, 14), QTime(12, 10), Qt::UTC); };
    EXPECT_EQ(ConnectedTest::await(service.release("Quembino no la muestra")),
              "Se liberó el cambio pendiente: Quembino no lo muestra. Puedes hacerlo de nuevo.");
    EXPECT_EQ(service.pending(), std::nullopt);
    // Holds just the reason of the release that worked; the earlier "prueba" attempt left no
    // trace.
    EXPECT_EQ(service.journal().releasedReasons(service.owner()), QStringList{"Quembino no la muestra"});
}

// No `onWrite` is set for the rows, so the read-back never shows the branch and the reply to the
// write decides. A definite refusal drops the record; a reply that leaves the outcome open keeps
// it.
TEST_F(OrganizationServiceTest, TheRefusalTableAfterAReadBackThatShowsNothing)
{
    struct Row {
        int64_t status;
        const char* body;
        std::optional<Case> error;
        bool kept;
    };
    // A 409 is final without a code but stays open with SCOPE_CHANGED. A code that is not text,
    // like 7, is treated as a plain refusal. Even a 200 stays pending, because success is taken
    // from the read-back and not from the status.
    const std::vector<Row> rows = {
        {422, R"({"code":"seat_capacity_exceeded"})", Case::capacity, false},
        {409, R"({"code":"SCOPE_CHANGED"})", Case::pending, true},
        {409, "", Case::server, false},
        {400, R"({"code":7})", Case::server, false},
        {500, "", Case::pending, true},
        {200, "{}", Case::pending, true},
        {302, "", Case::pending, true},
    };
    // Gives each row its own name, "Nueva 1", "Nueva 2" and so on.
    int number = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.status);
        writeReply = {row.body, row.status};
        EXPECT_EQ(failureOf(service.execute({Intent::CreateBranch{named(QStringLiteral("Nueva %1").arg(++number))}})),
                  row.error);
        EXPECT_EQ(service.pending().has_value(), row.kept);
        // A kept change has to be released before the next row, which would otherwise be refused
        // because one is already pending.
        if (row.kept) {
            service.now = [] { return QDateTime(QDate(2026, 3, 14), QTime(13, 0), Qt::UTC); };
            EXPECT_EQ(ConnectedTest::await(service.release("prueba")),
                      "Se liberó el cambio pendiente: Quembino no lo muestra. Puedes hacerlo de nuevo.");
            // Back to noon, so that the next row records its change at 12:00 and 13:00 is again an
            // hour later. With the clock left at 13:00, the next release would come too early.
            service.now = [] { return QDateTime(QDate(2026, 3, 14), QTime(12, 0), Qt::UTC); };
        }
    }
    // 400 while the read-back shows the change: confirmed.
    writeReply = {"", 400};
    // The same 400 that ended as `server` in the table is now overruled by the stored branch: what
    // the read-back shows outweighs the status.
    onWrite = [this](const ZeltoOrganizationAdminRequest&) {
        edit("/api/branches", [](JsonValue& j) { at(j, {"data"}).push(parseJson(R"({"documentId":"b-9","name":"Oeste"})")); });
    };
    EXPECT_EQ(ConnectedTest::await(service.execute({Intent::CreateBranch{named("Oeste")}})),
              "Sucursal creada con sus datos confirmados.");
}

}  // namespace
