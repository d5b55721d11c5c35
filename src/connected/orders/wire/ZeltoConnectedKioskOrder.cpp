#include "connected/orders/wire/ZeltoConnectedKioskOrder.h"

#include <algorithm>
#include <tuple>

#include <QSet>

#include "connected/orders/wire/ZeltoConnectedKioskWire.h"
#include "connected/session/ZeltoConnectedError.h"

namespace {

constexpr int64_t kLargestActor = 9'007'199'254'740'991;

ZeltoConnectedKioskOrder::Claim claimFrom(const JsonValue& json)
{
    using namespace ZeltoConnectedJson;
    object(json, "claim");
    ZeltoConnectedKioskOrder::Claim claim;
    claim.claimId = ZeltoConnectedKioskWire::uuid(requiredString(json, "claimId"), "claimId");
    claim.registerDocumentId = requiredString(json, "registerDocumentId");
    const JsonValue& actor = required(json, "actorId");
    const auto number = actor.isNumber() && actor.isIntegerLiteral() ? actor.exactInteger() : std::nullopt;
    if (number && *number >= 1 && *number <= kLargestActor) {
        claim.actorId = QString::number(*number);
    } else {
        claim.actorId = string(actor, "actorId");
        const qsizetype bytes = claim.actorId.toUtf8().size();
        if (bytes < 1 || bytes > 128 || claim.actorId.trimmed().isEmpty())
            throw ZeltoConnectedError::invalidResponse();
    }
    if (!ZeltoConnectedKioskWire::validDocumentID(claim.registerDocumentId))
        throw ZeltoConnectedError::invalidResponse();
    return claim;
}

}  // namespace

std::optional<QDateTime> ZeltoConnectedKioskOrder::date() const
{
    return ZeltoConnectedKioskWire::date(createdAt);
}

