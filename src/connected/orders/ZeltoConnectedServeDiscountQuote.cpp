/*
 * Builds the quote to be approved by decoding the pre-check's reply, recomputing its totals from
 * the lines and comparing them with both the reply's evaluation and the hand-off.
 */
#include "connected/orders/ZeltoConnectedServeDiscountQuote.h"

#include "connected/orders/ZeltoConnectedServeDiscountError.h"
#include "connected/orders/ZeltoConnectedServeDiscountMutation.h"

ZeltoConnectedServeDiscountQuote ZeltoConnectedServeDiscountQuote::make(const QByteArray& response,
                                                                        const ZeltoConnectedServeHandoff& handoff)
{
    using namespace ZeltoConnectedJson;
    const JsonValue reply = parseJson(response);
    object(reply, "quote");
    std::vector<ZeltoConnectedSaleItem> lines;
    for (const JsonValue& line : requiredArray(reply, "discountApprovalLines"))
        lines.push_back(fromJson<ZeltoConnectedSaleItem>(line));
    const JsonValue& evaluation = object(required(reply, "discountEvaluation"), "discountEvaluation");
    const QString outcome = requiredString(evaluation, "outcome");
    const int64_t gross = requiredInteger(evaluation, "grossCents");
    const int64_t discount = requiredInteger(evaluation, "discountCents");
    const int64_t basisPoints = requiredInteger(evaluation, "discountBasisPoints");

    // Throws for unsound lines before the comparison below, so invalidResponse takes precedence
    // over changed.
    const auto metrics = ZeltoConnectedServeDiscountMutation::metrics(lines);
    // Lines totalling {6000, 500} pass only if the reply says 6000 and 500 and the hand-off's
    // table discount is 500 too. The basis points are checked for range alone (10'000 is 100 %),
    // not recomputed from the totals.
    if (outcome != QLatin1String("approval_required") || metrics.first != gross || metrics.second != discount
        || handoff.tableDiscountCents != discount || basisPoints < 0 || basisPoints > 10'000)
        throw ZeltoConnectedServeDiscountError(ZeltoConnectedServeDiscountError::Case::changed);
    return {handoff.accountId, handoff.revision, handoff.registerDocumentId, gross, discount, basisPoints, std::move(lines)};
}
