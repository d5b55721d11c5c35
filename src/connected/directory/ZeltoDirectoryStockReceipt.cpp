/*
 * Decides whether a receipt proves that a given movement was applied, and converts receipts from
 * and to JSON. The reader only demands the keys and their types; validate() then compares the
 * values with the movement that was sent and the owner it was sent for. Any disagreement throws
 * the uncertain error, because such a receipt does not settle whether this movement took effect.
 */
#include "connected/directory/ZeltoDirectoryStockReceipt.h"

#include "connected/directory/ZeltoDirectoryError.h"

using namespace ZeltoConnectedJson;
using Receipt = ZeltoDirectoryStockReceipt;

void Receipt::validate(const ZeltoDirectoryStockInput& input, const ZeltoConnectedOwner& owner) const
{
    // An exit of 5 holds quantity 5 but must come back with a delta of -5.
    const int64_t expected = input.kind == ZeltoDirectoryStockInput::Kind::entry ? input.quantity : -input.quantity;
    int64_t after = 0;
    // 20 before with a delta of -5 must give 15 after. The builtin reports a sum that does not
    // fit, where a plain signed addition would be undefined.
    const bool exact = !__builtin_add_overflow(quantityBefore, delta, &after) && after == quantityAfter;
    // The costs are compared as optionals: absent on both sides matches, absent on one and 0 on
    // the other does not.
    if (requestId != input.requestId || productDocumentId != input.productDocumentId || reason != input.reason
        || tenantDocumentId != owner.destination.tenantDocumentId || branchDocumentId != owner.destination.branchId
        || actorId != owner.destination.userId || source != QLatin1String("manual")
        || unitCostCents != input.unitCostCents || delta != expected || !exact)
        throw ZeltoDirectoryError::uncertain();
}

template <>
Receipt ZeltoConnectedJson::fromJson<Receipt>(const JsonValue& json)
{
    object(json, "receipt");
    Receipt receipt;
    receipt.requestId = requiredString(json, "requestId");
    receipt.productDocumentId = requiredString(json, "productDocumentId");
    receipt.tenantDocumentId = requiredString(json, "tenantDocumentId");
    receipt.branchDocumentId = requiredString(json, "branchDocumentId");
    receipt.actorId = requiredString(json, "actorId");
    receipt.source = requiredString(json, "source");
    receipt.delta = requiredInteger(json, "delta");
    receipt.quantityBefore = requiredInteger(json, "quantityBefore");
    receipt.quantityAfter = requiredInteger(json, "quantityAfter");
    receipt.reason = requiredString(json, "reason");
    receipt.unitCostCents = optionalInteger(json, "unitCostCents");
    return receipt;
}

JsonValue toJson(const Receipt& receipt)
{
    JsonValue json(JsonValue::Object{{"requestId", receipt.requestId},
                                     {"productDocumentId", receipt.productDocumentId},
                                     {"tenantDocumentId", receipt.tenantDocumentId},
                                     {"branchDocumentId", receipt.branchDocumentId},
                                     {"actorId", receipt.actorId},
                                     {"source", receipt.source},
                                     {"delta", receipt.delta},
                                     {"quantityBefore", receipt.quantityBefore},
                                     {"quantityAfter", receipt.quantityAfter},
                                     {"reason", receipt.reason}});
    // Left out when absent, so the reader gives an empty optional again.
    if (receipt.unitCostCents)
        json.set("unitCostCents", *receipt.unitCostCents);
    return json;
}
