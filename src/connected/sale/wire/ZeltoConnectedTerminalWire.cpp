/*
 * Builds the JSON bodies that charge on a card terminal or recover a charge, and checks the
 * replies. The request builders check their fields first and then write through one sorted-key
 * writer. The reply readers decode inside reading(), which turns decoding faults into
 * invalidResponse, and then test the decoded values. No state about a charge is kept between
 * calls, so recoveryResponse() and receipt() depend on the caller passing the ids and amounts of
 * the charge in question.
 */
#include "connected/sale/wire/ZeltoConnectedTerminalWire.h"

#include <QSet>

#include "connected/sale/wire/SaleWireMoney.h"
#include "connected/sale/wire/ZeltoConnectedTerminalError.h"
#include "platform/JsonStreamWriter.h"

namespace {

using Error = ZeltoConnectedTerminalError;
using namespace ZeltoConnectedJson;

// Up to this value a double holds every whole number exactly, so cents survive a JSON reader that
// stores numbers as doubles.
constexpr int64_t kLargestAmount = 9'007'199'254'740'991;

void requireTerminalWire(bool holds, Error::Case kind)
{
    if (!holds)
        throw Error(kind);
}

// Only the composition of accents is levelled; upper and lower case still differ.
bool same(const QString& a, const QString& b)
{
    return a.normalized(QString::NormalizationForm_C) == b.normalized(QString::NormalizationForm_C);
}

// An absent value matches nothing, not even an empty text, so a reply that leaves the field out
// fails the comparison.
bool same(const std::optional<QString>& a, const QString& b)
{
    return a && same(*a, b);
}

// Tab to carriage return and U+0085 are listed by number because Unicode classes them as control
// characters, not as separators.
bool isBlank(char32_t code)
{
    const auto category = QChar::category(code);
    return category == QChar::Separator_Space || category == QChar::Separator_Line || category == QChar::Separator_Paragraph
        || (code >= 0x09 && code <= 0x0D) || code == 0x85;
}

QByteArray sortedBytesTerminalWire(const JsonValue& json)
{
    // With sorted keys the same fields give the same bytes, whatever order the object was filled
    // in.
    JsonStreamWriter writer({.sortedKeys = true, .escapeSlashes = true});
    writer.value(json);
    return writer.takeBytes();
}

// Decoding faults of a reply are invalidResponse, whatever raised them.
template <typename Read>
auto reading(Read&& read)
{
    try {
        return read();
    } catch (const Error&) {
        // This handler must stay ahead of the broader one, so that an Error already raised keeps
        // its own kind.
        throw;
    } catch (const std::exception&) {
        throw Error(Error::Case::invalidResponse);
    }
}

ZeltoConnectedTerminalRecoveryStatus recoveryStatus(const QString& text)
{
    using Status = ZeltoConnectedTerminalRecoveryStatus;
    if (text == QLatin1String("paid"))
        return Status::paid;
    if (text == QLatin1String("pending"))
        return Status::pending;
    if (text == QLatin1String("not_charged"))
        return Status::notCharged;
    if (text == QLatin1String("needs_review"))
        return Status::needsReview;
    // The callers decode inside reading(), so this reaches them as invalidResponse.
    throw JsonError("\"status\": unknown recovery status");
}

}  // namespace

bool ZeltoConnectedTerminalWire::validText(const QString& text, qsizetype limit)
{
    // Working on whole code points lets a character beyond U+FFFF be classed as itself and not as
    // two surrogates. The empty test has to come first, since front() and back() need an element.
    const auto codes = text.toUcs4();
    if (codes.isEmpty() || text.toUtf8().size() > limit || isBlank(codes.front()) || isBlank(codes.back()))
        return false;
    // Inner spaces are allowed, control characters are not: "Caja 1" passes, while the same text
    // with a tab in place of the space fails.
    return std::none_of(codes.begin(), codes.end(), [](char32_t code) {
        const auto category = QChar::category(code);
        return category == QChar::Other_Control || category == QChar::Other_Format;
    });
}

bool ZeltoConnectedTerminalWire::validPathID(const QString& id)
{
    // The test runs byte by byte, so an accented letter fails on its UTF-8 bytes. Slash, dot and
    // percent are refused too, which is why receiptsPath() can insert the id unescaped.
    const QByteArray bytes = id.toUtf8();
    return !bytes.isEmpty() && bytes.size() <= 200 && std::all_of(bytes.begin(), bytes.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    });
}

bool ZeltoConnectedTerminalWire::validAmount(int64_t cents)
{
    return cents >= 1 && cents <= kLargestAmount;
}

