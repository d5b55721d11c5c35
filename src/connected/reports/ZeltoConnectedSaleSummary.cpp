#include "connected/reports/ZeltoConnectedSaleSummary.h"

#include <array>

#include "connected/session/ZeltoCashWireValue.h"

namespace {

using Status = ZeltoConnectedSaleSummary::Status;

constexpr int64_t kMaxCents = 1'000'000'000'000;
constexpr std::array kStatuses{Status::pending,  Status::completed,   Status::canceled,
                               Status::refunded, Status::cod_pending, Status::unknown};

std::optional<QString> present(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    const QString trimmed = text->trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

[[noreturn]] void invalidAmount(std::string_view key)
{
    throw JsonError("\"" + std::string(key) + "\": not an amount of cents");
}

// A missing or null key gives no amount; a present one must be whole cents
// in range, as a number or as a text of digits.
std::optional<int64_t> money(const JsonValue& row, std::string_view key)
{
    const JsonValue* value = ZeltoConnectedJson::optional(row, key);
    if (!value)
        return std::nullopt;
    if (value->isNumber()) {
        const std::optional<int64_t> cents = value->exactInteger();
        if (!cents || *cents < 0 || *cents > kMaxCents)
            invalidAmount(key);
        return cents;
    }
    if (!value->isString() || value->string().empty())
        invalidAmount(key);
    int64_t cents = 0;
    for (const char c : value->string()) {
        if (c < '0' || c > '9')
            invalidAmount(key);
        cents = cents * 10 + (c - '0');
        // Checked at every digit, so the sum never leaves 64 bits.
        if (cents > kMaxCents)
            invalidAmount(key);
    }
    return cents;
}

std::optional<QDateTime> parseDate(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    return ZeltoCashWireValue::date(*text);
}

std::optional<QString> customerName(const JsonValue& row)
{
    const JsonValue* customer = ZeltoConnectedJson::optional(row, "customer");
    if (!customer)
        return std::nullopt;
    ZeltoConnectedJson::object(*customer, "customer");
    QStringList names;
    for (const char* key : {"firstName", "lastName"})
        if (const auto name = present(ZeltoConnectedJson::optionalString(*customer, key)))
            names.append(*name);
    return present(names.join(u' '));
}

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
    for (const Status status : kStatuses)
        if (rawValue(status) == raw)
            return status;
    return std::nullopt;
}

template <>
ZeltoConnectedSaleSummary ZeltoConnectedJson::fromJson<ZeltoConnectedSaleSummary>(const JsonValue& json)
{
    object(json, "sale");
    ZeltoConnectedSaleSummary sale;
    sale.id = string(required(json, "documentId"), "documentId");
    if (sale.id.isEmpty())
        throw JsonError("\"documentId\": empty");
    sale.folio = present(optionalString(json, "order_number"));
    sale.originalFolio = present(optionalString(json, "zelto_source_number"));
    sale.customer = customerName(json);
    if (const auto raw = optionalString(json, "order_status"))
        sale.status = saleStatus(*raw).value_or(Status::unknown);
    const std::optional<QString> date = optionalString(json, "date");
    const std::optional<QString> createdAt = optionalString(json, "createdAt");
    sale.date = parseDate(date);
    if (!sale.date)
        sale.date = parseDate(createdAt);
    const std::optional<int64_t> total = money(json, "total");
    if (!total)
        throw JsonError("\"total\": value not found");
    sale.totalCents = *total;
    sale.paidCents = money(json, "paid");
    if (!sale.paidCents)
        sale.paidCents = money(json, "paid_cents");
    sale.remainingCents = money(json, "remaining");
    if (!sale.remainingCents)
        sale.remainingCents = money(json, "remaining_cents");
    return sale;
}