bool ZeltoConnectedKioskOrder::hasValidState() const
{
    using ZeltoConnectedKioskWire::validDocumentID;
    switch (status) {
    case Status::pending:
        if (claim || orderDocumentId)
            return false;
        break;
    case Status::claimed:
        if (!claim)
            return false;
        break;
    case Status::completed:
        if (!claim || !orderDocumentId)
            return false;
        break;
    }
    if (!ZeltoConnectedKioskWire::validFolio(folio))
        return false;
    if (!validDocumentID(documentId) || !validDocumentID(branchDocumentId) || !validDocumentID(sourceRegisterDocumentId)
        || (orderDocumentId && !validDocumentID(*orderDocumentId)))
        return false;
    if (note.size() > 1000)
        return false;
    if (lines.empty() || lines.size() > 100)
        return false;
    QSet<QString> products;
    for (const auto& line : lines) {
        if (products.contains(line.productDocumentId) || !validDocumentID(line.productDocumentId))
            return false;
        products.insert(line.productDocumentId);
        if (line.quantity < 1 || line.quantity > 9999)
            return false;
    }
    if (quote.totalCents < 0 || quote.totalCents > 1'000'000'000)
        return false;
    if (quote.quoteHash.isEmpty() || quote.quoteHash.size() > 200 || quote.quoteHash.trimmed().isEmpty())
        return false;
    return date().has_value();
}

template <>
ZeltoConnectedKioskOrder ZeltoConnectedJson::fromJson<ZeltoConnectedKioskOrder>(const JsonValue& json)
{
    object(json, "order");
    if (!json.contains("claim") || !json.contains("orderDocumentId"))
        throw ZeltoConnectedError::invalidResponse();
    ZeltoConnectedKioskOrder order;
    order.documentId = requiredString(json, "documentId");
    order.folio = requiredString(json, "folio");
    order.localOrderId = ZeltoConnectedKioskWire::uuid(requiredString(json, "localOrderId"), "localOrderId");
    const QString status = requiredString(json, "status");
    if (status == QLatin1String("pending"))
        order.status = ZeltoConnectedKioskOrder::Status::pending;
    else if (status == QLatin1String("claimed"))
        order.status = ZeltoConnectedKioskOrder::Status::claimed;
    else if (status == QLatin1String("completed"))
        order.status = ZeltoConnectedKioskOrder::Status::completed;
    else
        throw JsonError("\"status\": unknown value");
    order.branchDocumentId = requiredString(json, "branchDocumentId");
    order.sourceRegisterDocumentId = requiredString(json, "sourceRegisterDocumentId");
    const QString fulfillment = requiredString(json, "fulfillment");
    if (fulfillment == QLatin1String("none"))
        order.fulfillment = ZeltoConnectedKioskOrder::Fulfillment::none;
    else if (fulfillment == QLatin1String("takeaway"))
        order.fulfillment = ZeltoConnectedKioskOrder::Fulfillment::takeaway;
    else if (fulfillment == QLatin1String("dine-in"))
        order.fulfillment = ZeltoConnectedKioskOrder::Fulfillment::dineIn;
    else
        throw JsonError("\"fulfillment\": unknown value");
    order.note = requiredString(json, "note");
    for (const JsonValue& item : requiredArray(json, "lines")) {
        object(item, "lines");
        order.lines.push_back({requiredString(item, "productDocumentId"), requiredInteger(item, "quantity")});
    }
    const JsonValue& quote = object(required(json, "quote"), "quote");
    order.quote = {requiredInteger(quote, "totalCents"), requiredString(quote, "quoteHash")};
    order.createdAt = requiredString(json, "createdAt");
    if (const JsonValue* claim = optional(json, "claim"))
        order.claim = claimFrom(*claim);
    order.orderDocumentId = optionalString(json, "orderDocumentId");
    return order;
}

bool ZeltoConnectedKioskOrder::matchesRequest(const ZeltoConnectedKioskOrder& other) const
{
    const auto sorted = [](std::vector<Line> lines) {
        std::sort(lines.begin(), lines.end(), [](const Line& a, const Line& b) {
            return std::tie(a.productDocumentId, a.quantity) < std::tie(b.productDocumentId, b.quantity);
        });
        return lines;
    };
    return documentId == other.documentId && folio == other.folio && localOrderId == other.localOrderId &&
           branchDocumentId == other.branchDocumentId && sourceRegisterDocumentId == other.sourceRegisterDocumentId &&
           fulfillment == other.fulfillment && note == other.note && quote == other.quote &&
           sorted(lines) == sorted(other.lines);
}

bool ZeltoConnectedKioskOrder::reservedBy(const QString& operatorID, const std::optional<QString>& registerID) const
{
    return claim && claim->actorId == operatorID && registerID && *registerID == claim->registerDocumentId;
}

std::optional<QString> ZeltoConnectedKioskOrder::verifiedLinkedOrder(const ZeltoConnectedKioskOrder& after) const
{
    if (!matchesRequest(after) || !claim || after.claim != claim || !orderDocumentId
        || after.orderDocumentId != orderDocumentId)
        return std::nullopt;
    if (after.status != Status::claimed && after.status != Status::completed)
        return std::nullopt;
    return orderDocumentId;
}

QString ZeltoConnectedKioskOrder::statusLabel(const QString& operatorID, const std::optional<QString>& registerID) const
{
    switch (status) {
    case Status::pending:
        return QStringLiteral("Pendiente");
    case Status::claimed:
        return reservedBy(operatorID, registerID) ? QStringLiteral("Reservado en esta caja")
                                                  : QStringLiteral("Reservado por otra caja u operador");
    case Status::completed:
        return QStringLiteral("Cobrado");
    }
    return {};
}

int64_t ZeltoConnectedKioskOrder::units() const
{
    int64_t sum = 0;
    for (const auto& line : lines)
        sum += line.quantity;
    return sum;
}

std::optional<QString> ZeltoConnectedKioskOrder::label(Fulfillment fulfillment)
{
    switch (fulfillment) {
    case Fulfillment::none:
        return std::nullopt;
    case Fulfillment::takeaway:
        return QStringLiteral("Para llevar");
    case Fulfillment::dineIn:
        return QStringLiteral("Para consumir aquí");
    }
    return std::nullopt;
}
