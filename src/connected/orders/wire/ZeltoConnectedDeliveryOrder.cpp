/*
 * Decodes delivery orders from a JSON stream and maps their statuses to raw words, titles and
 * offered actions. fromJson writes its value out and goes through fromStream; both fromStream
 * forms end in decoded, which hands each item of "lines" to line. Members visits an object's keys
 * as they arrive and keeps a bit for each known one, which is how repeated and missing keys are
 * told. Wrong types and missing required keys throw invalidResponse, while rules on the values,
 * such as a quantity above 0, are left to valid(), which decoding does not call.
 */
#include "connected/orders/wire/ZeltoConnectedDeliveryOrder.h"

#include <algorithm>
#include <array>

#include "connected/orders/wire/ZeltoConnectedDeliveryError.h"
#include "connected/session/ZeltoCashWireValue.h"
#include "connected/session/ZeltoConnectedServiceID.h"
#include "platform/JsonNumber.h"

using Order = ZeltoConnectedDeliveryOrder;
using Status = Order::Status;
using Action = ZeltoConnectedDeliveryAction;
using Line = Order::Line;
using Payment = Order::Payment;

namespace {

struct StatusRow {
    Status status;
    const char* raw;
    const char* title;
};

// Read in both directions, by statusOf and by rawValue and title. A status without a row here
// would have empty texts, and its raw word would be refused when an order is decoded.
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

using Value = JsonStreamReader::Value;
using Type = JsonValue::Type;

QString text(Value& value)
{
    if (value.type() != Type::String)
        invalid();
    const std::string_view utf8 = value.string();
    return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
}

int64_t integer(Value& value)
{
    // The type is tested first, so a quoted "2" gives nullopt and is refused like a number that
    // does not convert.
    const std::optional<int64_t> number =
        value.type() == Type::Number ? JsonNumber::scaledInteger(value.numberText(), 0) : std::nullopt;
    if (!number)
        invalid();
    return *number;
}

QDateTime date(Value& value)
{
    if (value.type() != Type::String)
        invalid();
    const std::string_view utf8 = value.string();
    // A service date is short ASCII: widened on the stack rather than made
    // into a string of its own. A byte above ASCII is refused either way, as
    // no character of a date is one.
    std::array<char16_t, 40> wide;
    std::optional<QDateTime> read;
    // A text of exactly 40 bytes still fits; one of 41 goes through a QString, so the buffer's
    // size never refuses a date by itself.
    if (utf8.size() <= wide.size()) {
        // The step through uint8_t matters where char is signed: byte 0xC3 becomes U+00C3, while a
        // direct cast would give U+FFC3.
        std::transform(utf8.begin(), utf8.end(), wide.begin(), [](char c) { return char16_t(uint8_t(c)); });
        read = ZeltoCashWireValue::date(QStringView(wide.data(), qsizetype(utf8.size())));
    } else {
        read = ZeltoCashWireValue::date(QString::fromUtf8(utf8.data(), qsizetype(utf8.size())));
    }
    if (!read)
        invalid();
    return *read;
}

std::optional<Status> statusOf(std::string_view raw)
{
    for (const StatusRow& row : kStatuses)
        if (raw == row.raw)
            return row.status;
    return std::nullopt;
}

// The members of an object as a strict decoder reads them by key: the
// first of a repeated key counts, absent and null optional members read as
// nothing, any other key is passed over.
class Members {
public:
    explicit Members(Value& object)
    {
        if (object.type() != Type::Object)
            invalid();
        m_object = &object;
    }
    template <class Read>
    void read(Read&& read)
    {
        m_object->members([&](std::string_view key, Value& value) {
            // The callback gets the bits seen so far and returns the bit of the key it took, or 0
            // for one it passed over.
            const unsigned bit = read(key, value, m_seen);
            m_seen |= bit;
        });
    }
    // True only when all the given bits are set: with just a name read, 1 & 3 is 1, not 3, so a
    // line without a quantity fails.
    bool saw(unsigned bits) const { return (m_seen & bits) == bits; }

private:
    Value* m_object = nullptr;
    unsigned m_seen = 0;
};

QString sharedText(Value& value, ZeltoRecentText* recent)
{
    if (!recent)
        return text(value);
    if (value.type() != Type::String)
        invalid();
    return recent->text(value.string());
}

Line line(Value& json, Order::LineTexts* texts)
{
    enum : unsigned { kName = 1, kQuantity = 2, kNotes = 4 };
    Line line;
    Members members(json);
    members.read([&](std::string_view key, Value& value, unsigned seen) -> unsigned {
        if (key == "name" && !(seen & kName)) {
            line.name = sharedText(value, texts ? &texts->names : nullptr);
            return kName;
        }
        if (key == "quantity" && !(seen & kQuantity)) {
            line.quantity = integer(value);
            return kQuantity;
        }
        if (key == "notes" && !(seen & kNotes)) {
            if (!value.isNull())
                line.notes = sharedText(value, texts ? &texts->notes : nullptr);
            // The bit is returned for null too, so a second "notes" after a null one is skipped
            // and cannot replace it.
            return kNotes;
        }
        value.skip();
        return 0;
    });
    if (!members.saw(kName | kQuantity))
        invalid();
    return line;
}

}  // namespace

