/*
 * Decodes the session context in two passes. The first reads the user, company, branch and
 * optional lists through one small reader per type, and a shape it cannot read ends in JsonError.
 * The second checks the identifiers and that the branch belongs to the company, and throws a
 * session error instead. Because the checks come last, a caller receives either a complete,
 * consistent context or an exception, never a partly filled one.
 */
#include "connected/session/ZeltoConnectedContext.h"

#include "connected/session/ZeltoConnectedField.h"
#include "connected/session/ZeltoConnectedSessionError.h"

namespace {

using namespace ZeltoConnectedJson;
using Context = ZeltoConnectedContext;

Context::User user(const JsonValue& json)
{
    object(json, "user");
    Context::User user;
    user.id = requiredString(json, "id");
    user.name = optionalString(json, "name");
    user.email = optionalString(json, "email");
    user.role = requiredString(json, "role");
    user.isSuperAdmin = optionalBool(json, "isSuperAdmin");
    // The picture is optional decoration: a value that is not text, or an address httpsURL
    // refuses, leaves it absent and the sign-in data still decodes.
    if (const JsonValue* image = optional(json, "image"); image && image->isString())
        user.image = ZeltoConnectedField::httpsURL(QString::fromStdString(image->string()));
    return user;
}

Context::Tenant tenant(const JsonValue& json)
{
    object(json, "tenant");
    // The values are matched to the fields by position, and neighbours share a type, so a swapped
    // pair would compile unnoticed. Keep this order equal to the declaration; the same holds for
    // the branch and workspace readers.
    return {
        requiredString(json, "documentId"),   requiredString(json, "tenantId"), requiredString(json, "name"),
        optionalString(json, "subdomain"),    optionalString(json, "timezone"), optionalString(json, "locale"),
        optionalString(json, "currencyCode"),
    };
}

Context::Branch branch(const JsonValue& json)
{
    object(json, "branch");
    return {
        requiredString(json, "documentId"),
        requiredString(json, "name"),
        optionalString(json, "tenantDocumentId"),
        optionalString(json, "tenantId"),
    };
}

Context::Workspace workspace(const JsonValue& json)
{
    object(json, "workspace");
    return {
        requiredString(json, "tenantId"),
        requiredString(json, "tenantDocumentId"),
        requiredString(json, "tenantName"),
        requiredString(json, "role"),
        requiredString(json, "primaryBranchDocumentId"),
        requiredString(json, "primaryBranchName"),
        requiredBool(json, "isActive"),
    };
}

// Keeps an absent list apart from an empty one: no value gives nullopt, an empty array gives an
// empty vector. One item that fails to read throws and rejects the whole list.
template <typename T, typename Read>
std::optional<std::vector<T>> optionalList(const JsonValue& json, std::string_view key, Read read)
{
    const JsonValue* list = optional(json, key);
    if (!list)
        return std::nullopt;
    if (!list->isArray())
        throw JsonError("\"" + std::string(key) + "\": expected an array");
    std::vector<T> items;
    for (const JsonValue& item : list->array())
        items.push_back(read(item));
    return items;
}

void check(bool rule)
{
    if (!rule)
        throw ZeltoConnectedSessionError::invalidResponse();
}

}  // namespace

template <>
ZeltoConnectedContext ZeltoConnectedJson::fromJson<ZeltoConnectedContext>(const JsonValue& json)
{
    using ZeltoConnectedField::identifier;
    object(json, "context");
    Context context;
    context.user = user(required(json, "user"));
    context.tenant = tenant(required(json, "tenant"));
    context.branch = branch(required(json, "branch"));
    context.activeModules = requiredStrings(json, "activeModules");
    context.hasPOSAccess = requiredBool(json, "hasPOSAccess");
    context.workspaces = optionalList<Context::Workspace>(json, "workspaces", workspace);
    context.branchOptions = optionalList<Context::Branch>(json, "branchOptions", branch);
    context.canSwitchBranch = optionalBool(json, "canSwitchBranch");
    if (const JsonValue* profile = optional(json, "businessProfile")) {
        // Only JsonError is swallowed, so a profile with an unknown task costs the banner and not
        // the session.
        try {
            context.businessProfile = fromJson<ZeltoConnectedBusinessProfile>(*profile);
        } catch (const JsonError&) {
            context.businessProfile.reset();
        }
    }

    check(identifier(context.user.id) && identifier(context.tenant.documentId) && identifier(context.tenant.tenantId)
          && identifier(context.branch.documentId));
    // The branch may leave out its company, but an identifier it does give must be that of the
    // company above; otherwise the scope built from this context would pair a branch with a
    // foreign company.
    check(!context.branch.tenantDocumentId || *context.branch.tenantDocumentId == context.tenant.documentId);
    check(!context.branch.tenantId || *context.branch.tenantId == context.tenant.tenantId);
    // A workspace may come without a primary branch, given as empty text; any other value must be
    // a valid identifier.
    for (const auto& workspace : context.workspaces.value_or(std::vector<Context::Workspace>{}))
        check(identifier(workspace.tenantId) && identifier(workspace.tenantDocumentId)
              && (workspace.primaryBranchDocumentId.isEmpty() || identifier(workspace.primaryBranchDocumentId)));
    // Options are checked for form only: their company identifiers are not compared with the
    // current company.
    for (const auto& option : context.branchOptions.value_or(std::vector<Context::Branch>{}))
        check(identifier(option.documentId) && (!option.tenantId || identifier(*option.tenantId))
              && (!option.tenantDocumentId || identifier(*option.tenantDocumentId)));
    return context;
}
