/*
 * Exercises the organization model on top of the real service, with the transport from the
 * fixture. A test builds the model, awaits load, save, select or recovery, and reads the state,
 * where a notice reports success and a failure carries the message to show. Editing the stored
 * replies between calls plays the part of changes on the server. The host's two operations,
 * choosing a register and refreshing the session's context, are small coroutines that record their
 * use.
 */
#include "OrganizationServiceFixture.h"

#include "admin/organization/ZeltoOrganizationAdminModel.h"
#include "domain/ZeltoError.h"

namespace {

using namespace OrganizationFixture;
using Model = ZeltoOrganizationAdminModel;
using Intent = Service::Intent;

// The model over the in-memory service, with its two host operations counted.
class OrganizationModelTest : public OrganizationServiceTest {
protected:
    QStringList selected;
    // Raised before the refresh may throw, so failed refreshes count too.
    int refreshes = 0;
    bool refreshFails = false;
    // Read through the callback on each question, so flipping it takes effect without a reload.
    bool writable = true;
    std::unique_ptr<Model> model;

    // To be called after a test has adjusted the service; a second call replaces the model with
    // one that has read nothing.
    void make()
    {
        service.canWrite = [this] { return writable; };
        // The two lambdas are coroutines, so their captures live in the closures handed to the
        // model and not in the coroutine frames. Both run to the end without suspending.
        model = std::make_unique<Model>(
            service,
            [this](QString id) -> QCoro::Task<> {
                selected.append(id);
                co_return;
            },
            [this]() -> QCoro::Task<> {
                ++refreshes;
                if (refreshFails)
                    throw ZeltoError::invalid("sin contexto");
                co_return;
            });
    }
    void run(QCoro::Task<> task) { ConnectedTest::await(std::move(task)); }
    const Model::State& state() const { return model->state(); }
};

TEST_F(OrganizationModelTest, EditingNeedsAJournalASnapshotARegisterAndAFreeAccount)
{
    make();
    EXPECT_FALSE(model->canEdit()) << "nothing read yet";
    run(model->load());
    EXPECT_TRUE(state().snapshot);
    EXPECT_TRUE(state().journalAvailable);
    EXPECT_TRUE(model->canEdit());
    writable = false;
    EXPECT_FALSE(model->canEdit()) << "the account is busy";
    writable = true;

    // With no register in the scope the lists can still be read, but editing stays off.
    service.scope.registerID.reset();
    make();
    run(model->load());
    EXPECT_TRUE(state().snapshot);
    EXPECT_FALSE(model->canEdit()) << "no register chosen";
    // False tells the caller that the change was not accepted; the absence of a POST below shows
    // that it stopped before the transport.
    EXPECT_FALSE(ConnectedTest::await(model->save({Intent::CreateBranch{}}))) << "refused at once";
    EXPECT_EQ(sent.count("POST /api/branches"), 0);
}

TEST_F(OrganizationModelTest, LoadOutcomes)
{
    service.journal = [this] {
        return ZeltoOrganizationAdminJournal(folder.path() + "/no-such", "Administración");
    };
    // A journal that cannot be read (a file where its folder goes), and a
    // snapshot that can.
    QFile blocker(folder.path() + "/no-such");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    make();
    run(model->load());
    // The journal and the lists fail independently: the lists are shown, while an unreadable
    // journal is enough to block editing.
    EXPECT_TRUE(state().snapshot);
    EXPECT_FALSE(state().journalAvailable);
    EXPECT_EQ(state().failure, "Zelto no pudo verificar el registro local de solicitudes.");
    EXPECT_FALSE(model->canEdit());

    // The snapshot fails too: its message replaces the journal's.
    replies["/api/branches"].status = 500;
    run(model->load());
    EXPECT_FALSE(state().snapshot) << "the lists go";
    EXPECT_EQ(state().failure, "Quembino no aceptó el cambio. Revisa los datos e inténtalo de nuevo.");
}

TEST_F(OrganizationModelTest, AConfirmedChangeWhoseContextRefreshFails)
{
    make();
    run(model->load());
    refreshFails = true;
    // The branch joins the served list when the write arrives, so the service finds it when it
    // reads back to confirm.
    onWrite = [this](const ZeltoOrganizationAdminRequest&) {
        edit("/api/branches",
             [](JsonValue& j) { at(j, {"data"}).push(parseJson(R"({"documentId":"branch-3","name":"Sur"})")); });
    };
    ZeltoOrganizationBranchDraft sur;
    sur.name = "Sur";
    // Still true when the refresh fails: the change itself is confirmed, so a notice and a failure
    // stand side by side.
    EXPECT_TRUE(ConnectedTest::await(model->save({Intent::CreateBranch{sur}})));
    EXPECT_EQ(state().notice, "Sucursal creada con sus datos confirmados.");
    EXPECT_EQ(state().failure, "El cambio se confirmó. Vuelve a consultar la sesión para actualizar su contexto.");
    EXPECT_EQ(refreshes, 1);
    // The two branches of the fixture plus the new one.
    EXPECT_EQ(state().snapshot->branches.size(), 3u) << "read again";

    // A notice stays through a load; the next change clears it.
    run(model->load());
    EXPECT_EQ(state().notice, "Sucursal creada con sus datos confirmados.");
    // "Sur" is in the list by now, so the same draft is refused as a duplicate name.
    EXPECT_FALSE(ConnectedTest::await(model->save({Intent::CreateBranch{sur}})));
    EXPECT_EQ(state().notice, std::nullopt);
    EXPECT_EQ(state().failure, "Ya existe una sucursal con ese nombre.");
}

TEST_F(OrganizationModelTest, ALostReplyLeavesTheChangePendingUntilRecovered)
{
    make();
    run(model->load());
    run(model->recovery());
    // The three reads are those of the load: branches, registers and team.
    EXPECT_EQ(sent.size(), 3) << "nothing pending: nothing read";
    // A 500 does not tell whether the write took effect, so the change is kept as pending instead
    // of being reported as failed.
    writeReply = {"", 500};
    ZeltoOrganizationBranchDraft sur;
    sur.name = "Sur";
    EXPECT_TRUE(ConnectedTest::await(model->save({Intent::CreateBranch{sur}}))) << "the editor may close";
    EXPECT_TRUE(state().pending);
    // One unresolved change blocks further edits; it can be recovered, as below, or released.
    EXPECT_FALSE(model->canEdit());
    EXPECT_TRUE(model->canRelease());
    // The service shows it now.
    edit("/api/branches", [](JsonValue& j) { at(j, {"data"}).push(parseJson(R"({"documentId":"branch-3","name":"Sur"})")); });
    run(model->recovery());
    EXPECT_EQ(state().notice, "Sucursal creada con sus datos confirmados.");
    EXPECT_FALSE(state().pending);
    EXPECT_TRUE(model->canEdit());
}

TEST_F(OrganizationModelTest, SelectingARegister)
{
    make();
    run(model->load());
    run(model->select("reg-1"));
    EXPECT_TRUE(selected.isEmpty()) << "already this one";
    run(model->select("reg-2"));
    EXPECT_TRUE(selected.isEmpty()) << "inactive: never asked";
    EXPECT_EQ(state().failure, "La cuenta o la sucursal cambió. Abre de nuevo Cajas y operadores.");
    // Index 1 is reg-2. No load follows, so the next select succeeds only because it asks for the
    // registers again instead of relying on the lists already loaded.
    edit("/api/mobile/pos/registers", [](JsonValue& j) { at(j, {"data", "1"}).set("active", true); });
    run(model->select("reg-2"));
    EXPECT_EQ(selected, QStringList{"reg-2"});
    EXPECT_EQ(state().failure, std::nullopt);
}

}  // namespace
