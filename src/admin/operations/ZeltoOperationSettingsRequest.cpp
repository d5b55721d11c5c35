/*
 * Maps each request value to its path, method, query and body without sending anything.
 * parameters() visits the payload with one overload per alternative, so a new alternative does not
 * compile until it has an overload here. Terminal requests go through branchRequest(), which names
 * the scope's branch in the query; configuration requests go through configurationRequest(), which
 * takes no scope; onboarding requests have no query.
 */
#include "admin/operations/ZeltoOperationSettingsRequest.h"

#include "admin/operations/ZeltoOperationSettingsError.h"

using Request = ZeltoOperationSettingsRequest;

namespace {

// Every provider other than clip gets the second path, so a provider added to the enum needs its
// own case here.
QString providerPath(ZeltoConnectedTerminalProvider provider)
{
    return provider == ZeltoConnectedTerminalProvider::clip ? QStringLiteral("/api/tenant/clip-settings")
                                                            : QStringLiteral("/api/tenant/mercado-pago-point-settings");
}

ZeltoSettingsRequest branchRequest(const QString& path, const char* method, const ZeltoConnectedScope& scope,
                                   std::optional<QByteArray> body = std::nullopt)
{
    return {path, QString::fromLatin1(method), {{QStringLiteral("branch"), scope.branchID}}, std::move(body)};
}

const QString kOnboarding = QStringLiteral("/api/mobile/pos/onboarding");
const QString kAssignments = QStringLiteral("/api/tenant/terminal-assignments");

}  // namespace

ZeltoSettingsRequest Request::configurationRequest(ZeltoOperationSettingsSection section, bool global,
                                                   std::optional<QByteArray> body)
{
    // Checked before anything is built, for reads and writes alike: only the sections
    // allowsGlobal() accepts can be addressed company-wide.
    if (global && !ZeltoOperationSettingsSections::allowsGlobal(section))
        throw ZeltoOperationSettingsError::invalidResponse();
    ZeltoSettingsRequest request;
    request.path = QStringLiteral("/api/mobile/pos/configuration/") + ZeltoOperationSettingsSections::rawValue(section);
    // The presence of a body alone decides the method: an empty byte array still makes a PUT, and
    // only nullopt makes a GET.
    request.method = body ? QStringLiteral("PUT") : QStringLiteral("GET");
    // Without `global` the query stays empty, so neither the scope's branch nor any other is named
    // in it.
    if (global)
        request.query = {{QStringLiteral("branch"), QStringLiteral("all")}};
    request.body = std::move(body);
    return request;
}

ZeltoSettingsRequest Request::parameters(const ZeltoConnectedScope& scope) const
{
    // A local struct cannot see the function's parameters, so the scope is handed in as a member;
    // the reference is used only during the visit below.
    struct Visitor {
        const ZeltoConnectedScope& scope;
        ZeltoSettingsRequest operator()(const Configuration& r) const
        {
            return configurationRequest(r.section, r.global, std::nullopt);
        }
        ZeltoSettingsRequest operator()(const SaveConfiguration& r) const
        {
            // Refused before the body is built, as a read of that level is.
            configurationRequest(r.section, r.global, std::nullopt);
            return configurationRequest(r.section, r.global,
                                        writeJsonBytes(ZeltoOperationSettingsValue::object(r.values).toJson()));
        }
        ZeltoSettingsRequest operator()(const ReviewOnboarding& r) const
        {
            // The step goes out under the same word that ZeltoOperationOnboarding::read() looks
            // for in the reply.
            const JsonValue body(JsonValue::Object{{"action", "review_step"}, {"step", JsonValue(rawValue(r.step))}});
            return {kOnboarding, QStringLiteral("PATCH"), {}, writeJsonBytes(body)};
        }
        ZeltoSettingsRequest operator()(const SaveAssignments& r) const
        {
            // The revision is handed to the encoder with the draft, so it can travel only in the
            // body, not in the query. A refusal by the encoder leaves from here, before any
            // request exists.
            return branchRequest(kAssignments, "PUT", scope, r.draft.encoded(r.revision));
        }
        ZeltoSettingsRequest operator()(const Provider& r) const
        {
            return branchRequest(providerPath(r.provider), "GET", scope);
        }
        ZeltoSettingsRequest operator()(const SaveProvider& r) const
        {
            return branchRequest(providerPath(r.provider), "PUT", scope, r.draft.encoded(r.provider));
        }
        ZeltoSettingsRequest operator()(const Onboarding&) const { return {kOnboarding, QStringLiteral("GET"), {}, {}}; }
        ZeltoSettingsRequest operator()(const Assignments&) const { return branchRequest(kAssignments, "GET", scope); }
    };
    return std::visit(Visitor{scope}, payload);
}
