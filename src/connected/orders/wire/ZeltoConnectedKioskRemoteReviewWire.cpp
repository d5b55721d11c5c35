/*
 * Builds the request for a register's review list and accepts its reply only as a whole: one bad
 * row refuses all of them. request and read both pass the typed text through searchFolio, so the
 * folio sent and the folio the rows are checked against have the same form. read bounds the
 * reply's size, decodes it, checks the row count and repeated ids, and then has rowHolds test each
 * row against the scope, the role, the search and its own amounts.
 */
#include "connected/orders/wire/ZeltoConnectedKioskRemoteReviewWire.h"

#include <QSet>

#include "connected/orders/wire/ZeltoConnectedKioskWire.h"
#include "connected/session/ZeltoConnectedError.h"
#include "domain/ZeltoError.h"

namespace {

using Review = ZeltoConnectedKioskRemoteReview;

// The 80 byte cap comes on top of the document id rules.
bool validSaleFolio(const QString& text)
{
    return text.toUtf8().size() <= 80 && ZeltoConnectedKioskWire::validDocumentID(text);
}

bool inAmountRange(int64_t cents)
{
    return cents >= 0 && cents <= 1'000'000'000;
}

// Needs a scope with a register, since registerID is dereferenced here without a test; read makes
// sure of that first.
bool rowHolds(const Review& row, const ZeltoConnectedScope& scope, ZeltoConnectedKioskDeviceRole role,
              const std::optional<QString>& folio)
{
    if (!ZeltoConnectedKioskWire::validDocumentID(row.orderDocumentId) || !validSaleFolio(row.folio) || !row.date())
        return false;
    if (row.branchDocumentId != scope.branchID || row.registerDocumentId != *scope.registerID)
        return false;
    if (role == ZeltoConnectedKioskDeviceRole::sales && !row.ownedByCurrentOperator)
        return false;
    // Either folio may match; an absent kioskFolio compares unequal to any text.
    if (folio && row.folio != *folio && row.kioskFolio != *folio)
        return false;
    if (!inAmountRange(row.totalCents) || !inAmountRange(row.paidCents) || !inAmountRange(row.remainingCents))
        return false;
    if (row.paidCents > row.totalCents)
        return false;
    // A canceled or refunded order owes nothing, whatever was paid. Otherwise a total of 5000 with
    // 2000 paid must leave 3000, and a completed order must leave 0.
    if (row.status == Review::Status::canceled || row.status == Review::Status::refunded) {
        if (row.remainingCents != 0)
            return false;
    } else if (row.remainingCents != row.totalCents - row.paidCents
               || (row.status == Review::Status::completed && row.remainingCents != 0)) {
        return false;
    }
    // verifiedPaid needs money received, so a completed order with a total of 0 cannot carry it.
    if (row.paymentState == Review::PaymentState::verifiedPaid
        && (row.status != Review::Status::completed || row.paidCents <= 0))
        return false;
    if (row.terminal && row.terminal->amountCents
        && (*row.terminal->amountCents < 1 || *row.terminal->amountCents > row.totalCents))
        return false;
    // A kiosk folio goes with the counter queue, excludes a terminal and must already be in
    // normalised form. A row without one must come from the kiosk device.
    if (row.kioskFolio)
        return row.source == Review::Source::counterQueue && !row.terminal
            && ZeltoConnectedKioskWire::normalizedFolio(*row.kioskFolio) == row.kioskFolio;
    return row.source == Review::Source::kioskDevice;
}

}  // namespace

namespace ZeltoConnectedKioskRemoteReviewWire {

std::optional<QString> searchFolio(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    // Kiosk folios are tried first because "k-12" would also pass as a sale folio and keep its
    // lower case.
    if (auto folio = ZeltoConnectedKioskWire::normalizedFolio(trimmed))
        return folio;
    if (validSaleFolio(trimmed))
        return trimmed;
    throw ZeltoError::invalid(QStringLiteral("Escribe el folio completo de Zuzud o de la venta."));
}

QByteArray request(const std::optional<QString>& folio, const ZeltoConnectedScope& scope)
{
    using ZeltoConnectedKioskWire::validDocumentID;
    if (!scope.registerID || !validDocumentID(*scope.registerID) || !validDocumentID(scope.branchID))
        throw ZeltoConnectedError::invalidScope();
    JsonValue body(JsonValue::Object{{"registerDocumentId", *scope.registerID}});
    if (folio)
        if (const auto searched = searchFolio(*folio))
            body.append("folio", *searched);
    body.append("limit", JsonValue(kLimit));
    return writeJsonBytes(body);
}

std::vector<ZeltoConnectedKioskRemoteReview> read(const QByteArray& reply, const ZeltoConnectedScope& scope,
                                                  ZeltoConnectedKioskDeviceRole role,
                                                  const std::optional<QString>& search)
{
    if (reply.size() > kLargestReply)
        throw ZeltoConnectedError::invalidResponse();
    std::vector<Review> rows;
    try {
        const JsonValue json = parseJson(reply);
        ZeltoConnectedJson::object(json, "reviews");
        if (ZeltoConnectedJson::requiredInteger(json, "limit") != kLimit)
            throw ZeltoConnectedError::invalidResponse();
        for (const JsonValue& item : ZeltoConnectedJson::requiredArray(json, "data"))
            rows.push_back(ZeltoConnectedJson::fromJson<Review>(item));
    } catch (const JsonError&) {
        throw ZeltoConnectedError::invalidResponse();
    }
    if (rows.size() > size_t(kLimit) || !scope.registerID)
        throw ZeltoConnectedError::invalidResponse();
    QSet<QString> ids;
    for (const auto& row : rows) {
        if (ids.contains(row.orderDocumentId))
            throw ZeltoConnectedError::invalidResponse();
        ids.insert(row.orderDocumentId);
    }
    const std::optional<QString> folio = search ? searchFolio(*search) : std::nullopt;
    // A folio search names one order, so an empty list is a valid answer and two rows are not.
    if (folio && rows.size() > 1)
        throw ZeltoConnectedError::invalidResponse();
    for (const auto& row : rows)
        if (!rowHolds(row, scope, role, folio))
            throw ZeltoConnectedError::invalidResponse();
    return rows;
}

}  // namespace ZeltoConnectedKioskRemoteReviewWire
