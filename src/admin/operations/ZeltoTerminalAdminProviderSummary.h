#pragma once

#include <optional>
#include <vector>

#include <QByteArray>
#include <QString>

#include "admin/operations/ZeltoTerminalAdminProviderDraft.h"
#include "connected/session/ZeltoConnectedScope.h"

// A provider's stored settings for a branch as the service reports them:
// secrets only as whether it holds them.
struct ZeltoTerminalAdminProviderSummary {
    QString branchDocumentId;
    bool enabled = false;
    bool configured = false;
    std::optional<QString> webhookUrl;
    std::optional<QString> apiUrl;
    std::optional<bool> hasApiKey;
    std::optional<bool> hasApiSecret;
    std::optional<bool> hasAccessToken;
    bool hasWebhookSecret = false;
    std::optional<QString> userId;
    std::optional<QString> storeId;
    std::optional<QString> posId;
    std::optional<QString> terminalId;
    std::optional<QString> terminalLabel;
    std::optional<ZeltoTerminalAdminProviderDraft::PrintMode> printOnTerminal;
    std::optional<std::vector<ZeltoTerminalAdminClipDevice>> terminals;

    bool operator==(const ZeltoTerminalAdminProviderSummary&) const = default;

    // Reads {"settings": …} and checks it is the scope's branch. Throws
    // JsonError for what does not decode, invalidResponse for another branch.
    static ZeltoTerminalAdminProviderSummary read(const QByteArray& bytes, const ZeltoConnectedScope& scope);

    // The draft that shows this summary: its values, no secrets.
    ZeltoTerminalAdminProviderDraft cleanDraft() const;
};
