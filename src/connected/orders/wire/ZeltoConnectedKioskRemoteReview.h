#pragma once

#include <cstdint>
#include <optional>

#include <QDateTime>
#include <QString>

#include "connected/session/ZeltoConnectedJson.h"

// One row of a register's review list: a kiosk order whose charge the
// register may have to check, from its counter queue or from the kiosk
// device itself.
struct ZeltoConnectedKioskRemoteReview {
    enum class Source { counterQueue, kioskDevice };
    enum class Status { pending, completed, canceled, refunded, codPending };
    enum class PaymentState { verifiedPaid, terminalPending, needsReview, verifiedNoCharge, noneObserved };

    struct Terminal {
        enum class Provider { clip, mercadoPago };
        Provider provider = Provider::clip;
        std::optional<int64_t> amountCents;
        bool operator==(const Terminal&) const = default;
    };

    Source source = Source::counterQueue;
    QString orderDocumentId;
    QString folio;
    std::optional<QString> kioskFolio;
    QString branchDocumentId;
    QString registerDocumentId;
    bool ownedByCurrentOperator = false;
    int64_t totalCents = 0;
    int64_t paidCents = 0;
    int64_t remainingCents = 0;
    Status status = Status::pending;
    PaymentState paymentState = PaymentState::noneObserved;
    std::optional<Terminal> terminal;
    QString createdAt;

    std::optional<QDateTime> date() const;

    bool operator==(const ZeltoConnectedKioskRemoteReview&) const = default;
};

// Every key of the row as its field; a missing required key, a wrong type or
// a value outside an enumeration throws JsonError.
template <>
ZeltoConnectedKioskRemoteReview ZeltoConnectedJson::fromJson<ZeltoConnectedKioskRemoteReview>(const JsonValue& json);
