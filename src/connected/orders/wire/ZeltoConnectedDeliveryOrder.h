#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <QDateTime>
#include <QString>

#include "connected/orders/wire/ZeltoConnectedDeliveryAction.h"
#include "platform/JsonStreamReader.h"
#include "platform/JsonValue.h"
#include "platform/ZeltoRecentText.h"

// An order of the delivery inbox, as the service holds it.
struct ZeltoConnectedDeliveryOrder {
    enum class Status { pending, accepting, rejected, accepted, preparing, ready, cancelled, handedOff, needsReview };
    enum class Payment { external, unconfirmed };

    struct Line {
        QString name;
        int64_t quantity = 0;
        std::optional<QString> notes;
        bool operator==(const Line&) const = default;
    };

    QString id;
    QString reference;
    Status status = Status::pending;
    QDateTime receivedAt;
    std::optional<QDateTime> respondBy;
    std::vector<Line> lines;
    Payment payment = Payment::external;
    std::optional<int64_t> folio;
    std::optional<QString> message;

    bool operator==(const ZeltoConnectedDeliveryOrder&) const = default;

    // 1 to 128 bytes of ASCII letters, digits, "-" and "_".
    static bool validID(const QString& text);
    // A valid id, a reference that is not blank and at most 160 UTF-16
    // units, lines with a name and a quantity above 0, no folio below 1.
    bool valid() const;

    static QString rawValue(Status status);
    static std::optional<Status> statusFromRaw(const QString& text);
    // The Spanish name of a status, as the inbox shows it.
    static QString title(Status status);
    // The answers a status offers, in the order the inbox shows them.
    static std::vector<ZeltoConnectedDeliveryAction> actions(Status status);
    static QString title(Payment payment);

    // One order of a reply: every required key with its JSON type, the
    // dates as the order wire reads them, the optional keys absent or null;
    // other keys are ignored. Throws ZeltoConnectedDeliveryError
    // (invalidResponse) for anything else.
    static ZeltoConnectedDeliveryOrder fromJson(const JsonValue& json);
    // The same for a value of a reply read as a stream, which it consumes.
    static ZeltoConnectedDeliveryOrder fromStream(JsonStreamReader::Value& json);
    // The texts that repeat from order to order of one listing (the names
    // of dishes, their notes), shared between them; it lives no longer than
    // the reader whose orders it reads.
    struct LineTexts {
        ZeltoRecentText names;
        ZeltoRecentText notes;
    };
    // The same for an order of a listing, sharing its line texts through `texts`.
    static ZeltoConnectedDeliveryOrder fromStream(JsonStreamReader::Value& json, LineTexts& texts);
};

// What a status proves of an action: that the service took it.
bool acceptsConfirmation(ZeltoConnectedDeliveryAction action, ZeltoConnectedDeliveryOrder::Status status);
