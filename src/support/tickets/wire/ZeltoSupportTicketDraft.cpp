/*
 * Builds the request body for a new support ticket and maps its request types and modules to
 * service words and Spanish titles. A draft gets its client id on construction, and payload()
 * writes that id into the metadata so that the created ticket can be matched to it later.
 * payload() checks the texts itself and takes the upload ids from its caller, and the raw words it
 * sends come from the same tables that fromRaw() searches when a ticket is read back.
 */
#include "support/tickets/wire/ZeltoSupportTicketDraft.h"

#include <QLocale>
#include <QUuid>

#include "domain/ZeltoError.h"
#include "platform/JsonValue.h"
#include "platform/ZeltoAppInfo.h"

namespace {

// Indexed by the enum's number, so the words must stand in the order in which RequestType declares
// its values. Swapping two would send the wrong type without any error.
constexpr std::array<std::string_view, 7> kTypeRaw{"technical_issue", "usage_question", "billing_plan", "account_access",
                                                   "feature_request", "integration",    "other"};
// The same positional rule holds for Module: an entry moved here changes both what is sent and how
// received tickets are titled.
constexpr std::array<std::string_view, 10> kModuleRaw{"pos",       "inventory", "invoicing", "payments", "customers",
                                                      "reports",   "kiosk",     "tables",    "team",     "integrations"};
// This program has no build number apart from its version.
constexpr const char* kBuild = "1";

}  // namespace

// Each default-constructed draft gets a random id of 36 characters, hyphens included. Copying a
// draft copies the id, which lets the kept, sent and searched draft share one identity.
ZeltoSupportTicketDraft::ZeltoSupportTicketDraft()
    : clientID(QUuid::createUuid().toString(QUuid::WithoutBraces).toLower())
{
}

QByteArray ZeltoSupportTicketDraft::payload(const std::vector<int64_t>& attachmentIds) const
{
    const QString trimmedTitle = title.trimmed();
    const QString trimmedDescription = description.trimmed();
    // Checked after trimming, so a title of spaces alone is refused and 140 characters with spaces
    // around them pass. It throws before any JSON is built.
    if (trimmedTitle.isEmpty() || trimmedTitle.size() > 140 || trimmedDescription.isEmpty()
        || trimmedDescription.size() > 4000)
        throw ZeltoError::invalid(
            QStringLiteral("Captura un asunto de hasta 140 caracteres y una descripción de hasta 4,000."));
    const QString version = QString::fromUtf8(ZeltoAppInfo::kShortVersion);
    // Starts as an empty array, so a ticket without files sends attachmentIds as [] rather than
    // leaving the key out.
    JsonValue ids = JsonValue::emptyArray();
    for (const int64_t id : attachmentIds)
        ids.push(JsonValue(id));
    JsonValue metadata = JsonValue::emptyObject();
    metadata.append("devicePlatform", JsonValue("macos"));
    // Resending the same draft repeats this id; a new one would make an earlier ticket impossible
    // to find from the draft.
    metadata.append("zeltoClientRequestId", JsonValue(clientID));
    JsonValue body = JsonValue::emptyObject();
    // The trimmed texts are sent, not the fields as typed, so what was measured above is what the
    // service receives.
    body.append("title", JsonValue(trimmedTitle));
    body.append("description", JsonValue(trimmedDescription));
    body.append("requestType", JsonValue(rawValue(type)));
    body.append("affectedModule", JsonValue(rawValue(module)));
    body.append("userPriority", JsonValue(rawValue(priority)));
    body.append("attachmentIds", std::move(ids));
    body.append("source", JsonValue("zelto"));
    // Joins the short version, the build and the platform: a short version "X" gives "X (1) ·
    // macOS".
    body.append("appVersion", JsonValue(QString(version + QStringLiteral(" (") + QString::fromUtf8(kBuild)
                                                + QStringLiteral(") · macOS"))));
    // The name has the form language_COUNTRY, such as es_MX, and follows the system's setting, not
    // the language of the titles here.
    body.append("locale", JsonValue(QLocale::system().name()));
    body.append("userAgent", JsonValue(QString(QStringLiteral("Quembino Zelto/") + version + QStringLiteral(" (macOS)"))));
    body.append("metadata", std::move(metadata));
    return writeJsonBytes(body);
}

std::string_view rawValue(ZeltoSupportTicketDraft::RequestType type)
{
    return kTypeRaw[size_t(type)];
}

template <>
std::optional<ZeltoSupportTicketDraft::RequestType> fromRaw<ZeltoSupportTicketDraft::RequestType>(std::string_view raw)
{
    return rawLookup<ZeltoSupportTicketDraft::RequestType>(kTypeRaw, raw);
}

// Screen text only: the wording can change freely, while the words in kTypeRaw are what the
// service receives.
QString title(ZeltoSupportTicketDraft::RequestType type)
{
    using Type = ZeltoSupportTicketDraft::RequestType;
    switch (type) {
    case Type::technical_issue:
        return QStringLiteral("Problema técnico");
    case Type::usage_question:
        return QStringLiteral("Duda de uso");
    case Type::billing_plan:
        return QStringLiteral("Facturación o plan");
    case Type::account_access:
        return QStringLiteral("Acceso a la cuenta");
    case Type::feature_request:
        return QStringLiteral("Sugerencia");
    case Type::integration:
        return QStringLiteral("Integración");
    case Type::other:
        return QStringLiteral("Otra solicitud");
    }
    return {};
}

void readJson(JsonStreamReader::Value& json, const ZeltoJsonPath& path, ZeltoSupportTicketDraft::RequestType& value)
{
    value = ZeltoJsonRead::rawValue<ZeltoSupportTicketDraft::RequestType>(json, path);
}

std::string_view rawValue(ZeltoSupportTicketDraft::Module module)
{
    return kModuleRaw[size_t(module)];
}

// An empty result has to be handled by the caller, as ZeltoSupportTicket::moduleTitle() does by
// showing no title.
template <>
std::optional<ZeltoSupportTicketDraft::Module> fromRaw<ZeltoSupportTicketDraft::Module>(std::string_view raw)
{
    return rawLookup<ZeltoSupportTicketDraft::Module>(kModuleRaw, raw);
}

// Titles can say more than the raw word, as payments becomes "Pagos y terminales", so they cannot
// be turned back into a module through fromRaw().
QString title(ZeltoSupportTicketDraft::Module module)
{
    using Module = ZeltoSupportTicketDraft::Module;
    switch (module) {
    case Module::pos:
        return QStringLiteral("Punto de venta");
    case Module::inventory:
        return QStringLiteral("Inventario");
    case Module::invoicing:
        return QStringLiteral("Facturación");
    case Module::payments:
        return QStringLiteral("Pagos y terminales");
    case Module::customers:
        return QStringLiteral("Clientes y crédito");
    case Module::reports:
        return QStringLiteral("Reportes");
    case Module::kiosk:
        return QStringLiteral("Kiosco");
    case Module::tables:
        return QStringLiteral("Mesas");
    case Module::team:
        return QStringLiteral("Equipo y permisos");
    case Module::integrations:
        return QStringLiteral("Integraciones");
    }
    return {};
}

void readJson(JsonStreamReader::Value& json, const ZeltoJsonPath& path, ZeltoSupportTicketDraft::Module& value)
{
    value = ZeltoJsonRead::rawValue<ZeltoSupportTicketDraft::Module>(json, path);
}