bool Order::validID(const QString& text)
{
    return ZeltoConnectedServiceID::validID(text, ZeltoConnectedServiceID::kShortMaximumBytes);
}

bool Order::valid() const
{
    // all_of is true for an empty range, so an empty reference counts as blank and is refused,
    // whereas an order with no lines passes the check on lines below.
    const bool blank = std::all_of(reference.begin(), reference.end(), [](QChar c) { return c.isSpace(); });
    return validID(id) && !blank && reference.size() <= 160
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
    // The match is exact, so "Pending" gives nullopt. The temporary string lives until statusOf
    // returns, and the result keeps no view into it.
    return statusOf(text.toUtf8().toStdString());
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
    // The other statuses offer nothing; an order in accepting, for example, cannot be answered a
    // second time from this list.
    return {};
}

QString Order::title(Payment payment)
{
    return payment == Payment::external ? QStringLiteral("Cobro a cargo de Uber Eats") : QStringLiteral("Pago sin confirmar");
}

Order Order::fromJson(const JsonValue& json)
{
    // One decoder for both: a single order costs little written out again.
    try {
        JsonStreamReader reader(writeJson(json));
        return fromStream(reader.root());
    } catch (const JsonError&) {
        // Only JsonError is translated here; a delivery error thrown while decoding passes through
        // as it is. fromStream has no such catch, so its callers must expect JsonError from the
        // reader as well.
        invalid();
    }
}

namespace {

Order decoded(Value& json, Order::LineTexts* texts)
{
    // Each key needs a bit of its own, so the next would be 512. The required ones add up to 111;
    // respondBy, folio and message stay out of that mask.
    enum : unsigned {
        kId = 1, kReference = 2, kStatus = 4, kReceivedAt = 8, kRespondBy = 16, kLines = 32, kPayment = 64,
        kFolio = 128, kMessage = 256,
    };
    Order order;
    Members members(json);
    members.read([&](std::string_view key, Value& value, unsigned seen) -> unsigned {
        // A repeated key fails this test for its own name and falls through to the skip at the
        // end: of two "id" members the first is kept, and the second is not even checked for type.
        const auto take = [&](const char* name, unsigned bit) { return key == name && !(seen & bit); };
        if (take("id", kId)) {
            order.id = text(value);
            return kId;
        }
        if (take("reference", kReference)) {
            order.reference = text(value);
            return kReference;
        }
        if (take("status", kStatus)) {
            const std::optional<Status> read = value.type() == Type::String ? statusOf(value.string()) : std::nullopt;
            if (!read)
                invalid();
            order.status = *read;
            return kStatus;
        }
        if (take("receivedAt", kReceivedAt)) {
            order.receivedAt = date(value);
            return kReceivedAt;
        }
        if (take("respondBy", kRespondBy)) {
            if (!value.isNull())
                order.respondBy = date(value);
            return kRespondBy;
        }
        if (take("lines", kLines)) {
            if (value.type() != Type::Array)
                invalid();
            value.elements([&](size_t count) { order.lines.reserve(count); },
                           [&](Value& item) { order.lines.push_back(line(item, texts)); });
            return kLines;
        }
        if (take("payment", kPayment)) {
            // A value that is not a string becomes an empty view, which matches neither word and
            // so is refused along with unknown words.
            const std::string_view raw = value.type() == Type::String ? value.string() : std::string_view();
            if (raw == "external")
                order.payment = Payment::external;
            else if (raw == "unconfirmed")
                order.payment = Payment::unconfirmed;
            else
                invalid();
            return kPayment;
        }
        if (take("folio", kFolio)) {
            if (!value.isNull())
                order.folio = integer(value);
            return kFolio;
        }
        if (take("message", kMessage)) {
            if (!value.isNull())
                order.message = text(value);
            return kMessage;
        }
        value.skip();
        return 0;
    });
    if (!members.saw(kId | kReference | kStatus | kReceivedAt | kLines | kPayment))
        invalid();
    return order;
}

}  // namespace

Order Order::fromStream(Value& json)
{
    return decoded(json, nullptr);
}

Order Order::fromStream(Value& json, LineTexts& texts)
{
    return decoded(json, &texts);
}

bool acceptsConfirmation(Action action, Status status)
{
    // An accepted order may have moved on before its status is read, so accept is also confirmed
    // by the later kitchen stages: preparing confirms it, pending does not. Accepting confirms
    // both accept and reject, while handoff needs handedOff itself. Cancelled and needsReview
    // confirm no action.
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
