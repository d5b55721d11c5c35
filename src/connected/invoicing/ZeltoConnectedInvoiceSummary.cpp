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
    ZeltoConnectedInvoiceSummary summary;
    summary.providerID = optionalText(json, "Id");
    summary.uuid = optionalText(json, "uuid");
    summary.number = optionalText(json, "number");
    summary.serie = optionalText(json, "serie");
    summary.folio = optionalText(json, "folio");
    summary.issuedAt = optionalText(json, "issuedAt");
    summary.customerName = optionalText(json, "customerName");
    summary.customerRfc = optionalText(json, "customerRfc");
    summary.totalCents = ZeltoInvoiceCents::fromJson(required(json, "totalCents"));
    summary.currency = requiredText(json, "currency");
    summary.status = statusFromRaw(requiredText(json, "status"));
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

ZeltoConnectedInvoiceSummary::Status ZeltoConnectedInvoiceSummary::statusFromRaw(const QString& raw)
{
    for (const Status status : kStatuses) {
        if (rawValue(status) == raw)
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
