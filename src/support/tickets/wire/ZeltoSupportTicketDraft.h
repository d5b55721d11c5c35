#pragma once

#include <array>
#include <optional>
#include <string_view>
#include <vector>

#include <QByteArray>
#include <QString>

#include "domain/ZeltoJsonRecord.h"
#include "support/tickets/wire/ZeltoSupportStatus.h"

// The new-ticket form. Its client id stays the same across every retry of
// one creation, until the service confirms it; the service keeps it in the
// ticket's metadata, where a lost answer is looked up by it.
struct ZeltoSupportTicketDraft {
    enum class RequestType { technical_issue, usage_question, billing_plan, account_access, feature_request, integration, other };
    static constexpr std::array<RequestType, 7> kRequestTypes{
        RequestType::technical_issue, RequestType::usage_question, RequestType::billing_plan, RequestType::account_access,
        RequestType::feature_request, RequestType::integration,    RequestType::other};

    // The areas of the service's platform a ticket may concern; the first is
    // a new draft's.
    enum class Module { pos, inventory, invoicing, payments, customers, reports, kiosk, tables, team, integrations };
    static constexpr std::array<Module, 10> kModules{Module::pos,       Module::inventory, Module::invoicing, Module::payments,
                                                     Module::customers, Module::reports,   Module::kiosk,     Module::tables,
                                                     Module::team,      Module::integrations};

    QString title;
    QString description;
    RequestType type = RequestType::technical_issue;
    Module module = Module::pos;
    ZeltoSupportPriority priority = ZeltoSupportPriority::medium;
    // Lower-case UUID text.
    QString clientID;

    // A fresh draft with a new client id.
    ZeltoSupportTicketDraft();

    // The creation body with these upload ids, in the order given; throws
    // ZeltoError::invalid for a trimmed title outside 1 to 140 UTF-16 units
    // or a description outside 1 to 4,000.
    QByteArray payload(const std::vector<int64_t>& attachmentIds) const;

    bool operator==(const ZeltoSupportTicketDraft&) const = default;
};

std::string_view rawValue(ZeltoSupportTicketDraft::RequestType type);
template <>
std::optional<ZeltoSupportTicketDraft::RequestType> fromRaw<ZeltoSupportTicketDraft::RequestType>(std::string_view raw);
QString title(ZeltoSupportTicketDraft::RequestType type);
void readJson(JsonStreamReader::Value& json, const ZeltoJsonPath& path, ZeltoSupportTicketDraft::RequestType& value);

std::string_view rawValue(ZeltoSupportTicketDraft::Module module);
template <>
std::optional<ZeltoSupportTicketDraft::Module> fromRaw<ZeltoSupportTicketDraft::Module>(std::string_view raw);
QString title(ZeltoSupportTicketDraft::Module module);
void readJson(JsonStreamReader::Value& json, const ZeltoJsonPath& path, ZeltoSupportTicketDraft::Module& value);
