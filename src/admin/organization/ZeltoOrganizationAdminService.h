#pragma once

#include <chrono>
#include <exception>
#include <functional>
#include <optional>
#include <variant>

#include <QDateTime>
#include <QString>

#include <qcoro/qcorotask.h>

#include "admin/organization/ZeltoOrganizationAdminJournal.h"
#include "admin/organization/ZeltoOrganizationAdminRequest.h"
#include "admin/organization/ZeltoOrganizationSnapshot.h"
#include "connected/session/ZeltoCancelToken.h"
#include "connected/session/ZeltoConnectedContext.h"
#include "connected/session/ZeltoConnectedRequest.h"

// The organization pane's only way to the web service and to its journal:
// the checked reads of branches, registers and operators, and the changes,
// each journalled before it is sent once and confirmed by reading again.
// A value: every operation works on a copy of it, so a pane may go while
// one runs.
class ZeltoOrganizationAdminService {
public:
    // Sends one request and gives the reply whatever its status; throws
    // when it cannot.
    using Transport =
        std::function<QCoro::Task<ZeltoConnectedResponse>(ZeltoOrganizationAdminRequest, ZeltoCancelToken)>;

    // What the pane asks for, as typed; prepare() checks and cleans it.
    struct Intent {
        struct CreateBranch {
            ZeltoOrganizationBranchDraft draft;
        };
        struct UpdateBranch {
            QString id;
            ZeltoOrganizationBranchDraft draft;
        };
        struct CreateRegister {
            ZeltoOrganizationRegisterDraft draft;
        };
        struct Invite {
            QString email;
            ZeltoOrganizationOperatorDraft draft;
        };
        struct UpdateMember {
            QString id;
            ZeltoOrganizationOperatorDraft draft;
        };
        std::variant<CreateBranch, UpdateBranch, CreateRegister, Invite, UpdateMember> change;
    };

    // The operators' read: members, invitations and the branches they may use.
    struct Team {
        std::vector<ZeltoOrganizationMember> members;
        std::vector<ZeltoOrganizationInvitation> invitations;
        std::vector<ZeltoOrganizationBranchReference> branches;
    };

    // No request can still be on its way this long after it was recorded
    // (the write gives up after 45 s): a change the service's data still
    // lacks by then is not going to arrive, and giving it up never sends it
    // again.
    static constexpr std::chrono::minutes kReleaseAfter{10};

    ZeltoConnectedContext context;
    ZeltoConnectedScope scope;
    std::function<bool()> isCurrent;
    std::function<bool()> canWrite;
    std::function<ZeltoOrganizationAdminJournal()> journal = &ZeltoOrganizationAdminJournal::inApplicationSupport;
    Transport transport;
    // Whether a failure of the transport proves that nothing of the request
    // left (refused before sending, or a connection that never opened).
    std::function<bool(const std::exception_ptr&)> provesNotSent;
    // Wall time, UTC.
    std::function<QDateTime()> now;

    // An administrator with POS access in a company with the "pos" module.
    bool isAdministrator() const;
    ZeltoOrganizationAdminJournal::Owner owner() const;

    // The three reads started together, awaited in order; the first
    // failure in that order is thrown and the others are cancelled.
    QCoro::Task<ZeltoOrganizationSnapshot> snapshot(ZeltoCancelToken cancel = {}) const;
    // The recorded change, read without the lock.
    std::optional<ZeltoOrganizationAdminPending> pending() const;
    // scope unless the register is an active register of the branch.
    QCoro::Task<> verifyActiveRegister(QString registerID) const;

    // One change end to end; its confirmation sentence.
    QCoro::Task<QString> execute(Intent intent, ZeltoCancelToken cancel = {}) const;
    // Settles the recorded change by reading only; never sends it again.
    QCoro::Task<QString> recover() const;
    // Gives the recorded change up once a read shows it absent and
    // kReleaseAfter has passed since it was recorded; keeps it with
    // `reason`. A read that shows it applied settles it instead.
    QCoro::Task<QString> release(QString reason) const;
    // Whether release() may be offered for `pending` now.
    bool releasable(const ZeltoOrganizationAdminPending& pending) const;

    // The reads, each checked against this company, branch and user.
    QCoro::Task<std::vector<ZeltoOrganizationBranch>> branches(ZeltoCancelToken cancel = {}) const;
    QCoro::Task<std::vector<ZeltoConnectedRegister>> registers(QString branchID, ZeltoCancelToken cancel = {}) const;
    QCoro::Task<Team> team(ZeltoCancelToken cancel = {}) const;

    // The gate of every operation: permission, then scope.
    void requireCurrent(bool write) const;
};
