#pragma once

#include <optional>

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QUuid>

#include "connected/orders/wire/ZeltoConnectedKioskPage.h"
#include "connected/session/ZeltoConnectedScope.h"

// The rules kiosk (Zuzud) requests and replies share: document ids, folios,
// service dates, and the body that reads one kiosk order.
namespace ZeltoConnectedKioskWire {

// How one order is asked for.
struct Selection {
    enum class Kind { folio, documentID };
    Kind kind = Kind::documentID;
    QString text;

    static Selection folio(QString text) { return {Kind::folio, std::move(text)}; }
    static Selection documentID(QString text) { return {Kind::documentID, std::move(text)}; }
    bool operator==(const Selection&) const = default;
};

// 1 to 128 bytes of ASCII letters, digits, "-" and "_".
bool validDocumentID(const QString& text);
// 3 to 32 bytes: "K-" and then ASCII digits, upper-case letters and "-".
bool validFolio(const QString& text);
// What an operator typed as a folio: trimmed, upper-cased; nothing unless
// that is a folio.
std::optional<QString> normalizedFolio(const QString& typed);
// An ISO 8601 instant of the service: date, "T", time, optional fraction,
// and "Z" or an offset without colon. Nothing for anything else.
std::optional<QDateTime> date(const QString& text);
// A UUID in its 36-character form, either letter case; JsonError otherwise.
QUuid uuid(const QString& text, std::string_view key);

// {"registerDocumentId", then "folio" or "documentId"}. Throws
// registerRequired when the scope has no valid register or branch, then
// invalidScope for a bad document id, ZeltoError for a bad folio.
QByteArray readInput(const Selection& selection, const ZeltoConnectedScope& scope);
// The reply {"data": order or null}: nothing for null; invalidResponse for
// anything unreadable, an order breaking its state rule or another order
// than the one selected; scopeChanged for an order of another branch.
std::optional<ZeltoConnectedKioskOrder> read(const QByteArray& reply, const Selection& selection,
                                             const ZeltoConnectedScope& scope);

// Orders per page, sent and required back.
constexpr int64_t kPageSize = 30;
constexpr int64_t kLastPage = 10'000;

// {"registerDocumentId", "page", "pageSize": 30}. invalidScope for a page
// outside 1 to 10,000 (tested first), registerRequired without a register.
QByteArray listInput(int64_t page, const ZeltoConnectedScope& scope);
// A page answering `page`: refused whole (invalidResponse) when anything in
// it is off, including a completed order; only then scopeChanged for an
// order of another branch.
ZeltoConnectedKioskPage list(const QByteArray& reply, int64_t page, const ZeltoConnectedScope& scope);
// The hand-off {"documentId", "claimId", "registerDocumentId"}. invalidScope
// for a bad document id (tested first), registerRequired without a register.
QByteArray claimInput(const QString& documentID, const QUuid& claimID, const ZeltoConnectedScope& scope);

}  // namespace ZeltoConnectedKioskWire
