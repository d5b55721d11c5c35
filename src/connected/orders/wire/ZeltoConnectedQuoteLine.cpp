/*
 * Reduces quote lines to what their amounts rest on, compares lists of them, and writes and reads
 * them as JSON. fiscal() and fiscallyEqual() hold the same rule in two places: a member that one
 * ignores must be ignored by the other. The JSON pair is not a full mirror, since toJson() leaves
 * out lineTotal and hasProductField, and a line read back has them at their defaults.
 */
#include "connected/orders/wire/ZeltoConnectedQuoteLine.h"

using namespace ZeltoConnectedJson;

ZeltoConnectedQuoteLine ZeltoConnectedQuoteLine::fiscal() const
{
    ZeltoConnectedQuoteLine reduced = *this;
    reduced.taxCategory = taxCategory.value_or(QStringLiteral("standard")).trimmed().toLower();
    reduced.product.reset();
    // Set to one fixed value, so two reduced lines never differ by how their product was sent.
    reduced.hasProductField = true;
    reduced.lineTotal.reset();
    return reduced;
}

namespace {

// The tax category as fiscal() writes it, made only when the texts differ.
bool sameCategory(const std::optional<QString>& a, const std::optional<QString>& b)
{
    if (a == b)
        return true;
    const auto normalised = [](const std::optional<QString>& category) {
        return category.value_or(QStringLiteral("standard")).trimmed().toLower();
    };
    // An absent category equals " Standard ", since both become "standard"; an empty text stays
    // empty and does not.
    return normalised(a) == normalised(b);
}

}  // namespace

bool fiscallyEqual(const std::vector<ZeltoConnectedQuoteLine>& a, const std::vector<ZeltoConnectedQuoteLine>& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const ZeltoConnectedQuoteLine& x = a[i];
        const ZeltoConnectedQuoteLine& y = b[i];
        // Product, hasProductField and lineTotal are left out because fiscal() makes them alike on
        // every line.
        if (x.name != y.name || x.sku != y.sku || x.quantity != y.quantity || x.unitPrice != y.unitPrice
            || x.discount != y.discount || !sameCategory(x.taxCategory, y.taxCategory))
            return false;
    }
    return true;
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
