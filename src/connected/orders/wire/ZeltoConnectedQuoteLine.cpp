#include "connected/orders/wire/ZeltoConnectedQuoteLine.h"

using namespace ZeltoConnectedJson;

ZeltoConnectedQuoteLine ZeltoConnectedQuoteLine::fiscal() const
{
    ZeltoConnectedQuoteLine reduced = *this;
    reduced.taxCategory = taxCategory.value_or(QStringLiteral("standard")).trimmed().toLower();
    reduced.product.reset();
    reduced.hasProductField = true;
    reduced.lineTotal.reset();
    return reduced;
}

std::vector<ZeltoConnectedQuoteLine> fiscalLines(const std::vector<ZeltoConnectedQuoteLine>& lines)
{
    std::vector<ZeltoConnectedQuoteLine> reduced;
    reduced.reserve(lines.size());
    for (const ZeltoConnectedQuoteLine& line : lines)
        reduced.push_back(line.fiscal());
    return reduced;
}

JsonValue toJson(const ZeltoConnectedQuoteLine& line)
{
    JsonValue json(JsonValue::Object{
        {"name", line.name},
        {"sku", line.sku},
        {"qty", JsonValue(line.quantity)},
        {"unit_price_cents", JsonValue(line.unitPrice)},
        {"discount_cents", JsonValue(line.discount)},
    });
    if (line.taxCategory)
        json.append("tax_category_code", *line.taxCategory);
    if (line.product)
        json.append("productDocumentId", line.product->documentId);
    return json;
}

template <>
ZeltoConnectedQuoteLine ZeltoConnectedJson::fromJson<ZeltoConnectedQuoteLine>(const JsonValue& json)
{
    object(json, "line");
    ZeltoConnectedQuoteLine line;
    line.name = requiredString(json, "name");
    line.sku = requiredString(json, "sku");
    line.quantity = requiredInteger(json, "qty");
    line.unitPrice = requiredInteger(json, "unit_price_cents");
    line.discount = requiredInteger(json, "discount_cents");
    line.taxCategory = optionalString(json, "tax_category_code");
    if (std::optional<QString> product = optionalString(json, "productDocumentId"))
        line.product = ZeltoConnectedQuoteReference{*product};
    return line;
}
