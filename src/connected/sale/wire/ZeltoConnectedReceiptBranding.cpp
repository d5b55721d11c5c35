/*
 * Reads the company's names and logos from a branding reply, turning a failure to read into an
 * empty result instead of an exception.
 */
#include "connected/sale/wire/ZeltoConnectedReceiptBranding.h"

#include "connected/session/ZeltoConnectedJson.h"

namespace ZeltoConnectedSaleWire {

std::optional<ZeltoConnectedReceiptBranding> receiptBranding(const QByteArray& reply)
{
    using namespace ZeltoConnectedJson;
    try {
        const JsonValue json = parseJson(reply);
        // Both the reply and its "data" must be objects; an error at either level ends in the
        // catch below.
        const JsonValue& data = object(required(object(json, "branding"), "data"), "data");
        return ZeltoConnectedReceiptBranding{optionalString(data, "tenantName"), optionalString(data, "branchName"),
                                             optionalString(data, "branchAddress"), optionalString(data, "logoBase64"),
                                             optionalString(data, "thermalLogoBase64")};
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace ZeltoConnectedSaleWire
