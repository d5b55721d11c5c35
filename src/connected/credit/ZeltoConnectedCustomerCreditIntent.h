#pragma once

#include <cstdint>

#include <QByteArray>
#include <QString>

#include "connected/credit/ZeltoConnectedCustomerCreditMethod.h"
#include "platform/JsonValue.h"

// The payment on account the register asks the service to apply. Its
// encoding is the request's body and is kept, nested, in the journal: the
// same intent always gives the same bytes, so a stored intent sends again
// byte for byte.
struct ZeltoConnectedCustomerCreditIntent {
    int64_t amountCents = 0;
    ZeltoConnectedCustomerCreditMethod method = ZeltoConnectedCustomerCreditMethod::cash;
    // Trimmed; always empty for cash.
    QString reference;
    QString idempotencyKey;
    bool confirmed = true;

    // A validated intent: 1 to 10^12 cents, a key of 8 to 200 bytes of
    // service-id characters and, for a transfer, a trimmed reference of 3 to
    // 200 UTF-16 units without control or format characters (a cash
    // intent drops the reference). input otherwise.
    static ZeltoConnectedCustomerCreditIntent make(int64_t amountCents, ZeltoConnectedCustomerCreditMethod method,
                                                   const QString& reference, const QString& idempotencyKey);
    // A transfer reference as the intent accepts it, already trimmed.
    static bool validReference(const QString& trimmed);

    // {"amountCents", "method", "reference", "idempotencyKey", "confirmed"},
    // compact, in that order.
    QByteArray encoded() const;
    // All five keys required, nothing checked again; JsonError otherwise.
    static ZeltoConnectedCustomerCreditIntent decoded(const JsonValue& json);

    bool operator==(const ZeltoConnectedCustomerCreditIntent&) const = default;
};
