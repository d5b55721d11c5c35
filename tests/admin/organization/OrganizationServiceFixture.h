/*
 * Runs the real organization service over canned replies, so tests can steer what it reads and see
 * what it sends. SetUp fills the service's context and its callbacks; the callbacks look at the
 * fixture's members when called, so a test may change those between calls or, through the hooks,
 * in the middle of one. A read is answered by its path, a write by one shared reply, and both are
 * recorded in order.
 */
#pragma once

#include <functional>
#include <map>

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "admin/organization/ZeltoOrganizationAdminError.h"
#include "admin/organization/ZeltoOrganizationAdminService.h"
#include "connected/session/ConnectedTestSupport.h"

// The organization service over replies kept in memory, by path, with its
// journal in a folder of its own.
namespace OrganizationFixture {

using Service = ZeltoOrganizationAdminService;
using Case = ZeltoOrganizationAdminError::Case;


// Two shapes of branch: the first has just an ID and a name, the second adds a phone and an
// address with nothing but a city.
inline JsonValue branchesReply()
{
    return parseJson(R"({"data":[{"documentId":"branch-1","name":"Centro"},{"documentId":"branch-2","name":"Norte",
        "phone":"55","address":{"city":"Puebla"}}],"meta":{"source":"tenant-populate"}})");
}

// reg-1 is active with a code; reg-2 is inactive with an empty code, which lets a test see a
// refusal and then activate it.
inline JsonValue registersReply()
{
    return parseJson(R"({"data":[{"documentId":"reg-1","name":"Caja 1","code":"C1","active":true,"branchDocumentId":"branch-1"},
        {"documentId":"reg-2","name":"Caja 2","code":"","active":false,"branchDocumentId":"branch-1"}],
        "meta":{"branchDocumentId":"branch-1","administrationReadOnly":true}})");
}

// The IDs under meta match the tenant, user and branch that SetUp puts in the service's context.
inline JsonValue teamReply()
{
    return parseJson(R"({"data":{"members":[{"documentId":"m-1","role":"Ventas","scopeBranchDocumentIds":["branch-1"],
        "suspended":false,"isCurrentUser":false,"hasAdminMembership":false,
        "accessMemberships":[{"documentId":"a-1","role":"Ventas","branchDocumentId":"branch-1","suspended":false}],
        "user":{"id":"user-7","email":"luz@ejemplo.mx","displayName":"Luz"}}],
        "invitations":[{"documentId":"i-1","email":"ana@ejemplo.mx","role":"Ventas","status":"pending"}],
        "branches":[{"documentId":"branch-1","name":"Centro"}]},
        "meta":{"canManageTeam":true,"currentUserId":"user-1","role":"admin","tenantId":"tenant-1",
        "tenantDocumentId":"tdoc-1","branchDocumentId":"branch-1"}})");
}

// The service over replies kept in memory, by path.
class OrganizationServiceTest : public ::testing::Test {
protected:
    // Keyed by path without the query. A read of a path with no entry throws from at() rather than
    // getting an empty reply.
    std::map<QString, ZeltoConnectedResponse> replies;
    // Runs after a read is recorded and before its reply is looked up, so it can change that very
    // reply.
    std::function<void()> duringRead;
    // Sees the write before it is answered; a test can add the change to replies here, so that
    // later reads show it.
    std::function<void(const ZeltoOrganizationAdminRequest&)> onWrite;
    // Shared by all writes; success unless a test sets something else.
    ZeltoConnectedResponse writeReply{"{}", 201};
    QStringList sent;
    bool current = true;
    // Declared before the service, so the folder is removed after the service is destroyed.
    QTemporaryDir folder;
    Service service;

    void SetUp() override
    {
        replies["/api/branches"] = {writeJsonBytes(branchesReply()), 200};
        replies["/api/mobile/pos/registers"] = {writeJsonBytes(registersReply()), 200};
        replies["/api/mobile/team"] = {writeJsonBytes(teamReply()), 200};
        service.context.user.id = "user-1";
        // Padded, capitalised and in Spanish, so a plain comparison with "admin" would not match.
        service.context.user.role = " Administrador ";
        service.context.tenant.tenantId = "tenant-1";
        service.context.tenant.documentId = "tdoc-1";
        service.context.branch.documentId = "branch-1";
        service.context.hasPOSAccess = true;
        service.context.activeModules = {"pos"};
        // Built from the context, so it has to come after the lines that fill it.
        service.scope = service.context.scope(QStringLiteral("reg-1"));
        service.isCurrent = [this] { return current; };
        service.canWrite = [] { return true; };
        // A new journal object on each call over the same folder: what carries over between calls
        // is on disk.
        service.journal = [this] { return ZeltoOrganizationAdminJournal(folder.path(), "Administración"); };
        service.now = [] { return QDateTime(QDate(2026, 3, 14), QTime(12, 0), Qt::UTC); };
        service.transport = [this](ZeltoOrganizationAdminRequest request, ZeltoCancelToken) {
            return answer(std::move(request));
        };
    }
    QCoro::Task<ZeltoConnectedResponse> answer(ZeltoOrganizationAdminRequest request)
    {
        sent.append(request.method + u' ' + request.path);
        if (request.method != QLatin1String("GET")) {
            // A write: what the service does with it, then its reply.
            if (onWrite)
                onWrite(request);
            // Copied after onWrite has run, so the hook may still choose the reply.
            const ZeltoConnectedResponse reply = writeReply;
            co_return reply;
        }
        if (duringRead)
            duringRead();
        // A copy: co_return moves from what it is given.
        const ZeltoConnectedResponse reply = replies.at(request.path);
        co_return reply;
    }
    // Nullopt means the task finished. An exception of another type passes through and fails the
    // test.
    template <typename T>
    std::optional<Case> failureOf(QCoro::Task<T> task)
    {
        try {
            ConnectedTest::await(std::move(task));
            return std::nullopt;
        } catch (const ZeltoOrganizationAdminError& error) {
            return error.kind();
        }
    }
    // Rewrites a stored reply in place. The status goes back to 200 unless one is given, so an
    // earlier failure status does not survive an edit.
    void edit(const QString& path, const std::function<void(JsonValue&)>& change, int64_t status = 200)
    {
        JsonValue json = parseJson(replies[path].body);
        change(json);
        replies[path] = {writeJsonBytes(json), status};
    }
};

// Walks down by key, or by index where the value is an array: {"data", "1"} is the second entry of
// data. Each step must exist, since neither the key nor the index is checked.
inline JsonValue& at(JsonValue& json, std::initializer_list<const char*> path)
{
    JsonValue* here = &json;
    for (const char* key : path) {
        if (here->isArray())
            here = &here->array()[size_t(std::atoi(key))];
        else
            here = const_cast<JsonValue*>(here->find(key));
    }
    return *here;
}

}  // namespace OrganizationFixture
