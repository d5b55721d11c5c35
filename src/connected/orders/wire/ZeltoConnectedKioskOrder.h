#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <QDateTime>
#include <QString>
#include <QUuid>

#include "connected/session/ZeltoConnectedJson.h"
#include "platform/JsonStreamReader.h"

// A kiosk (Zuzud) order as the service reports it.
struct ZeltoConnectedKioskOrder {
    enum class Status { pending, claimed, completed };
    enum class Fulfillment { none, takeaway, dineIn };

    struct Line {
        QString productDocumentId;
        int64_t quantity = 0;
        bool operator==(const Line&) const = default;
    };
    struct Quote {
        int64_t totalCents = 0;
        QString quoteHash;
        bool operator==(const Quote&) const = default;
    };
    // The reservation by one register.
    struct Claim {
        QUuid claimId;
        // A numeric actor arrives as a number and is kept as its digits.
        QString actorId;
        QString registerDocumentId;
        bool operator==(const Claim&) const = default;
    };

    QString documentId;
    QString folio;
    QUuid localOrderId;
    Status status = Status::pending;
    QString branchDocumentId;
    QString sourceRegisterDocumentId;
    Fulfillment fulfillment = Fulfillment::none;
    QString note;
    std::vector<Line> lines;
    Quote quote;
    QString createdAt;
    std::optional<Claim> claim;
    std::optional<QString> orderDocumentId;

    // The creation time, when `createdAt` parses.
    std::optional<QDateTime> date() const;
    // Well formed, and its status agrees with its claim and its sale order.
    bool hasValidState() const;
    // Two readings of the same request: its identity, branch, register,
    // hand-over, note, quote and lines (in any order) agree; status, claim,
    // creation time and sale order may differ.
    bool matchesRequest(const ZeltoConnectedKioskOrder& other) const;
    // Claimed by this operator at this register; never without a register.
    bool reservedBy(const QString& operatorID, const std::optional<QString>& registerID) const;
    // This reading's sale order, when `after` (a later reading) still
    // describes the same request with the same claim and sale order and is
    // claimed or completed.
    std::optional<QString> verifiedLinkedOrder(const ZeltoConnectedKioskOrder& after) const;
    // "Pendiente", "Reservado en esta caja", "Reservado por otra caja u
    // operador" or "Cobrado".
    QString statusLabel(const QString& operatorID, const std::optional<QString>& registerID) const;
    // The ordered quantities added up.
    int64_t units() const;
    // "Para llevar", "Para consumir aquí", nothing for no hand-over.
    static std::optional<QString> label(Fulfillment fulfillment);

    // One order read straight from the reply's text, as a page of 30
    // orders of up to 100 lines is too large to go through a tree first.
    // Of a repeated key the first counts, as in a JsonValue. The keys
    // "claim" and "orderDocumentId" must be present (null allowed); a
    // missing key, a wrong type, an unknown status or hand-over, a malformed
    // UUID and a claim with a bad actor or register id throw.
    static ZeltoConnectedKioskOrder decode(JsonStreamReader::Value& value);

    bool operator==(const ZeltoConnectedKioskOrder&) const = default;
};

// The same decoding of a value already in a tree.
template <>
ZeltoConnectedKioskOrder ZeltoConnectedJson::fromJson<ZeltoConnectedKioskOrder>(const JsonValue& json);
