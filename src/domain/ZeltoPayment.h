#pragma once

#include <vector>

#include "domain/ZeltoTender.h"

// One tender of a payment.
struct ZeltoPaymentPart {
    ZeltoTender tender = ZeltoTender::cash;
    // Part of the sale total settled by this part.
    int64_t amountCents = 0;
    // What was handed over; above the amount only for cash.
    int64_t receivedCents = 0;
    // Card or transfer reference; empty when none.
    QString reference;

    int64_t changeCents() const { return receivedCents - amountCents; }

    bool operator==(const ZeltoPaymentPart&) const = default;
};

void writeJson(JsonStreamWriter& json, const ZeltoPaymentPart& value);
void readJson(JsonStreamReader::Value& json, const ZeltoJsonPath& path, ZeltoPaymentPart& value);

// How a local sale is paid.
struct ZeltoPayment {
    enum class Method { cash, card, transfer, mixed };

    static constexpr size_t kMinMixedParts = 2;
    static constexpr size_t kMaxMixedParts = 12;
    static constexpr int64_t kMaxAmountCents = 1'000'000'000'000;

    Method method = Method::cash;
    // One part, or 2 to 12 for a mixed payment.
    std::vector<ZeltoPaymentPart> parts;

    // The change handed back over all parts.
    int64_t changeCents() const;
    // What stays in the drawer: the amounts of the cash parts, change excluded.
    int64_t cashCents() const;

    // Throws ZeltoError::invalid with the message of the first rule broken
    // when the payment cannot settle an order of `totalCents`.
    void validated(int64_t totalCents) const;

    bool operator==(const ZeltoPayment&) const = default;
};

inline constexpr std::array<ZeltoPayment::Method, 4> kZeltoPaymentMethods{
    ZeltoPayment::Method::cash, ZeltoPayment::Method::card, ZeltoPayment::Method::transfer,
    ZeltoPayment::Method::mixed};

std::string_view rawValue(ZeltoPayment::Method method);
template <> std::optional<ZeltoPayment::Method> fromRaw<ZeltoPayment::Method>(std::string_view raw);
// The tender of the same raw value; nothing for a mixed payment.
std::optional<ZeltoTender> tender(ZeltoPayment::Method method);
// The tender's title, or "Pago mixto".
QString title(ZeltoPayment::Method method);

void writeJson(JsonStreamWriter& json, ZeltoPayment::Method method);
void readJson(JsonStreamReader::Value& json, const ZeltoJsonPath& path, ZeltoPayment::Method& value);
void writeJson(JsonStreamWriter& json, const ZeltoPayment& value);
void readJson(JsonStreamReader::Value& json, const ZeltoJsonPath& path, ZeltoPayment& value);
