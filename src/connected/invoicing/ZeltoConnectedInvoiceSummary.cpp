#include "connected/invoicing/ZeltoConnectedInvoiceSummary.h"

#include <QUuid>

#include "connected/invoicing/ZeltoConnectedInvoiceRequest.h"
#include "connected/invoicing/ZeltoConnectedInvoiceWire.h"

using namespace ZeltoConnectedInvoiceWire;

namespace {

constexpr ZeltoConnectedInvoiceSummary::Status kStatuses[] = {
    ZeltoConnectedInvoiceSummary::Status::draft,     ZeltoConnectedInvoiceSummary::Status::issued,
    ZeltoConnectedInvoiceSummary::Status::stamped,   ZeltoConnectedInvoiceSummary::Status::pending,
    ZeltoConnectedInvoiceSummary::Status::scheduled, ZeltoConnectedInvoiceSummary::Status::cancelled,
    ZeltoConnectedInvoiceSummary::Status::error,     ZeltoConnectedInvoiceSummary::Status::other};

}  // namespace

ZeltoConnectedInvoiceSummary ZeltoConnectedInvoiceSummary::fromJson(const JsonValue& json)
{
    // One decoder for both: a single row costs nothing written out again.
    try {
        JsonStreamReader reader(writeJson(json));
        return fromStream(reader.root());
    } catch (const JsonError&) {
        refuse();
    }
}

ZeltoConnectedInvoiceSummary ZeltoConnectedInvoiceSummary::fromStream(JsonStreamReader::Value& row)
{
    using Type = JsonValue::Type;
    if (row.type() != Type::Object)
        refuse();
    ZeltoConnectedInvoiceSummary summary;
    bool total = false, currency = false, status = false;
    // Absent and null are one; any other type than a string is refused.
    const auto text = [](JsonStreamReader::Value& value, std::optional<QString>& into) {
        const Type type = value.type();
        if (type == Type::Null)
            return;
        if (type != Type::String)
            refuse();
        into = QString::fromUtf8(value.string());
    };
    const std::pair<std::string_view, std::optional<QString> ZeltoConnectedInvoiceSummary::*> texts[] = {
        {"Id", &ZeltoConnectedInvoiceSummary::providerID},     {"uuid", &ZeltoConnectedInvoiceSummary::uuid},
        {"number", &ZeltoConnectedInvoiceSummary::number},     {"serie", &ZeltoConnectedInvoiceSummary::serie},
        {"folio", &ZeltoConnectedInvoiceSummary::folio},       {"issuedAt", &ZeltoConnectedInvoiceSummary::issuedAt},
        {"customerName", &ZeltoConnectedInvoiceSummary::customerName},
        {"customerRfc", &ZeltoConnectedInvoiceSummary::customerRfc}};
    row.members([&](std::string_view key, JsonStreamReader::Value& value) {
        for (const auto& [name, field] : texts) {
            if (key == name) {
                text(value, summary.*field);
                return;
            }
        }
        if (key == "totalCents") {
            const Type type = value.type();
            summary.totalCents = ZeltoInvoiceCents::fromToken(
                type, type == Type::Number ? value.numberText() : type == Type::String ? value.string() : std::string_view());
            total = true;
        } else if (key == "currency" || key == "status") {
            if (value.type() != Type::String)
                refuse();
            const std::string_view read = value.string();
            if (key == "currency") {
                summary.currency = QString::fromUtf8(read);
                currency = true;
            } else {
                summary.status = statusFromRaw(read);
                status = true;
            }
        }
    });
    if (!total || !currency || !status)
        refuse();
    return summary;
}

std::optional<QString> ZeltoConnectedInvoiceSummary::documentID() const
{
    if (providerID && ZeltoConnectedInvoiceRequest::isValidDocumentID(*providerID))
        return providerID;
    if (uuid && isUUID(*uuid))
        return uuid;
    return std::nullopt;
}

QString ZeltoConnectedInvoiceSummary::displayFolio() const
{
    QStringList parts;
    if (serie && !serie->isEmpty())
        parts.append(*serie);
    const auto& second = folio ? folio : number;
    if (second && !second->isEmpty())
        parts.append(*second);
    return parts.isEmpty() ? QStringLiteral("Sin folio") : parts.join(u' ');
}

std::optional<QString> ZeltoConnectedInvoiceSummary::dateLabel() const
{
    if (!issuedAt || issuedAt->size() < 10)
        return std::nullopt;
    return issuedAt->left(10);
}

bool ZeltoConnectedInvoiceSummary::matchesDocument(const QString& id) const
{
    if (providerID && *providerID == id)
        return true;
    return uuid && isUUID(*uuid) && isUUID(id) && QUuid::fromString(*uuid) == QUuid::fromString(id);
}

QString ZeltoConnectedInvoiceSummary::rawValue(Status status)
{
    switch (status) {
    case Status::draft:
        return QStringLiteral("draft");
    case Status::issued:
        return QStringLiteral("issued");
    case Status::stamped:
        return QStringLiteral("stamped");
    case Status::pending:
        return QStringLiteral("pending");
    case Status::scheduled:
        return QStringLiteral("scheduled");
    case Status::cancelled:
        return QStringLiteral("cancelled");
    case Status::error:
        return QStringLiteral("error");
    case Status::other:
        return QStringLiteral("other");
    }
    return {};
}

ZeltoConnectedInvoiceSummary::Status ZeltoConnectedInvoiceSummary::statusFromRaw(std::string_view raw)
{
    for (const Status status : kStatuses) {
        if (rawValue(status) == QLatin1StringView(raw.data(), qsizetype(raw.size())))
            return status;
    }
    return Status::other;
}

QString ZeltoConnectedInvoiceSummary::title(Status status)
{
    switch (status) {
    case Status::draft:
        return QStringLiteral("Borrador");
    case Status::issued:
        return QStringLiteral("Emitida");
    case Status::stamped:
        return QStringLiteral("Timbrada");
    case Status::pending:
        return QStringLiteral("Pendiente");
    case Status::scheduled:
        return QStringLiteral("Programada");
    case Status::cancelled:
        return QStringLiteral("Cancelada");
    case Status::error:
        return QStringLiteral("Con error");
    case Status::other:
        return QStringLiteral("Por confirmar");
    }
    return {};
}
