#include "connected/orders/wire/ZeltoConnectedDeliveryOrder.h"

#include <algorithm>

#include "connected/orders/wire/ZeltoConnectedDeliveryError.h"
#include "connected/orders/wire/ZeltoConnectedOrderWire.h"
#include "connected/session/ZeltoConnectedServiceID.h"

using Order = ZeltoConnectedDeliveryOrder;
using Status = Order::Status;
using Action = ZeltoConnectedDeliveryAction;

namespace {

struct StatusRow {
    Status status;
    const char* raw;
    const char* title;
};

const StatusRow kStatuses[] = {
    {Status::pending, "pending", "Por confirmar"},
    {Status::accepting, "accepting", "Confirmando con Uber Eats"},
    {Status::rejected, "rejected", "Rechazado"},
    {Status::accepted, "accepted", "Enviado a cocina"},
    {Status::preparing, "preparing", "En preparación"},
    {Status::ready, "ready", "Listo para entregar"},
    {Status::cancelled, "cancelled", "Cancelado"},
    {Status::handedOff, "handed_off", "Entregado al repartidor"},
    {Status::needsReview, "needs_review", "Requiere revisión"},
};

[[noreturn]] void invalid()
{
    throw ZeltoConnectedDeliveryError(ZeltoConnectedDeliveryError::Case::invalidResponse);
}

const JsonValue& member(const JsonValue& object, const char* key)
{
    const JsonValue* found = object.find(key);
    if (!found)
        invalid();
    return *found;
}

QString text(const JsonValue& value)
{
    if (!value.isString())
        invalid();
    return value.toQString();
}

int64_t integer(const JsonValue& value)
{
    const std::optional<int64_t> number = value.isNumber() ? value.exactInteger() : std::nullopt;
    if (!number)
        invalid();
    return *number;
}

// Absent and null read as nothing.
const JsonValue* optionalMember(const JsonValue& object, const char* key)
{
    const JsonValue* found = object.find(key);
    return found && !found->isNull() ? found : nullptr;
}

QDateTime date(const JsonValue& value)
{
    const std::optional<QDateTime> read = ZeltoConnectedOrderWire::date(text(value));
    if (!read)
        invalid();
    return *read;
}

}  // namespace

bool Order::validID(const QString& text)
{
    return ZeltoConnectedServiceID::validID(text, ZeltoConnectedServiceID::kShortMaximumBytes);
}

bool Order::valid() const
{
    return validID(id) && !reference.trimmed().isEmpty() && reference.size() <= 160
        && std::all_of(lines.begin(), lines.end(), [](const Line& line) { return !line.name.isEmpty() && line.quantity > 0; })
        && (!folio || *folio > 0);
}

QString Order::rawValue(Status status)
{
    for (const StatusRow& row : kStatuses)
        if (row.status == status)
            return QString::fromLatin1(row.raw);
    return {};
}

std::optional<Status> Order::statusFromRaw(const QString& text)
{
    for (const StatusRow& row : kStatuses)
        if (text == QLatin1String(row.raw))
            return row.status;
    return std::nullopt;
}

QString Order::title(Status status)
{
    for (const StatusRow& row : kStatuses)
        if (row.status == status)
            return QString::fromUtf8(row.title);
    return {};
}

std::vector<Action> Order::actions(Status status)
{
    if (status == Status::pending)
        return {Action::reject, Action::accept};
    if (status == Status::ready)
        return {Action::handoff};
    return {};
}

QString Order::title(Payment payment)
{
    return payment == Payment::external ? QStringLiteral("Cobro a cargo de Uber Eats") : QStringLiteral("Pago sin confirmar");
}

Order Order::fromJson(const JsonValue& json)
{
    if (!json.isObject())
        invalid();
    Order order;
    order.id = text(member(json, "id"));
    order.reference = text(member(json, "reference"));
    const std::optional<Status> status = statusFromRaw(text(member(json, "status")));
    if (!status)
        invalid();
    order.status = *status;
    order.receivedAt = date(member(json, "receivedAt"));
    if (const JsonValue* respondBy = optionalMember(json, "respondBy"))
        order.respondBy = date(*respondBy);
    const JsonValue& lines = member(json, "lines");
    if (!lines.isArray())
        invalid();
    for (const JsonValue& item : lines.array()) {
        if (!item.isObject())
            invalid();
        Line line{text(member(item, "name")), integer(member(item, "quantity")), std::nullopt};
        if (const JsonValue* notes = optionalMember(item, "notes"))
            line.notes = text(*notes);
        order.lines.push_back(std::move(line));
    }
    const QString payment = text(member(json, "payment"));
    if (payment == QLatin1String("external"))
        order.payment = Payment::external;
    else if (payment == QLatin1String("unconfirmed"))
        order.payment = Payment::unconfirmed;
    else
        invalid();
    if (const JsonValue* folio = optionalMember(json, "folio"))
        order.folio = integer(*folio);
    if (const JsonValue* message = optionalMember(json, "message"))
        order.message = text(*message);
    return order;
}

bool acceptsConfirmation(Action action, Status status)
{
    switch (action) {
    case Action::accept:
        return status == Status::accepting || status == Status::accepted || status == Status::preparing
            || status == Status::ready || status == Status::handedOff;
    case Action::reject:
        return status == Status::accepting || status == Status::rejected;
    case Action::handoff:
        return status == Status::handedOff;
    }
    return false;
}