ZeltoConnectedTerminalAvailability ZeltoConnectedTerminalWire::availability(const QByteArray& body,
                                                                            const ZeltoConnectedOwner& owner)
{
    const auto read = reading([&] { return fromJson<ZeltoConnectedTerminalAvailability>(parseJson(body)); });
    requireTerminalWire(read.terminals.size() <= 200, Error::Case::invalidResponse);
    QSet<QString> keys;
    for (const auto& terminal : read.terminals) {
        // Keys are compared after NFC, so two that differ only in how an accent is composed count
        // as duplicates.
        const QString key = terminal.key.normalized(QString::NormalizationForm_C);
        // One invalid or repeated terminal refuses the whole list, even if that terminal is
        // disabled.
        requireTerminalWire(terminal.valid() && !keys.contains(key), Error::Case::invalidResponse);
        keys.insert(key);
    }
    const auto& place = owner.destination;
    // The scope is compared exactly, without NFC, and a missing id counts as different. As this
    // comes last, a malformed reply from another account reports invalidResponse and not
    // wrongScope.
    requireTerminalWire(read.tenantID == place.tenantId && read.branchID == place.branchId && read.userID == place.userId,
            Error::Case::wrongScope);
    return read;
}

QByteArray ZeltoConnectedTerminalWire::chargeRequest(const ZeltoConnectedTerminal& terminal, int64_t amountCents,
                                                     const QString& reference, const ZeltoConnectedOwner& owner)
{
    // The terminal is tested first, so when both it and another field are wrong the caller gets
    // terminalUnavailable.
    requireTerminalWire(terminal.isAvailable() && terminal.valid(), Error::Case::terminalUnavailable);
    requireTerminalWire(validAmount(amountCents) && validText(reference, 200) && validText(owner.destination.branchId, 200)
                && validText(owner.destination.userId, 200),
            Error::Case::invalidRequest);
    // An amount below 2^53 cents always fits a decimal exactly.
    return sortedBytesTerminalWire(JsonValue(JsonValue::Object{
        {"amount", JsonValue::number(SaleWireMoney::amount(amountCents).toString())},
        {"reference", reference},
        {"terminalKey", terminal.key},
        {"branchDocumentId", owner.destination.branchId},
        {"expectedUserId", owner.destination.userId},
    }));
}

ZeltoConnectedTerminalChargeResponse ZeltoConnectedTerminalWire::chargeResponse(const QByteArray& body,
                                                                              ZeltoConnectedTerminalProvider provider)
{
    const auto [candidates, status] = reading([&] {
        const JsonValue json = parseJson(body);
        object(json, "charge");
        std::optional<QString> transaction = optionalString(json, "transactionId");
        // The prefix is nine characters long: "MP-ORDER-ORD12345" becomes "ORD12345", which then
        // has the form acceptsIntentID() wants. The prefix is looked for before trimming, so it
        // must be at the very start of the text.
        if (transaction && provider == ZeltoConnectedTerminalProvider::mercadoPago && transaction->startsWith("MP-ORDER-"))
            transaction = transaction->mid(9);
        if (transaction)
            transaction = transaction->trimmed();
        // Only the transaction id was trimmed; the other two candidates must have the right form
        // exactly as sent.
        return std::pair{std::vector{optionalString(json, "providerIntentId"), optionalString(json, "orderId"), transaction},
                         optionalString(json, "status")};
    });
    std::optional<QString> intent;
    for (const auto& candidate : candidates) {
        // A candidate that is absent or of another form is passed over without an error. If none
        // qualifies, the intent stays empty and the status is still returned.
        if (!candidate || !acceptsIntentID(provider, *candidate))
            continue;
        // Qualifying candidates must agree: "ORD12345" twice is accepted, "ORD12345" beside
        // "ORD99999" throws.
        requireTerminalWire(!intent || same(*intent, *candidate), Error::Case::invalidResponse);
        intent = candidate;
    }
    return {intent, status};
}

QByteArray ZeltoConnectedTerminalWire::recoveryRequest(ZeltoConnectedTerminalRecoveryAction action,
                                                       const ZeltoConnectedTerminal& terminal,
                                                       const QString& providerIntentID, const QString& orderID,
                                                       const QString& reference, int64_t amountCents,
                                                       const ZeltoConnectedOwner& owner)
{
    // valid() is required but isAvailable() is not, so a charge can still be checked or cancelled
    // on a terminal that has since been disabled.
    requireTerminalWire(terminal.valid() && acceptsIntentID(terminal.provider, providerIntentID) && validPathID(orderID)
                && validText(reference, 200) && validAmount(amountCents) && validText(owner.destination.userId, 200),
            Error::Case::invalidRequest);
    // The amount goes out as whole cents under "amountCents", whereas chargeRequest() sends a
    // decimal under "amount".
    return sortedBytesTerminalWire(JsonValue(JsonValue::Object{
        {"action", QString(action == ZeltoConnectedTerminalRecoveryAction::check ? "check" : "cancel")},
        {"provider", rawValue(terminal.provider)},
        {"providerIntentId", providerIntentID},
        {"orderDocumentId", orderID},
        {"terminalKey", terminal.key},
        {"amountCents", JsonValue(amountCents)},
        {"reference", reference},
        {"expectedUserId", owner.destination.userId},
    }));
}

