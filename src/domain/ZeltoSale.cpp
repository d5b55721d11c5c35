#include "domain/ZeltoSale.h"

namespace {

constexpr std::array<std::string_view, 2> kCancellationKeys{"date", "reason"};
constexpr std::array<std::string_view, 15> kKeys{"id",
                                                 "order",
                                                 "totals",
                                                 "payment",
                                                 "shiftID",
                                                 "createdAt",
                                                 "businessName",
                                                 "receiptBusinessName",
                                                 "receiptFooter",
                                                 "receiptOperatorName",
                                                 "receiptBranchName",
                                                 "receiptRegisterName",
                                                 "receiptUsesLegacyTaxTotals",
                                                 "stockDebits",
                                                 "cancellation"};

}  // namespace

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

template <>
ZeltoSale::Cancellation fromJson<ZeltoSale::Cancellation>(const JsonValue& json, const ZeltoJsonPath& path)
{
    const ZeltoJsonObjectReader in(json, path, kCancellationKeys);
    ZeltoSale::Cancellation value;
    value.date = in.get<ZeltoDate>("date");
    value.reason = in.get<QString>("reason");
    return value;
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
    out.add("stockDebits", value.stockDebits);
    out.add("cancellation", value.cancellation);
}

template <>
ZeltoSale fromJson<ZeltoSale>(const JsonValue& json, const ZeltoJsonPath& path)
{
    const ZeltoJsonObjectReader in(json, path, kKeys);
    ZeltoSale value;
    value.id = in.get<QUuid>("id");
    value.order = in.get<ZeltoOrder>("order");
    value.totals = in.get<ZeltoTotals>("totals");
    value.payment = in.get<ZeltoPayment>("payment");
    value.shiftID = in.get<QUuid>("shiftID");
    value.createdAt = in.get<ZeltoDate>("createdAt");
    value.businessName = in.optional<QString>("businessName");
    value.receiptBusinessName = in.optional<QString>("receiptBusinessName");
    value.receiptFooter = in.optional<QString>("receiptFooter");
    value.receiptOperatorName = in.optional<QString>("receiptOperatorName");
    value.receiptBranchName = in.optional<QString>("receiptBranchName");
    value.receiptRegisterName = in.optional<QString>("receiptRegisterName");
    value.receiptUsesLegacyTaxTotals = in.optional<bool>("receiptUsesLegacyTaxTotals");
    value.stockDebits = in.optional<std::map<QString, int64_t>>("stockDebits");
    value.cancellation = in.optional<ZeltoSale::Cancellation>("cancellation");
    return value;
}
