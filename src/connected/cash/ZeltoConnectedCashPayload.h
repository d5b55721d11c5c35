#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <QByteArray>
#include <QString>

#include "connected/cash/ZeltoConnectedCashBankDeposit.h"
#include "connected/cash/ZeltoConnectedCashMovement.h"
#include "connected/session/ZeltoConnectedRegister.h"
#include "domain/ZeltoCashDenomination.h"

// The bodies of the cash writes and the small replies the cash engine reads
// itself. Text fields are always written, empty when there is nothing to
// say; a missing deposit is left out, never null.
namespace ZeltoConnectedCashPayload {

// Camel-case keys, unlike every other body.
struct Opening {
    QString registerDocumentId;
    QString branchDocumentId;
    int64_t openingCashCents = 0;
    QString note;
};

// Revenue by tender as the close reports it: an object, not a JSON text.
struct RevenueByMethod {
    int64_t cashCents = 0;
    int64_t debitCardCents = 0;
    int64_t creditCardCents = 0;
    int64_t transferCents = 0;
    int64_t storeCreditCents = 0;
    int64_t onAccountCents = 0;
    int64_t discountCents = 0;
    int64_t tipCents = 0;
};

struct Closing {
    int64_t countedCashCents = 0;
    int64_t expectedCashCents = 0;
    int64_t salesTotalCents = 0;
    int64_t taxTotalCents = 0;
    int64_t onAccountCents = 0;
    RevenueByMethod revenueByMethod;
    QString note;
    QString branchDocumentId;
    QString closedDayKey;
    std::optional<ZeltoConnectedCashBankDeposit> deposit;
};

struct Denominations {
    // Mapped one to one, zero quantities included, in the order given.
    Denominations(const std::vector<ZeltoCashDenomination>& rows, int64_t total) : items(rows), totalCents(total) {}
    std::vector<ZeltoCashDenomination> items;
    int64_t totalCents = 0;
};

struct Decision {
    bool approve = false;
    QString reason;
    QString branchDocumentId;
    std::optional<ZeltoConnectedCashBankDeposit> deposit;
};

struct Movement {
    explicit Movement(const ZeltoConnectedCashMovement& movement) : movement(movement) {}
    ZeltoConnectedCashMovement movement;
};

// The reason is sent twice, as "note" and "adjustment_reason".
struct Adjustment {
    int64_t countedCashCents = 0;
    int64_t expectedCashCents = 0;
    QString reason;
};

struct RevisionReason {
    QString reason;
};

// Compact JSON through the one writer. "denom" is pesos written exactly:
// 1000 and 0.5, never 1000.0.
QByteArray encoded(const Opening& body);
QByteArray encoded(const Closing& body);
QByteArray encoded(const Denominations& body);
QByteArray encoded(const Decision& body);
QByteArray encoded(const Movement& body);
QByteArray encoded(const Adjustment& body);
QByteArray encoded(const RevisionReason& body);

// {"error", "code"}, both optional.
struct RemoteError {
    std::optional<QString> error;
    std::optional<QString> code;
};

// {"data": {"documentId"}} of a movement or a count: the new record's id;
// JsonError when either key is missing.
QString idResponse(const QByteArray& body);
// {"data": [register, …]} of the branch's registers; JsonError or the
// register's own refusal.
std::vector<ZeltoConnectedRegister> registerList(const QByteArray& body);
// Nothing when the body is no such object.
std::optional<RemoteError> remoteError(const QByteArray& body);

}  // namespace ZeltoConnectedCashPayload
