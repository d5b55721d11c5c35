/*
 * Carries the sales and receipt preferences to and from JSON and provides one shared instance
 * holding the defaults. Writer and reader list the same nine keys, so a new preference has to be
 * added to both to survive a round trip.
 */
#include "domain/ZeltoLocalOperationPreferences.h"

const ZeltoLocalOperationPreferences& ZeltoLocalOperationPreferences::standard()
{
    // Built once, on the first call, from the member initialisers: out-of-stock sales off, cash,
    // card and transfer on, both optionals empty. Being static, it outlives the call, so the
    // returned reference stays valid.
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
    // Both demo values are optionals passed on without a test, so add() decides how an absent one
    // is written.
    out.add("demoDiscountPolicy", value.demoDiscountPolicy);
    out.add("demoQuoteValidityDays", value.demoQuoteValidityDays);
}

void readJson(JsonStreamReader::Value& json, const ZeltoJsonPath& path, ZeltoLocalOperationPreferences& value)
{
    ZeltoJsonRead::object(json, path,
                          {{"allowOutOfStock", value.allowOutOfStock},
                           {"cashEnabled", value.cashEnabled},
                           {"cardEnabled", value.cardEnabled},
                           {"transferEnabled", value.transferEnabled},
                           {"transferInstructions", value.transferInstructions},
                           {"receiptBusinessName", value.receiptBusinessName},
                           {"receiptFooter", value.receiptFooter},
                           {"demoDiscountPolicy", value.demoDiscountPolicy},
                           {"demoQuoteValidityDays", value.demoQuoteValidityDays}});
}
