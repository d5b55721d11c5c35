/*
 * Decodes one row of the review list from its JSON tree and gives its states the Spanish titles
 * shown to operators. Decoding checks only that required keys are present, have the right type and
 * name a known enumerator; it does not compare amounts, states or dates with each other.
 * ZeltoConnectedKioskRemoteReviewWire::read does that afterwards for a whole reply, so a row
 * straight from fromJson may still hold amounts that disagree or a creation time that does not
 * parse.
 */
#include "connected/orders/wire/ZeltoConnectedKioskRemoteReview.h"

#include "connected/orders/wire/ZeltoConnectedKioskWire.h"

namespace {

// Looks the text up in a table of spelling and enumerator pairs. The match is exact, case
// included, so "Pending" is not "pending". There is no fallback enumerator: a spelling the table
// lacks throws, and the row is refused.
template <typename E, size_t N>
E enumeratedRemoteReview(const JsonValue& json, std::string_view key, const std::pair<const char*, E> (&values)[N])
{
    const QString text = ZeltoConnectedJson::requiredString(json, key);
    for (const auto& [raw, value] : values)
        if (text == QLatin1String(raw))
            return value;
    throw JsonError("\"" + std::string(key) + "\": unknown value");
}

}  // namespace

// Parsed anew from the text at each call; empty when createdAt does not have the form
// ZeltoConnectedKioskWire::date accepts.
std::optional<QDateTime> ZeltoConnectedKioskRemoteReview::date() const
{
    return ZeltoConnectedKioskWire::date(createdAt);
}

QString ZeltoConnectedKioskRemoteReview::Terminal::title(Provider provider)
{
    switch (provider) {
    case Provider::clip:
        return QStringLiteral("Clip");
    case Provider::mercadoPago:
        return QStringLiteral("Mercado Pago Point");
    }
    // Reached only by a value outside the enumeration. With no default label, a compiler that
    // checks switches can report an enumerator added without a title.
    return {};
}

QString ZeltoConnectedKioskRemoteReview::statusTitle() const
{
    switch (status) {
    case Status::pending:
        return QStringLiteral("Saldo pendiente");
    case Status::completed:
        return QStringLiteral("Liquidado");
    case Status::canceled:
        return QStringLiteral("Cancelado");
    case Status::refunded:
        return QStringLiteral("Reembolsado");
    case Status::codPending:
        return QStringLiteral("Contra entrega");
    }
    return {};
}

QString ZeltoConnectedKioskRemoteReview::paymentTitle() const
{
    switch (paymentState) {
    case PaymentState::verifiedPaid:
        return QStringLiteral("Pago confirmado en Quembino");
    case PaymentState::terminalPending:
        return QStringLiteral("Cobro en terminal pendiente de verificar");
    case PaymentState::needsReview:
        return QStringLiteral("El cobro original requiere revisión");
    case PaymentState::verifiedNoCharge:
        return QStringLiteral("El intento consultado terminó sin cargo");
    case PaymentState::noneObserved:
        return QStringLiteral("Sin pagos registrados");
    }
    return {};
}

// Both kiosk folios may be absent and still agree, but one present and one absent do not.
bool ZeltoConnectedKioskRemoteReview::identifiesSameOrder(const ZeltoConnectedKioskRemoteReview& other) const
{
    return orderDocumentId == other.orderDocumentId && folio == other.folio && kioskFolio == other.kioskFolio
        && source == other.source && branchDocumentId == other.branchDocumentId
        && registerDocumentId == other.registerDocumentId;
}

template <>
ZeltoConnectedKioskRemoteReview ZeltoConnectedJson::fromJson<ZeltoConnectedKioskRemoteReview>(const JsonValue& json)
{
    using Review = ZeltoConnectedKioskRemoteReview;
    // In these tables the left side is the spelling expected in the reply and must match it
    // exactly; the right side is the local enumerator.
    static const std::pair<const char*, Review::Source> sources[] = {{"counter_queue", Review::Source::counterQueue},
                                                                     {"kiosk_device", Review::Source::kioskDevice}};
    static const std::pair<const char*, Review::Status> statuses[] = {
        {"pending", Review::Status::pending},   {"completed", Review::Status::completed},
        {"canceled", Review::Status::canceled}, {"refunded", Review::Status::refunded},
        {"cod_pending", Review::Status::codPending}};
    static const std::pair<const char*, Review::PaymentState> states[] = {
        {"verified_paid", Review::PaymentState::verifiedPaid},
        {"terminal_pending", Review::PaymentState::terminalPending},
        {"needs_review", Review::PaymentState::needsReview},
        {"verified_no_charge", Review::PaymentState::verifiedNoCharge},
        {"none_observed", Review::PaymentState::noneObserved}};
    static const std::pair<const char*, Review::Terminal::Provider> providers[] = {
        {"clip", Review::Terminal::Provider::clip}, {"mercado_pago_point", Review::Terminal::Provider::mercadoPago}};

    object(json, "review");
    Review review;
    review.source = enumeratedRemoteReview(json, "source", sources);
    review.orderDocumentId = requiredString(json, "orderDocumentId");
    review.folio = requiredString(json, "folio");
    review.kioskFolio = optionalString(json, "kioskFolio");
    review.branchDocumentId = requiredString(json, "branchDocumentId");
    review.registerDocumentId = requiredString(json, "registerDocumentId");
    review.ownedByCurrentOperator = requiredBool(json, "ownedByCurrentOperator");
    review.totalCents = requiredInteger(json, "totalCents");
    review.paidCents = requiredInteger(json, "paidCents");
    review.remainingCents = requiredInteger(json, "remainingCents");
    review.status = enumeratedRemoteReview(json, "status", statuses);
    review.paymentState = enumeratedRemoteReview(json, "paymentState", states);
    // A row without a terminal leaves the field empty. Once the object is there its provider is
    // required, while its amount may be missing.
    if (const JsonValue* terminal = optional(json, "terminal")) {
        object(*terminal, "terminal");
        review.terminal = Review::Terminal{enumeratedRemoteReview(*terminal, "provider", providers),
                                           optionalInteger(*terminal, "amountCents")};
    }
    // Kept as text, so a bad date does not throw here; rowHolds refuses the row when date() is
    // empty.
    review.createdAt = requiredString(json, "createdAt");
    return review;
}
