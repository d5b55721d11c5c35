/*
 * Answers the branch, register and team administration requests of a fake service from lists held
 * in memory, so a later read shows what earlier writes changed. The constructor registers the
 * routes, and their handlers go through two gates: read() checks the authorisation and then builds
 * the body, while write() also parses the request, takes the pending fault and only then applies
 * the change. Applied changes are logged in m_applied, while m_writes counts attempts. The
 * register list belongs to the account object, so both share it.
 */
#include "support/FakeServiceOrganization.h"

#include "support/FakeServiceAccount.h"

namespace {

using Reply = FakeService::Reply;

// A missing key and a value that is not a string both give an empty string, so callers cannot tell
// them apart from an empty text.
QString textOrganization(const JsonValue& json, const char* key)
{
    const JsonValue* value = json.find(key);
    return value && value->isString() ? value->toQString() : QString();
}

JsonValue strings(const QStringList& items)
{
    JsonValue array = JsonValue::emptyArray();
    for (const QString& item : items)
        array.push(JsonValue(item));
    return array;
}

// An array under "branchDocumentIds" wins over the single "branchDocumentId". An empty array gives
// an empty list, but a body with neither key gives a list of one empty id, so callers still loop
// once.
QStringList branchesOf(const JsonValue& body)
{
    if (const JsonValue* many = body.find("branchDocumentIds"); many && many->isArray()) {
        QStringList ids;
        for (const JsonValue& id : many->array())
            ids.append(id.toQString());
        return ids;
    }
    return {textOrganization(body, "branchDocumentId")};
}

}  // namespace

