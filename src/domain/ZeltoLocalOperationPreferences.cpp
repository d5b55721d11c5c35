#include "domain/ZeltoLocalOperationPreferences.h"

namespace {
constexpr std::array<std::string_view, 9> kKeys{"allowOutOfStock",      "cashEnabled",         "cardEnabled",
                                                "transferEnabled",      "transferInstructions", "receiptBusinessName",
                                                "receiptFooter",        "demoDiscountPolicy",  "demoQuoteValidityDays"};
}

const ZeltoLocalOperationPreferences& ZeltoLocalOperationPreferences::standard()
{
    static const ZeltoLocalOperationPreferences preferences;
    return preferences;
}

void writeJson(JsonStreamWriter& json, const ZeltoLocalOperationPreferences& value)
{
    ZeltoJsonObjectWriter out(json);
    out.add("allowOutOfStock", value.allowOutOfStock);
    out.add("cashEnabled", value.cashEnabled);
    out.add("cardEnabled", value.cardEnabled);
    out.add("transferEnabled", value.transferEnabled);
    out.add("transferInstructions", value.transferInstructions);
    out.add("receiptBusinessName", value.receiptBusinessName);
    out.add("receiptFooter", value.receiptFooter);
    out.add("demoDiscountPolicy", value.demoDiscountPolicy);
    out.add("demoQuoteValidityDays", value.demoQuoteValidityDays);
}

template <>
ZeltoLocalOperationPreferences fromJson<ZeltoLocalOperationPreferences>(const JsonValue& json,
                                                                        const ZeltoJsonPath& path)
{
    const ZeltoJsonObjectReader in(json, path, kKeys);
    ZeltoLocalOperationPreferences value;
    value.allowOutOfStock = in.get<bool>("allowOutOfStock");
    value.cashEnabled = in.get<bool>("cashEnabled");
    value.cardEnabled = in.get<bool>("cardEnabled");
    value.transferEnabled = in.get<bool>("transferEnabled");
    value.transferInstructions = in.get<QString>("transferInstructions");
    value.receiptBusinessName = in.get<QString>("receiptBusinessName");
    value.receiptFooter = in.get<QString>("receiptFooter");
    value.demoDiscountPolicy = in.optional<ZeltoDemoDiscountPolicy>("demoDiscountPolicy");
    value.demoQuoteValidityDays = in.optional<int64_t>("demoQuoteValidityDays");
    return value;
}
