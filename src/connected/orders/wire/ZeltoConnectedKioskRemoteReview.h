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

        // "Clip", "Mercado Pago Point".
        static QString title(Provider provider);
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
    // "Saldo pendiente", "Liquidado", "Cancelado", "Reembolsado", "Contra entrega".
    QString statusTitle() const;
    // What the service observed of the payment, in the operator's words.
    QString paymentTitle() const;
    // The same order under the same identity: document id, both folios,
    // source, branch and register. Amounts and states may have moved.
    bool identifiesSameOrder(const ZeltoConnectedKioskRemoteReview& other) const;

    bool operator==(const ZeltoConnectedKioskRemoteReview&) const = default;
};

// Every key of the row as its field; a missing required key, a wrong type or
// a value outside an enumeration throws JsonError.
template <>
ZeltoConnectedKioskRemoteReview ZeltoConnectedJson::fromJson<ZeltoConnectedKioskRemoteReview>(const JsonValue& json);