// The handlers capture `this`, so this object must stay alive and in place for as long as the
// service can call them.
FakeServiceOrganization::FakeServiceOrganization(FakeService& service, FakeServiceAccount& account)
    : m_service(service), m_account(account)
{
    branches = {branch("branch-1", "Centro")};
    m_service.on("GET", "/api/branches", [this](const auto& request) {
        // The inner lambda runs only once read() accepts the request, so it lists the branches as
        // they are at that moment.
        return read(request, [this] {
            return JsonValue(JsonValue::Object{{"data", JsonValue(branches)},
                                               {"meta", JsonValue(JsonValue::Object{{"source", "tenant-populate"}})}});
        });
    });
    m_service.on("POST", "/api/branches", [this](const auto& request) {
        return write(request, [this](const JsonValue& body) {
            JsonValue made = body;
            // Overwrites any id the client sent. The serial is shared with registers and
            // invitations: if a branch takes 1, the next register is "reg-new-2".
            made.set("documentId", QStringLiteral("branch-new-%1").arg(++m_serial));
            branches.push_back(made);
            m_applied.append(QStringLiteral("branch ") + textOrganization(body, "name"));
            return Reply::json(201, JsonValue(JsonValue::Object{{"data", made}}));
        });
    });
    m_service.onPrefix("PUT", "/api/branches/", [this](const auto& request) {
        // What follows the prefix is the id: "/api/branches/branch-1" gives "branch-1".
        const QString id = request.path.mid(QStringLiteral("/api/branches/").size());
        return write(request, [this, id](const JsonValue& body) {
            for (JsonValue& each : branches)
                if (textOrganization(each, "documentId") == id) {
                    // The body replaces the whole branch, so fields it leaves out are lost. The id
                    // is put back from the path, or later lookups could not find the branch.
                    JsonValue changed = body;
                    changed.set("documentId", id);
                    each = changed;
                    m_applied.append(QStringLiteral("branch update ") + id + u' ' + textOrganization(body, "name"));
                    return Reply::json(200, JsonValue(JsonValue::Object{{"data", changed}}));
                }
            return Reply::empty(404);
        });
    });
    m_service.on("GET", "/api/mobile/pos/registers", [this](const auto& request) {
        const auto branch = request.queryValue("branch");
        // Two forms share this path. Without both administration=1 and a branch, the request gets
        // the register list of all branches; that form checks the token itself and bypasses
        // read(), so it does not use up a pending cut read.
        if (request.queryValue("administration") != QStringLiteral("1") || !branch) {
            if (!m_account.authorised(request))
                return Reply::empty(401);
            return Reply::json(200, JsonValue(JsonValue::Object{{"data", m_account.registers}}));
        }
        return read(request, [this, branch] {
            JsonValue listed = JsonValue::emptyArray();
            for (const JsonValue& each : m_account.registers.array())
                if (textOrganization(each, "branchDocumentId") == *branch)
                    listed.push(each);
            return JsonValue(JsonValue::Object{
                {"data", listed},
                {"meta", JsonValue(JsonValue::Object{{"branchDocumentId", *branch},
                                                     {"administrationReadOnly", true}})}});
        });
    });
    m_service.on("POST", "/api/mobile/pos/registers", [this](const auto& request) {
        return write(request, [this](const JsonValue& body) {
            const QString id = QStringLiteral("reg-new-%1").arg(++m_serial);
            JsonValue made = FakeServiceAccount::makeRegister(id, textOrganization(body, "name"), textOrganization(body, "branchDocumentId"));
            // Without a code the register takes its id in capitals, "reg-new-2" becoming
            // "REG-NEW-2".
            made.set("code", textOrganization(body, "code").isEmpty() ? id.toUpper() : textOrganization(body, "code"));
            m_account.registers.push(made);
            m_applied.append(QStringLiteral("register ") + textOrganization(body, "name"));
            return Reply::json(201, JsonValue(JsonValue::Object{{"data", made}}));
        });
    });
    m_service.on("GET", "/api/mobile/team", [this](const auto& request) {
        return read(request, [this] {
            // The context must hold "user", "tenant" and "branch", because the results of find()
            // are dereferenced below without a check.
            const JsonValue& context = m_account.context;
            JsonValue references = JsonValue::emptyArray();
            // Reduces each branch to its id and name, whatever else a created or updated branch
            // carries.
            for (const JsonValue& each : branches)
                references.push(JsonValue(
                    JsonValue::Object{{"documentId", textOrganization(each, "documentId")}, {"name", textOrganization(each, "name")}}));
            return JsonValue(JsonValue::Object{
                {"data", JsonValue(JsonValue::Object{{"members", JsonValue(members)},
                                                     {"invitations", JsonValue(invitations)},
                                                     {"branches", references}})},
                {"meta", JsonValue(JsonValue::Object{
                             {"canManageTeam", true},
                             {"currentUserId", textOrganization(*context.find("user"), "id")},
                             {"role", role},
                             {"tenantId", textOrganization(*context.find("tenant"), "tenantId")},
                             {"tenantDocumentId", textOrganization(*context.find("tenant"), "documentId")},
                             {"branchDocumentId", textOrganization(*context.find("branch"), "documentId")}})}});
        });
    });
    m_service.on("POST", "/api/mobile/team/invite", [this](const auto& request) {
        return write(request, [this](const JsonValue& body) {
            // Makes one invitation per branch, each with its own serial and log entry, so inviting
            // one address to two branches adds two pending invitations.
            for (const QString& id : branchesOf(body)) {
                // An id that matches no branch stays as the name.
                QString name = id;
                for (const JsonValue& each : branches)
                    if (textOrganization(each, "documentId") == id)
                        name = textOrganization(each, "name");
                invitations.push_back(JsonValue(JsonValue::Object{
                    {"documentId", QStringLiteral("inv-%1").arg(++m_serial)},
                    {"email", textOrganization(body, "email")},
                    {"role", textOrganization(body, "role")},
                    {"status", "pending"},
                    {"branch", JsonValue(JsonValue::Object{{"documentId", id}, {"name", name}})}}));
                m_applied.append(QStringLiteral("invitation ") + textOrganization(body, "email") + u' ' + id);
            }
            return Reply::json(201, JsonValue(JsonValue::Object{{"ok", true}}));
        });
    });
    m_service.onPrefix("PATCH", "/api/mobile/team/members/", [this](const auto& request) {
        const QString id = request.path.mid(QStringLiteral("/api/mobile/team/members/").size());
        return write(request, [this, id](const JsonValue& body) {
            JsonValue* found = memberByID(id);
            if (!found)
                return Reply::empty(404);
            // This is a copy, so the edits below reach the member only through the set() at the
            // end. The member must already have "accessMemberships", as those built by member()
            // do.
            JsonValue::Array access = found->find("accessMemberships")->array();
            // A body with "suspended" changes only that, on the member and on each of its
            // memberships; a role or branches sent along are ignored.
            if (const JsonValue* suspended = body.find("suspended")) {
                for (JsonValue& each : access)
                    each.set("suspended", *suspended);
                found->set("suspended", *suspended);
                m_applied.append(QStringLiteral("member %1 suspended %2").arg(id, suspended->toBool() ? "1" : "0"));
            } else {
                const QString memberRole = textOrganization(body, "role");
                const QStringList ids = branchesOf(body);
                // The new branches replace the old ones rather than adding to them. Ids are built
                // as in member(): member "m1" on "branch-1" gives "m1-branch-1".
                access.clear();
                for (const QString& branch : ids)
                    access.push_back(JsonValue(JsonValue::Object{{"documentId", QString(id + u'-' + branch)},
                                                                 {"role", memberRole},
                                                                 {"branchDocumentId", branch},
                                                                 {"suspended", false}}));
                found->set("role", memberRole);
                found->set("scopeBranchDocumentIds", strings(ids));
                m_applied.append(QStringLiteral("member %1 %2 %3").arg(id, memberRole, ids.join(u',')));
                // The callback is optional and gets the user's id, not the member's. It runs after
                // the role and scope are set but before the new memberships are stored.
                if (roleChanged)
                    roleChanged(textOrganization(*found->find("user"), "id"), memberRole);
            }
            found->set("accessMemberships", JsonValue(access));
            return Reply::json(200, JsonValue(JsonValue::Object{{"ok", true}}));
        });
    });
}

