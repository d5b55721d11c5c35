/*
 * Turns the JSON reply of the sales summary into a typed value and checks whether that value may
 * be used. decode() parses the bytes into a tree, then walks it with small helpers that each check
 * one JSON type and throw the same invalidResponse error on a mismatch. It looks at shape alone,
 * so a caller runs validate() on the result to compare it with the scope and to rule out negative
 * amounts. failed() then tells which sections the reply itself reported as not produced.
 */
#include "connected/reports/ZeltoConnectedSalesOverview.h"

#include <algorithm>

#include "connected/reports/ZeltoConnectedSalesReport.h"
#include "connected/session/ZeltoConnectedError.h"
#include "platform/JsonValue.h"

namespace {

// Being [[noreturn]], it lets the helpers below dereference or return straight after their check
// without an else branch.
[[noreturn]] void refuse()
{
    throw ZeltoConnectedError::invalidResponse();
}

const JsonValue& member(const JsonValue& object, std::string_view key)
{
    // A key that is present with null passes here; the type check applied to the result by the
    // caller is what refuses it.
    const JsonValue* value = object.find(key);
    if (!value)
        refuse();
    return *value;
}

// A key that may be missing or null.
const JsonValue* optionalMember(const JsonValue& object, std::string_view key)
{
    // Missing and null are folded into nullptr, so a caller has one case for "not given". A value
    // of the wrong type still comes back and must be checked.
    const JsonValue* value = object.find(key);
    return value && !value->isNull() ? value : nullptr;
}

const JsonValue& object(const JsonValue& object, std::string_view key)
{
    const JsonValue& value = member(object, key);
    if (!value.isObject())
        refuse();
    return value;
}

QString textSalesOverview(const JsonValue& value)
{
    if (!value.isString())
        refuse();
    return value.toQString();
}

int64_t integer(const JsonValue& value)
{
    if (!value.isNumber())
        refuse();
    // A number that has no exact int64_t value is refused rather than rounded, so cents and counts
    // never drift.
    const std::optional<int64_t> exact = value.exactInteger();
    if (!exact)
        refuse();
    return *exact;
}

ZeltoDecimal decimal(const JsonValue& value)
{
    if (!value.isNumber())
        refuse();
    // Parsed from the number's own text, not through a double, so a quantity such as 0.1 keeps its
    // exact decimal value.
    const std::optional<ZeltoDecimal> exact = ZeltoDecimal::parse(value.numberText());
    if (!exact)
        refuse();
    return *exact;
}

const JsonValue::Array& array(const JsonValue& value)
{
    if (!value.isArray())
        refuse();
    return value.array();
}

}  // namespace

ZeltoConnectedSalesOverview ZeltoConnectedSalesOverview::decode(const QByteArray& reply)
{
    // The references taken below point into this tree, so it has to outlive them; everything
    // stored in the overview is a value of its own.
    JsonValue root;
    try {
        root = parseJson(reply);
    } catch (const JsonError&) {
        // A syntax error leaves as the same error as a wrong shape, so callers handle one kind of
        // failure.
        refuse();
    }
    if (!root.isObject())
        refuse();
    ZeltoConnectedSalesOverview overview;
    const JsonValue& data = object(root, "data");
    const JsonValue& period = object(data, "period");
    overview.data.period = {textSalesOverview(member(period, "fromUtc")), textSalesOverview(member(period, "toUtc"))};
    // Metrics may be left out as a whole, but once the object is there all four numbers are
    // required.
    if (const JsonValue* metrics = optionalMember(data, "metrics")) {
        if (!metrics->isObject())
            refuse();
        overview.data.metrics = Metrics{integer(member(*metrics, "paidOrders")),
                                        integer(member(*metrics, "revenueCents")),
                                        integer(member(*metrics, "avgTicketCents")),
                                        integer(member(*metrics, "receivablesCents"))};
    }
    if (const JsonValue* trends = optionalMember(data, "trends")) {
        if (!trends->isObject())
            refuse();
        // An empty "trends" object still yields a Trends value, with no percentage in it; a
        // missing or null one leaves the optional unset.
        Trends read;
        if (const JsonValue* pct = optionalMember(*trends, "revenuePct"))
            read.revenuePct = decimal(*pct);
        overview.data.trends = read;
    }
    for (const JsonValue& each : array(member(data, "topProducts"))) {
        if (!each.isObject())
            refuse();
        Product product;
        product.name = textSalesOverview(member(each, "name"));
        if (const JsonValue* sku = optionalMember(each, "sku"))
            product.sku = textSalesOverview(*sku);
        product.qty = decimal(member(each, "qty"));
        product.revenueCents = integer(member(each, "revenueCents"));
        overview.data.topProducts.push_back(std::move(product));
    }
    const JsonValue& meta = object(root, "meta");
    overview.meta.tenantId = textSalesOverview(member(meta, "tenantId"));
    overview.meta.branchDocumentId = textSalesOverview(member(meta, "branchDocumentId"));
    overview.meta.timezone = textSalesOverview(member(meta, "timezone"));
    overview.meta.locale = textSalesOverview(member(meta, "locale"));
    overview.meta.currencyCode = textSalesOverview(member(meta, "currencyCode"));
    const JsonValue& sensitive = member(object(meta, "permissions"), "canViewSensitiveData");
    if (!sensitive.isBool())
        refuse();
    overview.meta.canViewSensitiveData = sensitive.toBool();
    // Of each entry just the section name is kept, in reply order and with repeats, for failed()
    // to search.
    for (const JsonValue& each : array(member(meta, "sectionErrors"))) {
        if (!each.isObject())
            refuse();
        overview.meta.sectionErrors.push_back(textSalesOverview(member(each, "section")));
    }
    return overview;
}

void ZeltoConnectedSalesOverview::validate(const ZeltoConnectedScope& scope) const
{
    // Ids must match the scope exactly, case included. The period's ends are tested for being
    // readable instants; their order is not compared.
    if (meta.tenantId != scope.tenantID || meta.branchDocumentId != scope.branchID
        || !ZeltoConnectedSalesReport::parseDate(data.period.fromUtc)
        || !ZeltoConnectedSalesReport::parseDate(data.period.toUtc))
        refuse();
    for (const Product& product : data.topProducts)
        if (product.qty.isNegative() || product.revenueCents < 0)
            refuse();
    // Any exact number is finite; the sign of a trend is its meaning.
    if (data.metrics
        && (data.metrics->paidOrders < 0 || data.metrics->revenueCents < 0 || data.metrics->avgTicketCents < 0
            || data.metrics->receivablesCents < 0))
        refuse();
}

bool ZeltoConnectedSalesOverview::failed(const QString& section) const
{
    // Matches the exact section text; an empty list gives false.
    return std::find(meta.sectionErrors.begin(), meta.sectionErrors.end(), section) != meta.sectionErrors.end();
}
