// Cost of the "Administración POS" pane over a company of 200 branches, 40
// registers in the branch, 5,000 operators with 3 memberships each and
// 1,000 invitations.
//
// BM_SnapshotAndOperators: the three reads answered at once from memory,
// decoded and checked into a snapshot (snapshot()), then the pane shown
// offscreen at 1024 × 700 on "Operadores" and drawn.
// BM_Baseline, in the same run: a bare simdjson on-demand walk of the three
// bodies plus a bare QAbstractListModel of the 5,000 names in a QListView,
// shown and drawn. Goal: within 3 times the baseline.

#include <benchmark/benchmark.h>

#include <QAbstractListModel>
#include <QApplication>
#include <QListView>
#include <QTemporaryDir>

#include "BaselineWalk.h"
#include "admin/organization/screen/ZeltoOrganizationAdminView.h"

namespace {

constexpr int kBranches = 200;
constexpr int kRegisters = 40;
constexpr int kMembers = 5'000;
constexpr int kInvitations = 1'000;

QByteArray number(int n)
{
    return QByteArray::number(n);
}

// Ids run from branch-1 to branch-200, the same range that teamBody() uses for scopes and
// memberships, so every branch a member names exists here. The comma goes before each row but the
// first, which keeps the array valid JSON.
QByteArray branchesBody()
{
    QByteArray body = "{\"data\":[";
    for (int i = 1; i <= kBranches; ++i)
        body += QByteArray(i > 1 ? "," : "") + "{\"documentId\":\"branch-" + number(i) + "\",\"name\":\"Sucursal " + number(i) +
                "\",\"phone\":\"55 1000 " + number(i) + "\",\"address\":{\"street\":\"Av. Juárez " + number(i) +
                "\",\"city\":\"Puebla\",\"country\":\"MX\"}}";
    return body + "],\"meta\":{\"source\":\"tenant-populate\"}}";
}

// All forty registers belong to branch-1, the branch set in service(), and reg-1, the register its
// scope is built with, is among them.
QByteArray registersBody()
{
    QByteArray body = "{\"data\":[";
    for (int i = 1; i <= kRegisters; ++i)
        body += QByteArray(i > 1 ? "," : "") + "{\"documentId\":\"reg-" + number(i) + "\",\"name\":\"Caja " + number(i) +
                "\",\"code\":\"C-" + number(i) + "\",\"active\":true,\"branchDocumentId\":\"branch-1\"}";
    return body + "],\"meta\":{\"branchDocumentId\":\"branch-1\",\"administrationReadOnly\":true}}";
}

// Builds members, invitations and branches in one object. The counts multiply: 5,000 members with
// three memberships each put 15,000 membership objects in this body, so it is by far the largest
// of the three.
QByteArray teamBody()
{
    QByteArray body = "{\"data\":{\"members\":[";
    for (int i = 1; i <= kMembers; ++i) {
        const QByteArray id = "m-" + number(i);
        QByteArray access;
        QByteArray scoped;
        for (int b = 1; b <= 3; ++b) {
            // The modulo keeps the branch number within 1 to 200 and gives each member three
            // different, consecutive branches. Member 1 gets 3, 4 and 5; member 198 gets 200, then
            // wraps to 1 and 2.
            const QByteArray branch = "branch-" + number((i + b) % kBranches + 1);
            access += QByteArray(b > 1 ? "," : "") + "{\"documentId\":\"" + id + "-" + number(b) +
                      "\",\"role\":\"Supervisor\",\"branchDocumentId\":\"" + branch + "\",\"suspended\":false}";
            // The separator carries the opening quote of the next id, so the joined text becomes
            // "branch-3","branch-4","branch-5" and can go straight between the brackets of
            // scopeBranchDocumentIds.
            scoped += QByteArray(b > 1 ? ",\"" : "\"") + branch + "\"";
        }
        body += QByteArray(i > 1 ? "," : "") + "{\"documentId\":\"" + id +
                "\",\"role\":\"Supervisor\",\"scopeBranchDocumentIds\":[" + scoped +
                "],\"suspended\":false,\"isCurrentUser\":false,\"hasAdminMembership\":false,\"accessMemberships\":[" +
                access + "],\"user\":{\"id\":\"user-" + number(i) + "\",\"email\":\"operador" + number(i) +
                "@ejemplo.mx\",\"displayName\":\"Operador " + number(i) + "\"}}";
    }
    body += "],\"invitations\":[";
    for (int i = 1; i <= kInvitations; ++i)
        body += QByteArray(i > 1 ? "," : "") + "{\"documentId\":\"inv-" + number(i) + "\",\"email\":\"nuevo" + number(i) +
                "@ejemplo.mx\",\"role\":\"Ventas\",\"status\":\"pending\",\"expiresAt\":\"2030-01-01T00:00:00Z\"," +
                "\"branch\":{\"documentId\":\"branch-1\",\"name\":\"Sucursal 1\"}}";
    // Repeats the ids and names of branchesBody(). Change both loops together, or the two replies
    // will disagree about the company's branches.
    body += "],\"branches\":[";
    for (int i = 1; i <= kBranches; ++i)
        body += QByteArray(i > 1 ? "," : "") + "{\"documentId\":\"branch-" + number(i) + "\",\"name\":\"Sucursal " +
                number(i) + "\"}";
    // The ids here must agree with the context filled in by service(): user-0, tenant-1, tdoc-1
    // and branch-1. Members are numbered from 1, so none of them is user-0, which fits
    // isCurrentUser being false in every row.
    return body + "]},\"meta\":{\"canManageTeam\":true,\"currentUserId\":\"user-0\",\"role\":\"admin\","
                  "\"tenantId\":\"tenant-1\",\"tenantDocumentId\":\"tdoc-1\",\"branchDocumentId\":\"branch-1\"}}";
}

struct Replies {
    QByteArray branches = branchesBody();
    QByteArray registers = registersBody();
    QByteArray team = teamBody();
};

// The bodies are built on the first call and kept until the program ends, so references to them
// stay valid and both benchmarks work on the same bytes.
const Replies& replies()
{
    static const Replies made;
    return made;
}

// Contains no co_await, so it runs to its co_return without suspending; that is what lets a read
// finish as soon as it is asked for. A path other than the two tested gets the registers body.
QCoro::Task<ZeltoConnectedResponse> answer(ZeltoOrganizationAdminRequest request)
{
    if (request.path == QLatin1String("/api/branches"))
        co_return ZeltoConnectedResponse{replies().branches, 200};
    if (request.path == QLatin1String("/api/mobile/team"))
        co_return ZeltoConnectedResponse{replies().team, 200};
    co_return ZeltoConnectedResponse{replies().registers, 200};
}

ZeltoOrganizationAdminService service(const QString& journalFolder)
{
    ZeltoOrganizationAdminService made;
    made.context.user.id = "user-0";
    made.context.user.role = "admin";
    made.context.tenant.tenantId = "tenant-1";
    made.context.tenant.documentId = "tdoc-1";
    made.context.tenant.name = "Café Centro";
    made.context.branch.documentId = "branch-1";
    made.context.branch.name = "Sucursal 1";
    made.context.hasPOSAccess = true;
    made.context.activeModules = {"pos"};
    // Derived from the context, so it has to come after the user, tenant and branch fields above
    // are filled in.
    made.scope = made.context.scope(QStringLiteral("reg-1"));
    made.isCurrent = [] { return true; };
    made.canWrite = [] { return true; };
    // The folder is captured by value because the lambda is kept in the returned service and may
    // run after the reference parameter has gone.
    made.journal = [journalFolder] { return ZeltoOrganizationAdminJournal(journalFolder, "Administración"); };
    // A fixed clock makes every run see the same moment whatever the real date. It lies before the
    // 2030 expiry of the generated invitations, so they have not yet run out.
    made.now = [] { return QDateTime(QDate(2026, 3, 14), QTime(12, 0), Qt::UTC); };
    made.transport = [](ZeltoOrganizationAdminRequest request, ZeltoCancelToken) { return answer(std::move(request)); };
    return made;
}

void BM_SnapshotAndOperators(benchmark::State& state)
{
    // Declared outside the loop, so one folder serves every iteration and outlives each view whose
    // journal is placed in it.
    QTemporaryDir folder;
    for (auto _ : state) {
        ZeltoOrganizationAdminView::Inputs inputs{service(folder.path()), {}, {}};
        ZeltoOrganizationAdminView view(std::move(inputs));
        // The section is chosen before show(), so the first load and the first drawing already
        // concern the operators.
        view.setSection(ZeltoOrganizationAdminView::SectionID::operators);
        view.resize(1024, 700);
        // Showing it loads: the reads answer at once, so the snapshot is in
        // before the pane draws.
        view.show();
        QApplication::processEvents();
        // Guards against timing a pane that has nothing loaded. SkipWithError marks the run as
        // failed but does not leave the loop body, so the repaint below still runs.
        if (!view.model()->state().snapshot)
            state.SkipWithError("no snapshot");
        // Draws at once, inside the timed iteration, where update() would only queue the painting
        // for a later pass of the event loop.
        view.repaint();
    }
}
BENCHMARK(BM_SnapshotAndOperators)->Unit(benchmark::kMillisecond)->Iterations(3);

class Names final : public QAbstractListModel {
public:
    explicit Names(QStringList names) : m_names(std::move(names)) {}
    int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : int(m_names.size()); }
    QVariant data(const QModelIndex& index, int role) const override
    {
        return role == Qt::DisplayRole ? QVariant(m_names.at(index.row())) : QVariant();
    }

private:
    QStringList m_names;
};

void BM_Baseline(benchmark::State& state)
{
    for (auto _ : state) {
        size_t touched = 0;
        for (const QByteArray* body : {&replies().branches, &replies().registers, &replies().team}) {
            simdjson::ondemand::parser parser;
            // simdjson may read a little past the end of its input, so the body is copied into a
            // buffer with the padding it requires. Parser and buffer must both outlive the
            // document that walks them.
            const simdjson::padded_string padded(body->constData(), size_t(body->size()));
            auto document = parser.iterate(padded);
            baselineWalk(document.get_value().value(), touched);
        }
        QStringList names;
        for (int i = 1; i <= kMembers; ++i)
            names.append(QStringLiteral("Operador %1").arg(i));
        // Declared before the list so that it is destroyed after it; the view does not own its
        // model.
        Names model(std::move(names));
        QListView list;
        list.setModel(&model);
        list.resize(1024, 700);
        list.show();
        QApplication::processEvents();
        list.repaint();
        benchmark::DoNotOptimize(touched);
    }
}
BENCHMARK(BM_Baseline)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv)
{
    // Qt picks its platform plugin while QApplication is constructed, so the variable must be set
    // first. QApplication also takes its own options out of argv before the benchmark library
    // reads the rest.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