JsonValue FakeServiceOrganization::branch(const QString& id, const QString& name)
{
    return JsonValue(JsonValue::Object{{"documentId", id}, {"name", name}});
}

// Gives each branch a membership with the same role and suspension, so the member's own fields and
// its memberships start out in agreement.
JsonValue FakeServiceOrganization::member(const QString& id, const QString& userID, const QString& name,
                                          const QString& role, const QStringList& branches, bool suspended)
{
    JsonValue access = JsonValue::emptyArray();
    for (const QString& branch : branches)
        access.push(JsonValue(JsonValue::Object{{"documentId", QString(id + u'-' + branch)},
                                                {"role", role},
                                                {"branchDocumentId", branch},
                                                {"suspended", suspended}}));
    return JsonValue(JsonValue::Object{
        {"documentId", id},
        {"role", role},
        {"scopeBranchDocumentIds", strings(branches)},
        {"suspended", suspended},
        {"isCurrentUser", false},
        {"hasAdminMembership", false},
        {"accessMemberships", access},
        {"user", JsonValue(JsonValue::Object{{"id", userID},
                                             {"email", QString(name.toLower() + QStringLiteral("@ejemplo.mx"))},
                                             {"displayName", name}})}});
}

// The pointer leads into `members`, so a change through it is a change to the list; it must not be
// kept once the list grows or is reassigned. Null when no member has the id.
JsonValue* FakeServiceOrganization::memberByID(const QString& id)
{
    for (JsonValue& each : members)
        if (textOrganization(each, "documentId") == id)
            return &each;
    return nullptr;
}

FakeService::Reply FakeServiceOrganization::read(const FakeService::Request& request,
                                                 const std::function<JsonValue()>& body)
{
    if (!m_account.authorised(request))
        return Reply::empty(401);
    // The exchange clears the flag, so only one read is cut. An unauthorised request has already
    // returned and leaves it set. The client gets status 200 with JSON that breaks off, which
    // fails in parsing rather than by status.
    if (std::exchange(m_cutNextRead, false))
        return Reply::text(200, "{\"data\":");
    return Reply::json(200, body());
}

FakeService::Reply FakeServiceOrganization::write(const FakeService::Request& request,
                                                  const std::function<FakeService::Reply(const JsonValue&)>& apply)
{
    if (!m_account.authorised(request))
        return Reply::empty(401);
    // Counts each authorised attempt, including those with an unreadable body or a fault, but not
    // those answered 401.
    ++m_writes;
    JsonValue body;
    try {
        body = request.json();
    } catch (const JsonError&) {
        return Reply::empty(400);
    }
    // Taking the fault resets it, so it hits a single write. As this comes after parsing, a
    // request answered 400 leaves the fault waiting for the next one.
    const Fault fault = std::exchange(m_fault, Fault());
    using Kind = Fault::Kind;
    // These faults return before apply(), so the lists and the log stay untouched.
    switch (fault.kind) {
    case Kind::dropBefore:
        return Reply::drop();
    case Kind::refuse:
        // With a code the client gets a JSON error it can read; without one, only the status.
        if (fault.code)
            return Reply::json(fault.status, JsonValue(JsonValue::Object{{"error", "rechazado"}, {"code", *fault.code}}));
        return Reply::empty(fault.status);
    // Reports success though nothing changed, which a client can discover only by reading back.
    case Kind::unapplied:
        return Reply::json(200, JsonValue(JsonValue::Object{{"ok", true}}));
    default:
        break;
    }
    // From here the change is made; the remaining faults alter only what the client learns of it.
    const Reply reply = apply(body);
    switch (fault.kind) {
    // To the client this looks the same as dropBefore, but here a blind retry would apply the
    // change twice, for example creating a second branch.
    case Kind::dropAfter:
        return Reply::drop();
    case Kind::hold:
        return Reply::hold();
    // The write itself is answered normally; the next authorised request through read() gets the
    // broken body.
    case Kind::malformedReadBack:
        m_cutNextRead = true;
        return reply;
    default:
        return reply;
    }
}
