#include "connected/reports/ZeltoConnectedSaleSummary.h"

#include <array>
#include <string>

#include "connected/session/ZeltoCashWireValue.h"
#include "platform/JsonNumber.h"

namespace {

using Status = ZeltoConnectedSaleSummary::Status;
using Type = JsonValue::Type;

constexpr int64_t kMaxCents = 1'000'000'000'000;
constexpr std::array kStatuses{Status::pending,  Status::completed,   Status::canceled,
                               Status::refunded, Status::cod_pending, Status::unknown};

[[noreturn]] void fail(std::string_view key, const char* problem)
{
    throw JsonError("\"" + std::string(key) + "\": " + problem);
}

// The first value a row gives for a key, kept until the row is read whole:
// a fallback key is looked at only when the key it stands in for is
// missing or null. Texts stay valid as long as the reader.
struct Field {
    bool given = false;
    Type type = Type::Null;
    // A string's UTF-8 or a number's text.
    std::string_view text;

    void read(JsonStreamReader::Value& value)
    {
        given = true;
        type = value.type();
        if (type == Type::String)
            text = value.string();
        else if (type == Type::Number)
            text = value.numberText();
    }
    bool isAbsent() const { return !given || type == Type::Null; }
};

// A missing or null key gives no text; any other value must be a string.
std::optional<std::string_view> text(const Field& field, std::string_view key)
{
    if (field.isAbsent())
        return std::nullopt;
    if (field.type != Type::String)
        fail(key, "expected a string");
    return field.text;
}

std::optional<QString> present(std::optional<std::string_view> utf8)
{
    if (!utf8)
        return std::nullopt;
    const QString trimmed = QString::fromUtf8(utf8->data(), qsizetype(utf8->size())).trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

// A missing or null key gives no amount; a present one must be whole cents
// in range, as a number or as a text of digits.
std::optional<int64_t> money(const Field& field, std::string_view key)
{
    if (field.isAbsent())
        return std::nullopt;
    if (field.type == Type::Number) {
        const std::optional<int64_t> cents = JsonNumber::scaledInteger(field.text, 0);
        if (!cents || *cents < 0 || *cents > kMaxCents)
            fail(key, "not an amount of cents");
        return cents;
    }
    if (field.type != Type::String || field.text.empty())
        fail(key, "not an amount of cents");
    int64_t cents = 0;
    for (const char c : field.text) {
        if (c < '0' || c > '9')
            fail(key, "not an amount of cents");
        cents = cents * 10 + (c - '0');
        // Checked at every digit, so the sum never leaves 64 bits.
        if (cents > kMaxCents)
            fail(key, "not an amount of cents");
    }
    return cents;
}

std::optional<QDateTime> parseDate(std::optional<std::string_view> utf8)
{
    if (!utf8)
        return std::nullopt;
    return ZeltoCashWireValue::date(QString::fromUtf8(utf8->data(), qsizetype(utf8->size())));
}

// The customer's first and last name joined; none when neither is given.
std::optional<QString> customerName(const Field& firstName, const Field& lastName)
{
    std::optional<QString> first = present(text(firstName, "firstName"));
    std::optional<QString> last = present(text(lastName, "lastName"));
    // Each name is trimmed and not empty, so the joined name is too.
    if (first && last)
        return *first + u' ' + *last;
    return first ? first : last;
}

template <class Text>
std::optional<Status> statusNamed(const Text& raw)
{
    // The order itself says "complete" (the word its payments use) where
    // the list says "completed": both mean a finished sale.
    if (raw == QLatin1StringView("complete"))
        return Status::completed;
    for (const Status status : kStatuses)
        if (rawValue(status) == raw)
            return status;
    return std::nullopt;
}

// The keys of a row that are read; a row of the list has about 25.
enum class Key { documentId, orderNumber, sourceNumber, orderStatus, date, createdAt, total, paid, paidCents, remaining,
                 remainingCents, customer };
constexpr size_t kKeyCount = size_t(Key::customer) + 1;

std::optional<Key> keyNamed(std::string_view key)
{
    // Told apart by length first: most keys of a row are none of these.
    switch (key.size()) {
    case 4:
        return key == "date" ? std::optional(Key::date) : key == "paid" ? std::optional(Key::paid) : std::nullopt;
    case 5:
        return key == "total" ? std::optional(Key::total) : std::nullopt;
    case 8:
        return key == "customer" ? std::optional(Key::customer) : std::nullopt;
    case 9:
        return key == "createdAt"   ? std::optional(Key::createdAt)
               : key == "remaining" ? std::optional(Key::remaining)
                                    : std::nullopt;
    case 10:
        return key == "documentId"   ? std::optional(Key::documentId)
               : key == "paid_cents" ? std::optional(Key::paidCents)
                                     : std::nullopt;
    case 12:
        return key == "order_number"   ? std::optional(Key::orderNumber)
               : key == "order_status" ? std::optional(Key::orderStatus)
                                       : std::nullopt;
    case 15:
        return key == "remaining_cents" ? std::optional(Key::remainingCents) : std::nullopt;
    case 19:
        return key == "zelto_source_number" ? std::optional(Key::sourceNumber) : std::nullopt;
    default:
        return std::nullopt;
    }
}

struct RowFields {
    std::array<Field, kKeyCount> fields;
    Field& operator[](Key key) { return fields[size_t(key)]; }
};

}  // namespace

QString rawValue(ZeltoConnectedSaleSummary::Status status)
{
    switch (status) {
    case Status::pending:
        return QStringLiteral("pending");
    case Status::completed:
        return QStringLiteral("completed");
    case Status::canceled:
        return QStringLiteral("canceled");
    case Status::refunded:
        return QStringLiteral("refunded");
    case Status::cod_pending:
        return QStringLiteral("cod_pending");
    case Status::unknown:
        return QStringLiteral("unknown");
    }
    return {};
}

std::optional<ZeltoConnectedSaleSummary::Status> saleStatus(const QString& raw)
{
    return statusNamed(raw);
}

ZeltoConnectedSaleSummary readSaleSummary(JsonStreamReader::Value& row)
{
    if (row.type() != Type::Object)
        fail("sale", "expected an object");
    RowFields fields;
    Field firstName;
    Field lastName;
    row.members([&](std::string_view name, JsonStreamReader::Value& value) {
        const std::optional<Key> key = keyNamed(name);
        if (!key || fields[*key].given)
            return;
        fields[*key].read(value);
        if (*key != Key::customer || fields[*key].type != Type::Object)
            return;
        value.members([&](std::string_view part, JsonStreamReader::Value& partValue) {
            if (part == "firstName" && !firstName.given)
                firstName.read(partValue);
            else if (part == "lastName" && !lastName.given)
                lastName.read(partValue);
        });
    });

    ZeltoConnectedSaleSummary sale;
    if (fields[Key::documentId].isAbsent())
        fail("documentId", "value not found");
    const std::string_view id = *text(fields[Key::documentId], "documentId");
    if (id.empty())
        fail("documentId", "empty");
    sale.id = QString::fromUtf8(id.data(), qsizetype(id.size()));
    sale.folio = present(text(fields[Key::orderNumber], "order_number"));
    sale.originalFolio = present(text(fields[Key::sourceNumber], "zelto_source_number"));
    if (!fields[Key::customer].isAbsent()) {
        if (fields[Key::customer].type != Type::Object)
            fail("customer", "expected an object");
        sale.customer = customerName(firstName, lastName);
    }
    // The raw values are ASCII: UTF-8 bytes equal one exactly when, read as
    // Latin-1, they equal it.
    if (const auto raw = text(fields[Key::orderStatus], "order_status"))
        sale.status = statusNamed(QLatin1StringView(raw->data(), qsizetype(raw->size()))).value_or(Status::unknown);
    const std::optional<std::string_view> date = text(fields[Key::date], "date");
    const std::optional<std::string_view> createdAt = text(fields[Key::createdAt], "createdAt");
    sale.date = parseDate(date);
    if (!sale.date)
        sale.date = parseDate(createdAt);
    const std::optional<int64_t> total = money(fields[Key::total], "total");
    if (!total)
        fail("total", "value not found");
    sale.totalCents = *total;
    sale.paidCents = money(fields[Key::paid], "paid");
    if (!sale.paidCents)
        sale.paidCents = money(fields[Key::paidCents], "paid_cents");
    sale.remainingCents = money(fields[Key::remaining], "remaining");
    if (!sale.remainingCents)
        sale.remainingCents = money(fields[Key::remainingCents], "remaining_cents");
    return sale;
}

QString label(ZeltoConnectedSaleSummary::Status status)
{
    using Status = ZeltoConnectedSaleSummary::Status;
    switch (status) {
    case Status::pending:
        return QStringLiteral("Pendiente");
    case Status::completed:
        return QStringLiteral("Completada");
    case Status::canceled:
        return QStringLiteral("Cancelada");
    case Status::refunded:
        return QStringLiteral("Reembolsada");
    case Status::cod_pending:
        return QStringLiteral("Contra entrega");
    case Status::unknown:
        break;
    }
    return QStringLiteral("Estado sin confirmar");
}

QString symbol(ZeltoConnectedSaleSummary::Status status)
{
    using Status = ZeltoConnectedSaleSummary::Status;
    switch (status) {
    case Status::pending:
        return QStringLiteral("clock");
    case Status::completed:
        return QStringLiteral("checkmark.circle.fill");
    case Status::canceled:
        return QStringLiteral("xmark.circle");
    case Status::refunded:
        return QStringLiteral("arrow.uturn.backward.circle");
    case Status::cod_pending:
        return QStringLiteral("truck.box");
    case Status::unknown:
        break;
    }
    return QStringLiteral("questionmark.circle");
}

ZeltoConnectedStatusTint tint(ZeltoConnectedSaleSummary::Status status)
{
    using Status = ZeltoConnectedSaleSummary::Status;
    switch (status) {
    case Status::pending:
    case Status::cod_pending:
        return ZeltoConnectedStatusTint::orange;
    case Status::completed:
        return ZeltoConnectedStatusTint::green;
    case Status::canceled:
    case Status::refunded:
        return ZeltoConnectedStatusTint::red;
    case Status::unknown:
        break;
    }
    return ZeltoConnectedStatusTint::secondary;
}
