#pragma once

#include <cstdint>
#include <optional>

#include <QByteArray>
#include <QString>

#include "connected/orders/wire/ZeltoConnectedOrderPaymentMethod.h"
#include "connected/session/ZeltoConnectedJson.h"

class JsonStreamWriter;

// A payment on account as it is sent: the body of the request and the
// request a journal entry keeps, byte for byte the same.
struct ZeltoConnectedOrderPayment {
    int64_t amountCents = 0;
    ZeltoConnectedOrderPaymentMethod method = ZeltoConnectedOrderPaymentMethod::cash;
    std::optional<QString> reference;
    std::optional<int64_t> attachmentID;
    QString idempotencyKey;
    QString transactionID;

    bool operator==(const ZeltoConnectedOrderPayment&) const = default;
};

// {"amountCents", "method", "reference" and "attachmentID" when present,
// "idempotencyKey", "transactionID", "confirmed": true}: the operator
// confirmed the money was received, which is why a request exists at all.
void write(JsonStreamWriter& writer, const ZeltoConnectedOrderPayment& payment);
QByteArray body(const ZeltoConnectedOrderPayment& payment);

// A stored request read back: "confirmed" false is the journal's storage
// error (a request nobody confirmed is never resent); a missing key, a wrong
// type or an unknown method is JsonError. No range check: the values were
// checked before they were stored.
template <>
ZeltoConnectedOrderPayment ZeltoConnectedJson::fromJson<ZeltoConnectedOrderPayment>(const JsonValue& json);