ZeltoConnectedTerminalRecoveryResponse ZeltoConnectedTerminalWire::recoveryResponse(
    const QByteArray& body, ZeltoConnectedTerminalProvider provider, const QString& providerIntentID,
    const QString& orderID, const QString& reference, int64_t amountCents)
{
    const auto reply = reading([&] {
        const JsonValue json = parseJson(body);
        object(json, "recovery");
        return ZeltoConnectedTerminalRecoveryResponse{recoveryStatus(requiredString(json, "status")),
                                                      optionalString(json, "providerIntentId"),
                                                      requiredString(json, "orderDocumentId"),
                                                      requiredString(json, "reference"),
                                                      requiredInteger(json, "amountCents"),
                                                      optionalString(json, "providerStatus"),
                                                      optionalString(json, "transactionId"),
                                                      requiredBool(json, "cancelRequested"),
                                                      requiredString(json, "message")};
    });
    // The reply must repeat the intent, order, reference and amount of the request: 14999 for a
    // charge of 15000 is refused. The caller's own arguments are tested here as well, so a bad one
    // also gives invalidResponse. Provider status and transaction id may be absent, but an empty
    // text in either fails validText().
    requireTerminalWire(acceptsIntentID(provider, providerIntentID) && same(reply.providerIntentID, providerIntentID)
                && same(reply.orderID, orderID) && validPathID(orderID) && same(reply.reference, reference)
                && validText(reference, 200) && reply.amountCents == amountCents && validAmount(amountCents)
                && (!reply.providerStatus || validText(*reply.providerStatus, 100))
                && (!reply.transactionID || validText(*reply.transactionID, 200)) && validText(reply.message, 1000),
            Error::Case::invalidResponse);
    return reply;
}

QString ZeltoConnectedTerminalWire::receiptsPath(const QString& orderID)
{
    // The check must precede the join: an id such as "a/b" would otherwise add a segment to the
    // path.
    requireTerminalWire(validPathID(orderID), Error::Case::invalidRequest);
    return QStringLiteral("/api/mobile/pos/orders/") + orderID + QStringLiteral("/credit-payments");
}

std::optional<ZeltoConnectedTerminalReceipt> ZeltoConnectedTerminalWire::receipt(const QByteArray& body,
                                                                               const ZeltoConnectedOwner& owner,
                                                                               const QString& orderID, int64_t totalCents,
                                                                               int64_t amountCents)
{
    // Keeps the fields needed only for matching beside the receipt that may be returned.
    struct Row {
        ZeltoConnectedTerminalReceipt payment;
        QString method, status, purpose, orderID, branchID, tenantID;
        int64_t total = 0;
    };
    const auto rows = reading([&] {
        const JsonValue json = parseJson(body);
        std::vector<Row> read;
        // Each item holds the payment under its own "data", with order, branch and tenant beside
        // it. All rows are decoded before one is matched, so a malformed row fails the whole
        // answer even if it concerns another payment.
        for (const JsonValue& item : requiredArray(object(json, "receipts"), "data")) {
            const JsonValue& payment = object(required(object(item, "data"), "payment"), "payment");
            const JsonValue& order = object(required(item, "order"), "order");
            read.push_back({{requiredString(payment, "documentId"), requiredString(payment, "transactionId"),
                             requiredInteger(payment, "amount")},
                            requiredString(payment, "method"),
                            requiredString(payment, "status"),
                            requiredString(payment, "purpose"),
                            requiredString(order, "documentId"),
                            requiredString(object(required(item, "branch"), "branch"), "documentId"),
                            requiredString(object(required(item, "tenant"), "tenant"), "tenantId"),
                            requiredInteger(order, "total")});
        }
        return read;
    });
    // The payment may cover part of the order: an amount of 15000 on a total of 20000 passes, the
    // reverse throws.
    requireTerminalWire(validPathID(orderID) && validAmount(amountCents) && totalCents >= amountCents && totalCents <= kLargestAmount,
            Error::Case::invalidResponse);
    static const QStringList cardMethods{"card", "debit", "debit_card", "credit_card"};
    std::optional<ZeltoConnectedTerminalReceipt> found;
    for (const Row& row : rows) {
        // Ids are compared after NFC, but status, purpose and method must match to the letter. A
        // row that misses one condition is skipped without an error, and with no match the result
        // is nullopt.
        const bool matches = same(row.orderID, orderID) && row.total == totalCents
            && same(row.branchID, owner.destination.branchId) && same(row.tenantID, owner.destination.tenantId)
            && row.status == QLatin1String("completed") && row.purpose == QLatin1String("checkout")
            && cardMethods.contains(row.method) && row.payment.amountCents == amountCents
            && validText(row.payment.transactionID, 200) && validPathID(row.payment.documentID);
        if (!matches)
            continue;
        // A second match throws even if it repeats the first row exactly, because the result can
        // stand for one payment only.
        requireTerminalWire(!found, Error::Case::invalidResponse);
        found = row.payment;
    }
    return found;
}
