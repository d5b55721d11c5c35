/*
 * Turns a sale and its cancellation into JSON and back, and derives the status text from the
 * cancellation. Each writer adds the members under fixed keys; the matching reader binds the same
 * keys to the members of the object passed in. Both sides must therefore change together when a
 * field is added or renamed.
 */
#include "domain/ZeltoSale.h"

// The status follows from the presence of a cancellation alone, so there is no separate flag to
// keep in step. The payment is not consulted: a sale without a cancellation reads "Pagada".
QString ZeltoSale::statusTitle() const
{
    return isCanceled() ? QStringLiteral("Cancelada") : QStringLiteral("Pagada");
}

void writeJson(JsonStreamWriter& json, const ZeltoSale::Cancellation& value)
{
    ZeltoJsonObjectWriter out(json);
    out.add("date", value.date);
    out.add("reason", value.reason);
}

void readJson(JsonStreamReader::Value& json, const ZeltoJsonPath& path, ZeltoSale::Cancellation& value)
{
    // The pairs tie each key to a member of value, so the result lands in the caller's object and
    // nothing is returned.
    ZeltoJsonRead::object(json, path, {{"date", value.date}, {"reason", value.reason}});
}

void writeJson(JsonStreamWriter& json, const ZeltoSale& value)
{
    ZeltoJsonObjectWriter out(json);
    out.add("id", value.id);
    out.add("order", value.order);
    out.add("totals", value.totals);
    out.add("payment", value.payment);
    out.add("shiftID", value.shiftID);
    out.add("createdAt", value.createdAt);
    out.add("businessName", value.businessName);
    out.add("receiptBusinessName", value.receiptBusinessName);
    out.add("receiptFooter", value.receiptFooter);
    out.add("receiptOperatorName", value.receiptOperatorName);
    out.add("receiptBranchName", value.receiptBranchName);
    out.add("receiptRegisterName", value.receiptRegisterName);
    out.add("receiptUsesLegacyTaxTotals", value.receiptUsesLegacyTaxTotals);
    // An absent map is not the same as an empty one: the first records nothing about stock, the
    // second records that no units were taken.
    out.add("stockDebits", value.stockDebits);
    out.add("cancellation", value.cancellation);
}

void readJson(JsonStreamReader::Value& json, const ZeltoJsonPath& path, ZeltoSale& value)
{
    ZeltoJsonRead::object(json, path,
                          {{"id", value.id},
                           {"order", value.order},
                           {"totals", value.totals},
                           {"payment", value.payment},
                           {"shiftID", value.shiftID},
                           {"createdAt", value.createdAt},
                           {"businessName", value.businessName},
                           {"receiptBusinessName", value.receiptBusinessName},
                           {"receiptFooter", value.receiptFooter},
                           {"receiptOperatorName", value.receiptOperatorName},
                           {"receiptBranchName", value.receiptBranchName},
                           {"receiptRegisterName", value.receiptRegisterName},
                           {"receiptUsesLegacyTaxTotals", value.receiptUsesLegacyTaxTotals},
                           {"stockDebits", value.stockDebits},
                           {"cancellation", value.cancellation}});
}
