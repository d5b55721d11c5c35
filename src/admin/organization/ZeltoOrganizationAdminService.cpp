/*
 * Reads an organization's branches, registers and team, and carries out changes to them with a
 * journal as the record of what is still unsettled. A change is prepared against fresh data,
 * stored in the journal, sent once, and then looked for in another fresh read; that read, not the
 * reply's status, is what confirms it. The entry is cleared only when the change is seen, proven
 * unsent or plainly refused, and otherwise it stays for recover() or release(). Replies are
 * checked against the scope and the signed-in user before use. Coroutines work on their own copy
 * of the service, so the caller's object may go while they are suspended.
 */
#include "admin/organization/ZeltoOrganizationAdminService.h"

#include <set>

#include "admin/organization/ZeltoOrganizationAdminError.h"
#include "admin/organization/ZeltoOrganizationAdminValue.h"
#include "connected/session/ZeltoConnectedJson.h"
#include "connected/session/ZeltoConnectedRole.h"
#include "domain/ZeltoError.h"
#include "platform/ZeltoClock.h"

namespace {

using Service = ZeltoOrganizationAdminService;
using Error = ZeltoOrganizationAdminError;
using Case = ZeltoOrganizationAdminError::Case;
using Command = ZeltoOrganizationAdminCommand;
using Pending = ZeltoOrganizationAdminPending;
using Request = ZeltoOrganizationAdminRequest;
using namespace ZeltoOrganizationAdminValue;

[[noreturn]] void fail(Case kind)
{
    throw Error::make(kind);
}

// Comparing sizes finds duplicates: two equal ids make a set of one against a list of two. An
// empty list passes, so a caller that needs at least one entry has to check that itself.
bool uniqueIdentifiers(const QStringList& ids)
{
    const std::set<QString> distinct(ids.begin(), ids.end());
    return distinct.size() == size_t(ids.size()) && std::all_of(ids.begin(), ids.end(), identifier);
}

template <typename Items, typename Field>
QStringList collect(const Items& items, Field field)
{
    QStringList ids;
    for (const auto& item : items)
        ids.append(field(item));
    return ids;
}

std::set<QString> asSet(const QStringList& ids)
{
    return {ids.begin(), ids.end()};
}

// Reads the reply's object; any failure to is the service's fault.
template <typename Decode>
auto decoded(const QByteArray& body, Decode&& decode) -> decltype(decode(JsonValue()))
{
    try {
        const JsonValue json = parseJson(body);
        ZeltoConnectedJson::object(json, "reply");
        return decode(json);
    } catch (const std::exception&) {
        fail(Case::invalidResponse);
    }
}

// Runs the checks of a decoded reply: a record that does not read is the
// service's fault, the checks' own refusals pass unchanged.
template <typename Check>
auto checkedReply(Check&& check) -> decltype(check())
{
    try {
        return check();
    } catch (const Error&) {
        throw;
    } catch (const std::exception&) {
        fail(Case::invalidResponse);
    }
}

// The session is checked on both sides of the await, because scope or rights can change while the
// request is out; a reply that arrives after such a change is discarded. Statuses 200 to 299 are
// decoded, and others become a server error that carries the status.
QCoro::Task<JsonValue> get(Service self, Request request, ZeltoCancelToken cancel)
{
    self.requireCurrent(false);
    auto sending = self.transport(std::move(request), cancel);
    const ZeltoConnectedResponse reply = co_await sending;
    self.requireCurrent(false);
    if (reply.status < 200 || reply.status > 299)
        throw Error::server(int(reply.status));
    co_return decoded(reply.body, [](const JsonValue& json) { return json; });
}

// Holds a read's outcome so that reads started together are all awaited.
template <typename T>
struct Outcome {
    std::optional<T> value;
    std::exception_ptr failure;
};

// Turns a task that may throw into one that reports its failure as a value. snapshot() can then
// await each of its reads before deciding which failure to raise.
template <typename T>
QCoro::Task<Outcome<T>> outcomeOf(QCoro::Task<T> task)
{
    Outcome<T> outcome;
    try {
        outcome.value = co_await task;
    } catch (...) {
        outcome.failure = std::current_exception();
    }
    co_return outcome;
}

// True when each entry has the draft's role and the given suspension, and their branches together
// equal the draft's. Entries on b1 and b2 match a draft for b2 and b1, since order is ignored, but
// not a draft for b1 alone. No entries means no match, so an absent member cannot confirm a
// change.
bool matchesAccess(const std::vector<ZeltoOrganizationMember::Access>& entries,
                   const ZeltoOrganizationOperatorDraft& draft, bool suspended)
{
    if (entries.empty())
        return false;
    std::set<QString> branches;
    for (const auto& entry : entries) {
        if (ZeltoOrganizationOperatorRoles::named(entry.role) != draft.role || entry.suspended != suspended)
            return false;
        branches.insert(entry.branchDocumentId);
    }
    return branches == asSet(draft.branchIDs);
}

// Reads the team and refuses a draft that names a branch outside the team's own list. The
// parameters are references, so the caller must keep both alive until the task ends; prepare()
// holds them in its own frame.
QCoro::Task<Service::Team> authorizedTeam(const Service& self, const ZeltoOrganizationOperatorDraft& draft)
{
    auto reading = self.team();
    Service::Team team = co_await reading;
    const std::set<QString> known = asSet(collect(team.branches, [](const auto& b) { return b.documentId; }));
    for (const QString& id : draft.branchIDs)
        if (!known.count(id))
            fail(Case::invalidFields);
    co_return team;
}

// Checks an intent against fresh data and returns the journal entry for it, without storing or
// sending anything. Creations and invitations also note the ids that already exist, so that
// verify() can later tell a new record from an old one. Updates need no such list because they are
// found by id.
QCoro::Task<Pending> prepare(Service self, Service::Intent intent)
{
    Pending entry;
    if (auto* change = std::get_if<Service::Intent::CreateBranch>(&intent.change)) {
        const auto draft = change->draft.validated();
        auto reading = self.branches();
        const auto branches = co_await reading;
        for (const auto& branch : branches)
            if (normalized(branch.name) == normalized(draft.name))
                fail(Case::duplicateBranch);
        entry.command.change = Command::CreateBranch{draft};
        entry.beforeIDs = collect(branches, [](const auto& b) { return b.documentId; });
    } else if (auto* change = std::get_if<Service::Intent::UpdateBranch>(&intent.change)) {
        const auto draft = change->draft.validated();
        auto reading = self.branches();
        const auto branches = co_await reading;
        const auto found = std::find_if(branches.begin(), branches.end(),
                                        [&](const auto& b) { return b.documentId == change->id; });
        if (found == branches.end())
            fail(Case::scope);
        // Uses the same comparison as verify(). A draft equal to the stored branch would otherwise
        // be confirmed whether or not the request had any effect.
        if (draft.matches(*found, true, true))
            fail(Case::noChanges);
        entry.command.change = Command::UpdateBranch{change->id, draft};
    } else if (auto* change = std::get_if<Service::Intent::CreateRegister>(&intent.change)) {
        const auto draft = change->draft.validated();
        // A register can be created only in the branch of the current scope, whatever branch the
        // draft names.
        if (draft.branchDocumentId != self.scope.branchID)
            fail(Case::scope);
        auto reading = self.registers(self.scope.branchID);
        const auto registers = co_await reading;
        for (const auto& each : registers)
            if (normalized(each.name) == normalized(draft.name))
                fail(Case::duplicateRegister);
        entry.command.change = Command::CreateRegister{draft};
        entry.beforeIDs = collect(registers, [](const auto& r) { return r.documentId; });
    } else if (auto* change = std::get_if<Service::Intent::Invite>(&intent.change)) {
        const QString address = ZeltoOrganizationOperatorDraft::validatedEmail(change->email);
        const auto draft = change->draft.validated();
        auto reading = authorizedTeam(self, draft);
        const Service::Team team = co_await reading;
        for (const auto& member : team.members)
            if (normalized(member.user.email) == address)
                fail(Case::duplicateOperator);
        const QDateTime now = self.now();
        for (const auto& invitation : team.invitations) {
            if (normalized(invitation.email) != address || invitation.status != QLatin1String("pending"))
                continue;
            const auto expires = invitation.expiration();
            // Only a pending invitation that has not run out blocks a new one. An invitation
            // without a readable expiry counts as still open, while one that expires exactly now
            // no longer blocks.
            if (!expires || *expires > now)
                fail(Case::duplicateOperator);
        }
        entry.command.change = Command::Invite{address, draft};
        entry.beforeIDs = collect(team.invitations, [](const auto& i) { return i.documentId; });
    } else {
        const auto& update = std::get<Service::Intent::UpdateMember>(intent.change);
        const auto draft = update.draft.validated();
        auto reading = authorizedTeam(self, draft);
        const Service::Team team = co_await reading;
        const auto found = std::find_if(team.members.begin(), team.members.end(),
                                        [&](const auto& m) { return m.documentId == update.id; });
        // A missing member and one that cannot be edited give the same refusal. The signed-in
        // user's id is passed because isEditable() decides with it.
        if (found == team.members.end() || !found->isEditable(self.context.user.id))
            fail(Case::protectedOperator);
        const auto& access = found->accessMemberships;
        const bool roleChanged = std::any_of(access.begin(), access.end(), [&](const auto& a) {
            return ZeltoOrganizationOperatorRoles::named(a.role) != draft.role;
        });
        // Evaluated only if the role is unchanged, since either difference already counts as a
        // permission change. Sets are compared, so the same branches in another order are no
        // change.
        const bool branchesChanged =
            !roleChanged &&
            asSet(collect(access, [](const auto& a) { return a.branchDocumentId; })) != asSet(draft.branchIDs);
        const bool permissionsChanged = roleChanged || branchesChanged;
        const bool anySuspended = std::any_of(access.begin(), access.end(), [](const auto& a) { return a.suspended; });
        bool suspended = found->suspended;
        bool suspensionOnly = false;
        // Without a suspension value the intent concerns permissions alone: it must change some,
        // and no access may be suspended. The stored draft then carries the member's present
        // suspension.
        if (!draft.suspended) {
            if (!permissionsChanged)
                fail(Case::noChanges);
            if (anySuspended)
                fail(Case::reactivateFirst);
        } else {
            // One differing entry is enough. With one access suspended and one active, asking for
            // suspension counts as a change and brings both into line.
            const bool suspensionChanged = std::any_of(
                access.begin(), access.end(), [&](const auto& a) { return a.suspended != *draft.suspended; });
            // Suspension and permissions cannot change together, because one request carries only
            // one of them. With the suspension value unchanged, new permissions pass only for a
            // member with no suspended access; a suspended one has to be reactivated first.
            if (suspensionChanged && permissionsChanged)
                fail(Case::separateChanges);
            if (!suspensionChanged && !permissionsChanged)
                fail(Case::noChanges);
            if (!suspensionChanged && anySuspended)
                fail(Case::reactivateFirst);
            suspended = *draft.suspended;
            suspensionOnly = suspensionChanged;
        }
        // The suspension is filled in here in each case, so memberChange() finds it set and
        // verify() knows which value to expect.
        ZeltoOrganizationOperatorDraft stored{draft.role, draft.branchIDs, suspended};
        entry.command.change = Command::UpdateMember{update.id, found->user.id, stored, suspensionOnly};
    }
    // Taken after the reads, close to the moment of sending, because releasable() measures its
    // waiting time from here.
    entry.requestedAt = ZeltoDate::fromDateTime(self.now()).secondsSinceReference;
    co_return entry;
}

// The sentence that confirms the change from a fresh read, or nothing.
QCoro::Task<std::optional<QString>> verify(Service self, Pending entry)
{
    const std::set<QString> before = asSet(entry.beforeIDs);
    if (auto* change = std::get_if<Command::CreateBranch>(&entry.command.change)) {
        auto reading = self.branches();
        const auto branches = co_await reading;
        std::vector<const ZeltoOrganizationBranch*> candidates;
        // A candidate has to be absent from the earlier ids and agree in name and phone. Two such
        // branches leave it unclear which one is ours, so nothing is confirmed. A single candidate
        // is then compared in more detail to choose between the complete and the incomplete
        // message.
        for (const auto& branch : branches)
            if (!before.count(branch.documentId) && normalized(branch.name) == normalized(change->draft.name) &&
                normalized(branch.phone) == normalized(change->draft.phone))
                candidates.push_back(&branch);
        if (candidates.size() != 1)
            co_return std::nullopt;
        if (change->draft.matches(*candidates.front(), true, false))
            co_return QStringLiteral("Sucursal creada con sus datos confirmados.");
        co_return QStringLiteral(
            "La sucursal se creó con datos incompletos. Abre Editar sucursal para completarlos.");
    }
    if (auto* change = std::get_if<Command::UpdateBranch>(&entry.command.change)) {
        auto reading = self.branches();
        const auto branches = co_await reading;
        for (const auto& branch : branches)
            if (branch.documentId == change->id && change->draft.matches(branch, true, true))
                co_return QStringLiteral("Datos de la sucursal confirmados.");
        co_return std::nullopt;
    }
    if (auto* change = std::get_if<Command::CreateRegister>(&entry.command.change)) {
        auto reading = self.registers(change->draft.branchDocumentId);
        const auto registers = co_await reading;
        int candidates = 0;
        // The register must be new, active and of the same name, and it must be the only one. With
        // none or two the change stays unconfirmed.
        for (const auto& each : registers)
            if (!before.count(each.documentId) && each.active &&
                normalized(each.name) == normalized(change->draft.name))
                ++candidates;
        if (candidates == 1)
            co_return QStringLiteral("Caja creada. Puedes seleccionarla en la lista.");
        co_return std::nullopt;
    }
    if (auto* change = std::get_if<Command::Invite>(&entry.command.change)) {
        auto reading = self.team();
        const Service::Team team = co_await reading;
        // Access is checked before invitations, so an address that already holds the requested
        // access confirms the change without one. The user ids must come down to one, as entries
        // of two different users must not be added together into a match.
        std::set<QString> holders;
        std::vector<ZeltoOrganizationMember::Access> access;
        for (const auto& member : team.members) {
            if (normalized(member.user.email) != change->email)
                continue;
            holders.insert(member.user.id);
            access.insert(access.end(), member.accessMemberships.begin(), member.accessMemberships.end());
        }
        if (holders.size() == 1 && matchesAccess(access, change->draft, false))
            co_return QStringLiteral("El operador ya tiene acceso con los permisos indicados.");
        // Branch ids are gathered from new pending invitations with the right address and role,
        // and must equal the draft's set. For a draft on b1 and b2, an invitation for b1 alone
        // confirms nothing.
        std::set<QString> invited;
        for (const auto& invitation : team.invitations)
            if (!before.count(invitation.documentId) && normalized(invitation.email) == change->email &&
                ZeltoOrganizationOperatorRoles::named(invitation.role) == change->draft.role &&
                invitation.status == QLatin1String("pending") && invitation.branch)
                invited.insert(invitation.branch->documentId);
        if (invited == asSet(change->draft.branchIDs))
            co_return QStringLiteral("Invitación registrada. La entrega depende del servicio de correo.");
        co_return std::nullopt;
    }
    const auto& change = std::get<Command::UpdateMember>(entry.command.change);
    auto reading = self.team();
    const Service::Team team = co_await reading;
    // Entries are gathered by user id rather than by the member record's id, so they are judged
    // together even if the user appears in several records.
    std::vector<ZeltoOrganizationMember::Access> access;
    for (const auto& member : team.members)
        if (member.user.id == change.userID)
            access.insert(access.end(), member.accessMemberships.begin(), member.accessMemberships.end());
    if (matchesAccess(access, change.draft, change.draft.suspended.value_or(false)))
        co_return QStringLiteral("Permisos del operador confirmados.");
    co_return std::nullopt;
}

// Statuses taken as proof that the service turned the change down. Others, such as 500, leave open
// whether it was applied, so the entry stays pending.
bool refusalStatus(int64_t status)
{
    return status == 400 || status == 401 || status == 403 || status == 404 || status == 409 || status == 422;
}

// A body that is not JSON, is not an object or has no string "code" gives no value. The caller
// then relies on the status alone.
std::optional<QString> refusalCode(const QByteArray& body)
{
    try {
        const JsonValue json = parseJson(body);
        if (!json.isObject())
            return std::nullopt;
        const JsonValue* code = json.find("code");
        if (code && code->isString())
            return code->toQString();
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

// Runs one change from check to settlement. The journal must hold nothing for this owner at the
// start, so a second change cannot begin while the first is unsettled. Once the entry is stored,
// each way out either clears it for a stated reason or leaves it for settle() to resolve.
QCoro::Task<QString> executeTask(Service self, Service::Intent intent, ZeltoCancelToken cancel)
{
    self.requireCurrent(true);
    const ZeltoOrganizationAdminJournal journal = self.journal();
    const auto owner = self.owner();
    // Taken before the pending check and kept in the coroutine's frame until the task ends. It
    // therefore spans the check, the store and the clear, with the awaits between them.
    const auto lease = journal.acquire(owner);
    if (journal.pending(owner))
        fail(Case::pending);
    auto preparing = prepare(self, std::move(intent));
    const Pending entry = co_await preparing;
    const Request request = entry.command.request();
    // The last point where cancelling has an effect: nothing is stored yet, so stopping here
    // leaves no entry behind. The session is checked again because prepare() has awaited reads
    // since the first check.
    cancel.throwIfCancelled();
    self.requireCurrent(true);
    // Has to come before the send. If the process stops or the reply is lost afterwards, the entry
    // is what lets a later read find out what happened.
    journal.store(entry, *lease);

    std::optional<ZeltoConnectedResponse> reply;
    bool neverLeft = false;
    try {
        // Once stored, nothing cancels the send: the reply is what settles it.
        auto sending = self.transport(request, ZeltoCancelToken());
        reply = co_await sending;
    } catch (...) {
        // Without a callback to prove otherwise, a transport failure counts as possibly sent, and
        // the flow goes on to verification with no reply.
        neverLeft = self.provesNotSent && self.provesNotSent(std::current_exception());
    }
    if (neverLeft) {
        // Proven not sent: kept, it would only block this user's changes
        // with nothing to find at the service.
        journal.clear(entry, *lease);
        throw ZeltoError::invalid(QStringLiteral("Zelto no pudo enviar el cambio. Revisa tu conexión."));
    }
    // A throw here leaves the entry in the journal, since the change may have been applied. Write
    // permission is not asked for again, because only reads follow.
    self.requireCurrent(false);

    std::optional<QString> sentence;
    bool unread = false;
    try {
        auto verifying = verify(self, entry);
        sentence = co_await verifying;
    } catch (...) {
        unread = true;
    }
    // Seeing the change in fresh data settles it whatever the reply was, so a lost reply or an
    // error status can still end in a confirmation.
    if (sentence) {
        journal.clear(entry, *lease);
        co_return *sentence;
    }
    if (unread) {
        self.requireCurrent(false);
        fail(Case::pending);
    }
    // Without a clear refusal the outcome is unknown. A 200 whose change does not show yet ends
    // here as well, as pending rather than as success.
    if (!reply || !refusalStatus(reply->status))
        fail(Case::pending);
    const auto code = refusalCode(reply->body);
    // This code keeps the entry although its status is a refusal, so the change has to be settled
    // through recover() or release().
    if (code == QLatin1String("SCOPE_CHANGED"))
        fail(Case::pending);
    journal.clear(entry, *lease);
    if (code == QLatin1String("seat_capacity_exceeded"))
        fail(Case::capacity);
    throw Error::server(int(reply->status));
}

// Serves both recover(), which passes no reason, and release(), which passes one. Verification
// comes first either way, so a change that did reach the service is confirmed instead of released.
// If that read throws, the error passes on and the entry is left as it was.
QCoro::Task<QString> settle(Service self, std::optional<QString> releaseReason)
{
    self.requireCurrent(false);
    const ZeltoOrganizationAdminJournal journal = self.journal();
    const auto owner = self.owner();
    const auto lease = journal.acquire(owner);
    const auto entry = journal.pending(owner);
    if (!entry)
        fail(Case::noChanges);
    auto verifying = verify(self, *entry);
    const auto sentence = co_await verifying;
    if (sentence) {
        journal.clear(*entry, *lease);
        co_return *sentence;
    }
    if (!releaseReason)
        fail(Case::pending);
    // The journal gives up the entry only after the waiting time, as a request still on its way
    // could yet be applied and the user might then repeat it.
    if (!self.releasable(*entry))
        throw ZeltoError::invalid(QStringLiteral("El cambio aún podría llegar a Quembino. Vuelve a consultar en "
                                                 "unos minutos."));
    journal.release(*entry, *releaseReason, self.now(), *lease);
    co_return QStringLiteral("Se liberó el cambio pendiente: Quembino no lo muestra. Puedes hacerlo de nuevo.");
}

}  // namespace

bool ZeltoOrganizationAdminService::isAdministrator() const
{
    return ZeltoConnectedRole::isAdministrator(context.user.role) && context.hasPOSAccess &&
           context.activeModules.contains(QStringLiteral("pos"));
}

ZeltoOrganizationAdminJournal::Owner ZeltoOrganizationAdminService::owner() const
{
    return ZeltoOrganizationAdminJournal::Owner::of(scope, context.user.id);
}

// Permission is judged before scope, so a user without the role gets that refusal even when the
// session has also changed. The scope is rebuilt from the context and must equal the one held
// here. Writes also need a valid register id and the account's consent; reads work without a
// register.
void ZeltoOrganizationAdminService::requireCurrent(bool write) const
{
    if (!isAdministrator())
        fail(Case::permission);
    if (context.scope(scope.registerID) != scope || !isCurrent || !isCurrent())
        fail(Case::scope);
    if (write && (!scope.registerID || !identifier(*scope.registerID) || !canWrite || !canWrite()))
        fail(Case::scope);
}

QCoro::Task<std::vector<ZeltoOrganizationBranch>> ZeltoOrganizationAdminService::branches(ZeltoCancelToken cancel) const
{
    // Copied before the first suspension, so the rest of the coroutine does not touch `this`,
    // which may be gone by then.
    const Service self = *this;
    auto reading = get(self, Request::branches(), cancel);
    const JsonValue json = co_await reading;
    co_return checkedReply([&] {
        using namespace ZeltoConnectedJson;
        std::vector<ZeltoOrganizationBranch> branches;
        for (const JsonValue& item : requiredArray(json, "data"))
            branches.push_back(ZeltoOrganizationWire::branchFromJson(item));
        const JsonValue& meta = object(required(json, "meta"), "meta");
        if (requiredString(meta, "source") != QLatin1String("tenant-populate"))
            fail(Case::invalidResponse);
        const QStringList ids = collect(branches, [](const auto& b) { return b.documentId; });
        // The scope's own branch has to be in the list, so an empty list is refused here although
        // uniqueIdentifiers() would accept it.
        if (!ids.contains(self.scope.branchID) || !uniqueIdentifiers(ids))
            fail(Case::invalidResponse);
        for (const auto& branch : branches)
            if (clean(branch.name).isEmpty())
                fail(Case::invalidResponse);
        return branches;
    });
}

QCoro::Task<std::vector<ZeltoConnectedRegister>> ZeltoOrganizationAdminService::registers(QString branchID,
                                                                                         ZeltoCancelToken cancel) const
{
    const Service self = *this;
    Request request = Request::registers(branchID);
    auto reading = get(self, std::move(request), cancel);
    const JsonValue json = co_await reading;
    co_return checkedReply([&] {
        using namespace ZeltoConnectedJson;
        std::vector<ZeltoConnectedRegister> registers;
        for (const JsonValue& item : requiredArray(json, "data"))
            registers.push_back(fromJson<ZeltoConnectedRegister>(item));
        const JsonValue& meta = object(required(json, "meta"), "meta");
        // The reply must declare itself an administration reading and repeat the branch asked for,
        // and each register must belong to that branch. An empty list is accepted: a branch may
        // have no registers.
        const bool readOnly = requiredBool(meta, "administrationReadOnly");
        if (!readOnly || requiredString(meta, "branchDocumentId") != branchID ||
            !uniqueIdentifiers(collect(registers, [](const auto& r) { return r.documentId; })))
            fail(Case::invalidResponse);
        for (const auto& each : registers)
            if (each.branchDocumentId != branchID)
                fail(Case::invalidResponse);
        return registers;
    });
}

QCoro::Task<ZeltoOrganizationAdminService::Team> ZeltoOrganizationAdminService::team(ZeltoCancelToken cancel) const
{
    const Service self = *this;
    auto reading = get(self, Request::team(), cancel);
    const JsonValue json = co_await reading;
    using namespace ZeltoConnectedJson;
    struct Meta {
        bool canManageTeam;
        QString currentUserId, role, tenantId, tenantDocumentId, branchDocumentId;
    };
    Team team;
    // The lambda fills `team` by reference and returns only the meta fields. Scope and permission
    // are judged after it, so a reply for another tenant, user or branch is reported as such
    // before the details of its records are examined.
    const Meta meta = checkedReply([&] {
        const JsonValue& data = object(required(json, "data"), "data");
        for (const JsonValue& item : requiredArray(data, "members"))
            team.members.push_back(ZeltoOrganizationWire::memberFromJson(item));
        for (const JsonValue& item : requiredArray(data, "invitations"))
            team.invitations.push_back(ZeltoOrganizationWire::invitationFromJson(item));
        for (const JsonValue& item : requiredArray(data, "branches"))
            team.branches.push_back(ZeltoOrganizationWire::branchReferenceFromJson(item));
        const JsonValue& meta = object(required(json, "meta"), "meta");
        return Meta{requiredBool(meta, "canManageTeam"),    requiredString(meta, "currentUserId"),
                    requiredString(meta, "role"),           requiredString(meta, "tenantId"),
                    requiredString(meta, "tenantDocumentId"), requiredString(meta, "branchDocumentId")};
    });
    if (meta.tenantId != self.scope.tenantID || meta.tenantDocumentId != self.scope.tenantDocumentID ||
        meta.currentUserId != self.context.user.id || meta.branchDocumentId != self.scope.branchID)
        fail(Case::scope);
    if (!meta.canManageTeam || !ZeltoConnectedRole::isAdministrator(meta.role))
        fail(Case::permission);
    if (!uniqueIdentifiers(collect(team.members, [](const auto& m) { return m.documentId; })) ||
        !uniqueIdentifiers(collect(team.invitations, [](const auto& i) { return i.documentId; })) ||
        !uniqueIdentifiers(collect(team.branches, [](const auto& b) { return b.documentId; })))
        fail(Case::invalidResponse);
    for (const auto& member : team.members) {
        const auto& access = member.accessMemberships;
        const QStringList scoped = member.scopeBranchDocumentIds;
        // A member without any access entry is refused. prepare() relies on this, because its
        // any_of tests would find no difference in an empty list.
        if (!identifier(member.user.id) || access.empty() ||
            !uniqueIdentifiers(collect(access, [](const auto& a) { return a.documentId; })) ||
            !uniqueIdentifiers(scoped) ||
            !std::all_of(access.begin(), access.end(), [](const auto& a) { return identifier(a.branchDocumentId); }))
            fail(Case::invalidResponse);
    }
    co_return team;
}

QCoro::Task<ZeltoOrganizationSnapshot> ZeltoOrganizationAdminService::snapshot(ZeltoCancelToken cancel) const
{
    const Service self = *this;
    // The reads share a token of their own, so that one failure ends the
    // others without cancelling the caller's work.
    const ZeltoCancelToken reads;
    ZeltoCancelNotifier* inner = reads.notifier();
    // Connected before the state is checked, so a cancellation that came earlier is caught by the
    // check and a later one by the signal. Using `inner` as the context object ends the connection
    // when that notifier is destroyed.
    QObject::connect(cancel.notifier(), &ZeltoCancelNotifier::cancelled, inner, [inner] { inner->cancel(); });
    if (cancel.isCancelled())
        reads.cancel();
    // QCoro tasks start when they are created, so the three reads run side by side and the awaits
    // below only collect them.
    auto branchesRead = outcomeOf(self.branches(reads));
    auto registersRead = outcomeOf(self.registers(self.scope.branchID, reads));
    auto teamRead = outcomeOf(self.team(reads));
    auto branches = co_await branchesRead;
    if (branches.failure)
        reads.cancel();
    auto registers = co_await registersRead;
    if (registers.failure)
        reads.cancel();
    auto team = co_await teamRead;
    // The order matters when one failure cancels the rest: if the branches fail, their error is
    // raised and not the cancellation it caused in the registers or the team. Past this loop all
    // three values are present.
    for (const std::exception_ptr& failure : {branches.failure, registers.failure, team.failure})
        if (failure)
            std::rethrow_exception(failure);
    co_return ZeltoOrganizationSnapshot{std::move(*branches.value), std::move(*registers.value),
                                        std::move(team.value->members), std::move(team.value->invitations)};
}

std::optional<ZeltoOrganizationAdminPending> ZeltoOrganizationAdminService::pending() const
{
    requireCurrent(false);
    return journal().pending(owner());
}

// Returns normally if the register is in the scope's branch and active. One that is missing or
// inactive throws scope, which the model's select() turns into its message.
QCoro::Task<> ZeltoOrganizationAdminService::verifyActiveRegister(QString registerID) const
{
    const Service self = *this;
    auto reading = self.registers(self.scope.branchID);
    const auto registers = co_await reading;
    for (const auto& each : registers)
        if (each.documentId == registerID && each.active)
            co_return;
    fail(Case::scope);
}

QCoro::Task<QString> ZeltoOrganizationAdminService::execute(Intent intent, ZeltoCancelToken cancel) const
{
    return executeTask(*this, std::move(intent), std::move(cancel));
}

QCoro::Task<QString> ZeltoOrganizationAdminService::recover() const
{
    return settle(*this, std::nullopt);
}

QCoro::Task<QString> ZeltoOrganizationAdminService::release(QString reason) const
{
    return settle(*this, std::move(reason));
}

// The limit itself counts as enough time. If the clock has been set back before the recorded
// moment, the difference is negative and the change is not releasable yet.
bool ZeltoOrganizationAdminService::releasable(const ZeltoOrganizationAdminPending& pending) const
{
    const QDateTime recorded = ZeltoDate{pending.requestedAt}.toDateTime();
    return now().toMSecsSinceEpoch() - recorded.toMSecsSinceEpoch() >=
           std::chrono::duration_cast<std::chrono::milliseconds>(kReleaseAfter).count();
}
