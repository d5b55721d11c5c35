#pragma once

#include <cstdint>
#include <optional>

#include <QByteArray>
#include <QString>

#include "connected/sale/wire/ZeltoConnectedTerminal.h"
#include "connected/session/ZeltoConnectedOwner.h"

enum class ZeltoConnectedTerminalRecoveryAction { check, cancel };
enum class ZeltoConnectedTerminalRecoveryStatus { paid, pending, notCharged, needsReview };

// The service's word on a charge whose answer was lost or is still open.
struct ZeltoConnectedTerminalRecoveryResponse {
    ZeltoConnectedTerminalRecoveryStatus status = ZeltoConnectedTerminalRecoveryStatus::pending;
    std::optional<QString> providerIntentID;
    QString orderID;
    QString reference;
    int64_t amountCents = 0;
    std::optional<QString> providerStatus;
    std::optional<QString> transactionID;
    bool cancelRequested = false;
    // The service's own sentence about the charge.
    QString message;
    bool operator==(const ZeltoConnectedTerminalRecoveryResponse&) const = default;
};

// The intent id a charge answer vouches for, and its status as sent.
struct ZeltoConnectedTerminalChargeResponse {
    std::optional<QString> providerIntentID;
    std::optional<QString> status;
    bool operator==(const ZeltoConnectedTerminalChargeResponse&) const = default;
};

// The card payment found on an order.
struct ZeltoConnectedTerminalReceipt {
    QString documentID;
    QString transactionID;
    int64_t amountCents = 0;
    bool operator==(const ZeltoConnectedTerminalReceipt&) const = default;
};

// Card-terminal requests and replies. Texts are compared after NFC, so a
// precomposed accent equals the same letter with a combining one. Every
// failure is a ZeltoConnectedTerminalError.
namespace ZeltoConnectedTerminalWire {

// Not empty, at most `limit` UTF-8 bytes, nothing to trim, no control or
// format character.
bool validText(const QString& text, qsizetype limit);
// 1 to 200 bytes of ASCII letters, digits, "-" and "_".
bool validPathID(const QString& id);
// 1 to 2^53 − 1 cents.
bool validAmount(int64_t cents);

// The card availability reply, checked whole and against the operator who
// asked: invalidResponse or wrongScope.
ZeltoConnectedTerminalAvailability availability(const QByteArray& body, const ZeltoConnectedOwner& owner);

// The charge body: terminalUnavailable for a terminal that cannot be used,
// invalidRequest for any other field.
QByteArray chargeRequest(const ZeltoConnectedTerminal& terminal, int64_t amountCents, const QString& reference,
                         const ZeltoConnectedOwner& owner);
// The one intent id of the provider's form the answer names, or none;
// invalidResponse for two different ones or an unreadable answer.
ZeltoConnectedTerminalChargeResponse chargeResponse(const QByteArray& body, ZeltoConnectedTerminalProvider provider);

QByteArray recoveryRequest(ZeltoConnectedTerminalRecoveryAction action, const ZeltoConnectedTerminal& terminal,
                           const QString& providerIntentID, const QString& orderID, const QString& reference,
                           int64_t amountCents, const ZeltoConnectedOwner& owner);
ZeltoConnectedTerminalRecoveryResponse recoveryResponse(const QByteArray& body, ZeltoConnectedTerminalProvider provider,
                                                        const QString& providerIntentID, const QString& orderID,
                                                        const QString& reference, int64_t amountCents);

// "/api/mobile/pos/orders/" + order id + "/credit-payments"; invalidRequest
// for an id that is not a path id.
QString receiptsPath(const QString& orderID);
// The one completed card checkout payment of the amount on the order, or
// none yet; invalidResponse for two of them or an unreadable answer.
std::optional<ZeltoConnectedTerminalReceipt> receipt(const QByteArray& body, const ZeltoConnectedOwner& owner,
                                                     const QString& orderID, int64_t totalCents, int64_t amountCents);

}  // namespace ZeltoConnectedTerminalWire
