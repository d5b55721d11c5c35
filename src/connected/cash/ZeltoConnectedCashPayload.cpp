/*
 * Turns the typed cash writes into JSON bytes and reads back a few small replies. Each encoded()
 * overload builds one object and hands it to bytes(), which passes it to the shared writer; a
 * deposit is appended last, through addDeposit. Amounts go out as integer cents, except a
 * denomination, which goes out in pesos. In the replies, idResponse and registerList let a failure
 * leave as an exception, while remoteError turns it into an empty result.
 */
#include "connected/cash/ZeltoConnectedCashPayload.h"

#include "connected/session/ZeltoConnectedJson.h"
#include "platform/JsonValue.h"

namespace ZeltoConnectedCashPayload {

namespace {

using namespace ZeltoConnectedJson;

// Whole pesos as an integer, else the fewest decimals that hold the value.
JsonValue pesos(int64_t cents)
{
    // The order of the tests matters, because a multiple of 100 is also a multiple of 10 and would
    // otherwise be written with a needless ".0". 100000 cents gives the integer 1000, 50 cents
    // gives 5 with one decimal (0.5), and 25 cents gives 25 with two decimals (0.25). No floating
    // point is involved, so the value stays exact.
    if (cents % 100 == 0)
        return JsonValue(cents / 100);
    if (cents % 10 == 0)
        return JsonValue::decimal(cents / 10, 1);
    return JsonValue::decimal(cents, 2);
}

// Shared by the closing and the decision, the two bodies that can carry a deposit. It runs after
// the object is built so that the key can be absent altogether.
void addDeposit(JsonValue& body, const std::optional<ZeltoConnectedCashBankDeposit>& deposit)
{
    if (deposit)
        body.append("deposit", toJson(*deposit));
}

QByteArray bytes(const JsonValue& body)
{
    return writeJsonBytes(body);
}

}  // namespace

QByteArray encoded(const Opening& body)
{
    return bytes(JsonValue::Object{{"registerDocumentId", body.registerDocumentId},
                                   {"branchDocumentId", body.branchDocumentId},
                                   {"openingCashCents", body.openingCashCents},
                                   {"note", body.note}});
}

QByteArray encoded(const Closing& body)
{
    const RevenueByMethod& by = body.revenueByMethod;
    // The on-account amount is written twice, at the top level and inside the revenue object. The
    // two come from separate fields, and nothing here makes them agree.
    JsonValue json(JsonValue::Object{
        {"counted_cash_cents", body.countedCashCents},
        {"expected_cash_cents", body.expectedCashCents},
        {"sales_total_cents", body.salesTotalCents},
        {"tax_total_cents", body.taxTotalCents},
        {"on_account_cents", body.onAccountCents},
        {"revenue_by_method_json", JsonValue::Object{{"cashCents", by.cashCents},
                                                     {"debitCardCents", by.debitCardCents},
                                                     {"creditCardCents", by.creditCardCents},
                                                     {"transferCents", by.transferCents},
                                                     {"storeCreditCents", by.storeCreditCents},
                                                     {"onAccountCents", by.onAccountCents},
                                                     {"discountCents", by.discountCents},
                                                     {"tipCents", by.tipCents}}},
        {"note", body.note},
        {"branchDocumentId", body.branchDocumentId},
        {"closed_day_key", body.closedDayKey}});
    addDeposit(json, body.deposit);
    return bytes(json);
}

QByteArray encoded(const Denominations& body)
{
    JsonValue::Array items;
    for (const ZeltoCashDenomination& row : body.items)
        items.push_back(JsonValue::Object{{"denom", pesos(row.denominationCents)}, {"qty", row.quantity}});
    return bytes(JsonValue::Object{{"items", std::move(items)}, {"total_cents", body.totalCents}});
}

QByteArray encoded(const Decision& body)
{
    JsonValue json(JsonValue::Object{{"approval_decision", body.approve ? "approve" : "reject"},
                                     {"approval_reason", body.reason},
                                     {"branchDocumentId", body.branchDocumentId}});
    addDeposit(json, body.deposit);
    return bytes(json);
}

QByteArray encoded(const Movement& body)
{
    return bytes(JsonValue::Object{{"movement_type", ZeltoConnectedCashMovement::rawValue(body.movement.kind)},
                                   {"amount_cents", body.movement.cents},
                                   {"reason", body.movement.reason},
                                   {"reference", body.movement.reference}});
}

QByteArray encoded(const Adjustment& body)
{
    return bytes(JsonValue::Object{{"counted_cash_cents", body.countedCashCents},
                                   {"expected_cash_cents", body.expectedCashCents},
                                   {"note", body.reason},
                                   {"adjustment_reason", body.reason}});
}

QByteArray encoded(const RevisionReason& body)
{
    return bytes(JsonValue::Object{{"reason", body.reason}});
}

QString idResponse(const QByteArray& body)
{
    const JsonValue reply = parseJson(body);
    // Walks down one level at a time, so a reply or a "data" that is not an object is refused
    // before the id is looked up.
    return requiredString(object(required(object(reply, "reply"), "data"), "data"), "documentId");
}

std::vector<ZeltoConnectedRegister> registerList(const QByteArray& body)
{
    const JsonValue reply = parseJson(body);
    std::vector<ZeltoConnectedRegister> registers;
    // One register that does not read fails the whole list; a partial list is not returned.
    for (const JsonValue& item : requiredArray(object(reply, "reply"), "data"))
        registers.push_back(fromJson<ZeltoConnectedRegister>(item));
    return registers;
}

std::optional<RemoteError> remoteError(const QByteArray& body)
{
    try {
        const JsonValue reply = parseJson(body);
        // Called for its refusal alone: a body that is valid JSON but not an object, such as an
        // array, throws here and ends as nothing.
        object(reply, "reply");
        return RemoteError{optionalString(reply, "error"), optionalString(reply, "code")};
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace ZeltoConnectedCashPayload
