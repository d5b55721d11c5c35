#pragma once

#include <cstdint>
#include <optional>

#include <QDateTime>
#include <QString>

#include "connected/session/ZeltoConnectedJson.h"

// One discount approval as the service keeps it.
struct ZeltoConnectedServeDiscountApproval {
    enum class Status { pending, approved, rejected, expired, cancelled, consumed };

    struct Requester {
        int64_t id = 0;
        QString name;
        bool operator==(const Requester&) const = default;
    };
    struct Branch {
        QString documentId;
        bool operator==(const Branch&) const = default;
    };

    QString documentId;
    Status status = Status::pending;
    std::optional<QString> reason;
    std::optional<QString> decisionComment;
    int64_t grossCents = 0;
    int64_t discountCents = 0;
    int64_t discountBasisPoints = 0;
    // The service's fingerprint of the priced lines; only its form is checked.
    QString cartFingerprint;
    QString expiresAt;
    std::optional<QString> consumedAt;
    Requester requester;
    Branch branch;

    const QString& id() const { return documentId; }

    // `expiresAt` as an instant; nothing when it is no ISO 8601 date-time.
    std::optional<QDateTime> expiration() const;
    // A decided, expired, cancelled or consumed approval keeps its status;
    // a pending or approved one is expired from its expiry on, or at once
    // without a readable expiry.
    Status effectiveStatus(const QDateTime& now) const;
    // The acceptance test of an approval read from the service for the
    // operator's branch; throws ZeltoConnectedServeDiscountError
    // (invalidResponse).
    void validate(const QString& branchID) const;
    // The same request: identity, fingerprint, requester, branch, amounts and
    // expiry; status, texts and consumption may differ.
    bool matchesRequest(const ZeltoConnectedServeDiscountApproval& other) const;

    static QString rawValue(Status status);
    // "Pendiente", "Autorizado", "Rechazado", "Vencido", "Cancelado", "Aplicado".
    static QString title(Status status);
    static std::optional<Status> statusFromRaw(const QString& text);

    bool operator==(const ZeltoConnectedServeDiscountApproval&) const = default;
};

// The twelve keys in field order, the three optional texts only when present.
JsonValue toJson(const ZeltoConnectedServeDiscountApproval& approval);

// Every required key present with its JSON type (the integers as numbers);
// the optional texts may be missing or null; an unknown status throws.
template <>
ZeltoConnectedServeDiscountApproval ZeltoConnectedJson::fromJson<ZeltoConnectedServeDiscountApproval>(
    const JsonValue& json);
