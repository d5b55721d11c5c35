/*
 * Decodes the service's reply about a provider's settings and turns it into a draft that can be
 * edited. read() refuses the whole reply at the first member that does not decode, so a summary is
 * never half filled. cleanDraft() then replaces absent values with empty ones.
 */
#include "admin/operations/ZeltoTerminalAdminProviderSummary.h"

#include "admin/operations/ZeltoOperationSettingsError.h"
#include "connected/session/ZeltoConnectedJson.h"

using Summary = ZeltoTerminalAdminProviderSummary;
using Draft = ZeltoTerminalAdminProviderDraft;
using namespace ZeltoConnectedJson;

Summary Summary::read(const QByteArray& bytes, const ZeltoConnectedScope& scope)
{
    const JsonValue envelope = parseJson(bytes);
    object(envelope, "envelope");
    const JsonValue& json = object(required(envelope, "settings"), "settings");
    Summary summary;
    summary.branchDocumentId = requiredString(json, "branchDocumentId");
    summary.enabled = requiredBool(json, "enabled");
    summary.configured = requiredBool(json, "configured");
    summary.webhookUrl = optionalString(json, "webhookUrl");
    summary.apiUrl = optionalString(json, "apiUrl");
    summary.hasApiKey = optionalBool(json, "hasApiKey");
    summary.hasApiSecret = optionalBool(json, "hasApiSecret");
    summary.hasAccessToken = optionalBool(json, "hasAccessToken");
    summary.hasWebhookSecret = requiredBool(json, "hasWebhookSecret");
    summary.userId = optionalString(json, "userId");
    summary.storeId = optionalString(json, "storeId");
    summary.posId = optionalString(json, "posId");
    summary.terminalId = optionalString(json, "terminalId");
    summary.terminalLabel = optionalString(json, "terminalLabel");
    // An absent mode stays empty, but a text that printMode() does not know refuses the reply.
    if (const auto mode = optionalString(json, "printOnTerminal")) {
        summary.printOnTerminal = Draft::printMode(*mode);
        if (!summary.printOnTerminal)
            throw JsonError("unknown print mode");
    }
    // An absent list stays distinct from an empty one in the summary; cleanDraft() shows both as
    // no terminals.
    if (const JsonValue* terminals = optional(json, "terminals")) {
        if (!terminals->isArray())
            throw JsonError("terminals is not an array");
        std::vector<ZeltoTerminalAdminClipDevice> devices;
        for (const JsonValue& item : terminals->array()) {
            object(item, "terminal");
            devices.push_back({requiredString(item, "serialNumber"), optionalString(item, "label"),
                               requiredBool(item, "enabled"), requiredBool(item, "isDefault")});
        }
        summary.terminals = std::move(devices);
    }
    // Comes last, so a reply that does not decode throws JsonError even when it is for another
    // branch.
    if (summary.branchDocumentId != scope.branchID)
        throw ZeltoOperationSettingsError::invalidResponse();
    return summary;
}

Draft Summary::cleanDraft() const
{
    // The credentials keep their empty defaults, so encoding this draft before anything is typed
    // sends none of them.
    Draft draft;
    draft.enabled = enabled;
    draft.apiURL = apiUrl.value_or(QString());
    draft.userID = userId.value_or(QString());
    draft.storeID = storeId.value_or(QString());
    draft.posID = posId.value_or(QString());
    draft.terminalID = terminalId.value_or(QString());
    draft.terminalLabel = terminalLabel.value_or(QString());
    draft.terminals = terminals.value_or(std::vector<ZeltoTerminalAdminClipDevice>{});
    draft.printOnTerminal = printOnTerminal.value_or(Draft::PrintMode::noTicket);
    return draft;
}
