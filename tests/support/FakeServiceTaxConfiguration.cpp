/*
 * Serves a tax configuration for download through the routes of FakeServiceOperations and prices
 * carts from the same data. The handlers that install() registers read the public fields at each
 * request, so a test can change rules or settings between two calls. follow() fills those fields
 * from the nested management form, and price() joins rules to rates by the rate's documentId.
 * Amounts are integer cents and rates are integer units, so no floating point arithmetic enters a
 * quote.
 */
#include "support/FakeServiceTaxConfiguration.h"

#include <QCryptographicHash>

using Reply = FakeService::Reply;
using Request = FakeService::Request;

namespace {

using u128 = unsigned __int128;
// One whole, or 100 %, at eight decimals: a percentage of 0.16 becomes 16,000,000 units.
constexpr int64_t kUnit = 100'000'000;

// Units of 1/100,000,000 of a percentage text with at most eight decimals.
int64_t units(const JsonValue& percentage)
{
    // A percentage that does not convert counts as 0 and adds no tax.
    return percentage.scaledInteger(8).value_or(0);
}

// Rounds up when twice the rest reaches the denominator: 5/2 gives 3, 7/3 gives 2. The operands
// are unsigned, so amounts must not be negative, and the denominator must not be zero.
int64_t roundedHalfUp(u128 numerator, u128 denominator)
{
    const u128 quotient = numerator / denominator;
    const u128 rest = numerator % denominator;
    return int64_t(rest * 2 >= denominator ? quotient + 1 : quotient);
}

}  // namespace

// Replaces both lists but leaves the settings alone. Under the initial "taxInclusive" mode price()
// treats the 16 % as contained in the price, although the rate itself says "inclusive": false.
void FakeServiceTaxConfiguration::useSixteenPercent()
{
    rates = {parseJson(R"({"documentId":"rate-16","code":"IVA16","percentage":0.16,"inclusive":false})")};
    rules = {parseJson(R"({"documentId":"rule-16","priority":1,"active":true,"compound":false,"customerType":"any",)"
                       R"("zone":"MX","category":"iva16","rate":"IVA16","rateDocumentId":"rate-16"})")};
}

// `entries` must already be cut to the page; nothing is sliced here.
JsonValue FakeServiceTaxConfiguration::page(const JsonValue::Array& entries, int page, int pageCount)
{
    return JsonValue(JsonValue::Object{
        {"data", JsonValue(entries)},
        {"meta", JsonValue(JsonValue::Object{
                     {"pagination", JsonValue(JsonValue::Object{{"page", page}, {"pageCount", pageCount}})}})}});
}

void FakeServiceTaxConfiguration::install()
{
    m_operations.answer("GET", QStringLiteral("/api/mobile/tax/tenant-tax-settings/current"), [this](const Request&) {
        return Reply::json(200, JsonValue(JsonValue::Object{{"data", settings}}));
    });
    m_operations.answer("GET", QStringLiteral("/api/mobile/tax/categories"), [this](const Request&) {
        JsonValue::Array data;
        for (const QString& code : categories)
            data.push_back(JsonValue(JsonValue::Object{{"code", code}, {"name", code}}));
        return Reply::json(200, JsonValue(JsonValue::Object{{"data", JsonValue(std::move(data))}}));
    });
    m_operations.answer("GET", QStringLiteral("/api/mobile/tax/rules"),
                        [this](const Request& request) { return listPage(QStringLiteral("rules"), request); });
    m_operations.answer("GET", QStringLiteral("/api/mobile/tax/rates"),
                        [this](const Request& request) { return listPage(QStringLiteral("rates"), request); });
    m_operations.answer("POST", QStringLiteral("/api/mobile/tax/quote"), [this](const Request& request) { return quote(request); });
}

Reply FakeServiceTaxConfiguration::listPage(const QString& list, const Request& request) const
{
    const int asked = request.queryValue(QStringLiteral("page")).value_or(QString()).toInt();
    // The fault hook is asked first, and an empty result falls through to the regular page.
    if (pageFault)
        if (auto fault = pageFault(list, asked))
            return *fault;
    const JsonValue::Array& all = list == QLatin1String("rules") ? rules : rates;
    // Rounds up: 401 entries at 200 a page make 3 pages, and an empty list makes 0.
    const int count = int((all.size() + size_t(pageSize) - 1) / size_t(pageSize));
    JsonValue::Array entries;
    // Pages count from 1: with 200 a page, page 2 covers indexes 200 to 399. A page past the end
    // is an empty list, still with status 200.
    for (size_t i = size_t(asked - 1) * size_t(pageSize); i < all.size() && i < size_t(asked) * size_t(pageSize); ++i)
        entries.push_back(all[i]);
    return Reply::json(200, page(entries, asked, count));
}

Reply FakeServiceTaxConfiguration::quote(const Request& request) const
{
    return Reply::json(200, price(request.json()));
}

JsonValue FakeServiceTaxConfiguration::price(const JsonValue& body) const
{
    // Settings that are not an object, or lack a pricing mode, price as tax exclusive unless a
    // rate is itself inclusive.
    const bool inclusiveCompany = settings.isObject() && settings.find("pricingMode")
                                  && settings.find("pricingMode")->string() == "taxInclusive";
    JsonValue::Array lines;
    int64_t subtotal = 0;
    int64_t taxes = 0;
    for (const JsonValue& line : body.find("lines")->array()) {
        // A missing or non-numeric member counts as 0, so a line needs no "discountCents". A
        // number must be whole, because the result of exactInteger() is dereferenced.
        const auto cents = [&](const char* key) {
            const JsonValue* value = line.find(key);
            return value && value->isNumber() ? *value->exactInteger() : 0;
        };
        const int64_t base = cents("price") * cents("qty") - cents("discountCents");
        const std::string category = line.find("taxCategory")->string();
        // Units of tax already inside the price, and units to be put on top of it.
        int64_t contained = 0;
        int64_t added = 0;
        // Category and "active" alone select a rule; zone, customer type and priority play no
        // part. Each match adds its rate, so two active rules naming the same rate count it twice.
        for (const JsonValue& rule : rules) {
            if (rule.find("category")->string() != category || !rule.find("active")->toBool())
                continue;
            for (const JsonValue& rate : rates) {
                if (rate.find("documentId")->string() != rule.find("rateDocumentId")->string())
                    continue;
                (inclusiveCompany || rate.find("inclusive")->toBool() ? contained : added) += units(*rate.find("percentage"));
            }
        }
        // Takes the contained tax out of the price: 11600 cents with 16 % contained give a net of
        // 10000. The 128-bit product leaves room for amounts that would overflow 64 bits once
        // multiplied by kUnit.
        const int64_t net = roundedHalfUp(u128(base) * kUnit, u128(kUnit + contained));
        // Contained tax is the remainder, not rounded by itself, so net plus tax returns exactly
        // to the price: 999 at 16 % gives 861 and 138. Added tax is worked out on the net: 10000
        // at 16 % adds 1600.
        const int64_t tax = base - net + roundedHalfUp(u128(net) * u128(added), kUnit);
        // Sums the rounded lines, so the total equals the sum of the lines' gross amounts.
        subtotal += net;
        taxes += tax;
        lines.push_back(JsonValue(JsonValue::Object{{"id", *line.find("id")},
                                                    {"net", JsonValue(net)},
                                                    {"tax", QString::number(tax)},
                                                    {"gross", JsonValue(net + tax)}}));
    }
    // The same figures under the same configuration give the same hash,
    // however the lines were written: a quote stored from them can be
    // checked against it later.
    const QByteArray priced = QByteArray::number(subtotal) + '|' + QByteArray::number(taxes) + '|'
                              + writeJsonBytes(JsonValue(JsonValue::Object{{"settings", settings},
                                                                           {"rules", JsonValue(rules)},
                                                                           {"rates", JsonValue(rates)}}));
    // Changing a rule, a rate or a setting changes the hash even when the amounts stay the same.
    const QString hash = QString::fromLatin1(QCryptographicHash::hash(priced, QCryptographicHash::Sha256).toHex());
    return JsonValue(JsonValue::Object{{"subtotal", QString::number(subtotal)},
                                       {"taxTotal", JsonValue(taxes)},
                                       {"total", QString::number(subtotal + taxes)},
                                       {"context", JsonValue(JsonValue::Object{{"quoteHash", hash}})},
                                       {"lines", JsonValue(std::move(lines))},
                                       {"taxSummary", JsonValue::emptyArray()}});
}

// Copies the management document into the fields, so later edits to it show here only after
// another call. "categories", "rates" and "rules" must be present as lists; pageSize and pageFault
// are left alone.
void FakeServiceTaxConfiguration::follow(const JsonValue& management)
{
    // Accepts a null pointer, which lets nested lookups such as a rule's zone code be written
    // without checks; whatever is not text reads as empty.
    const auto text = [](const JsonValue* object, std::string_view key) {
        const JsonValue* value = object && object->isObject() ? object->find(key) : nullptr;
        return value && value->isString() ? value->toQString() : QString();
    };
    // What a row left out reads as the service's default.
    const auto member = [](const JsonValue& object, std::string_view key, JsonValue otherwise) {
        const JsonValue* value = object.find(key);
        return value && !value->isNull() ? *value : otherwise;
    };
    const JsonValue* kept = management.find("settings");
    settings = JsonValue(JsonValue::Object{{"pricingMode", text(kept, "pricingMode")},
                                           {"roundingMode", text(kept, "roundingMode")},
                                           {"defaultZone", JsonValue(JsonValue::Object{
                                                               {"code", text(kept ? kept->find("defaultZone") : nullptr, "code")}})}});
    categories.clear();
    for (const JsonValue& category : management.find("categories")->array())
        categories << text(&category, "code");
    rates.clear();
    for (const JsonValue& rate : management.find("rates")->array())
        rates.push_back(JsonValue(JsonValue::Object{{"documentId", text(&rate, "documentId")},
                                                    {"code", text(&rate, "code")},
                                                    {"percentage", member(rate, "percentage", JsonValue(0))},
                                                    {"inclusive", member(rate, "inclusive", JsonValue(false))}}));
    rules.clear();
    // Flattens each embedded object to its code: a zone {"code":"MX-NLE"} becomes "MX-NLE". The
    // rate also keeps its documentId, because price() joins on that and not on the code.
    for (const JsonValue& rule : management.find("rules")->array()) {
        const JsonValue* rate = rule.find("rate");
        rules.push_back(JsonValue(JsonValue::Object{{"documentId", text(&rule, "documentId")},
                                                    {"priority", member(rule, "priority", JsonValue(0))},
                                                    {"active", member(rule, "active", JsonValue(true))},
                                                    {"compound", member(rule, "compound", JsonValue(false))},
                                                    {"customerType", text(&rule, "customerType")},
                                                    {"zone", text(rule.find("zone"), "code")},
                                                    {"category", text(rule.find("productCategory"), "code")},
                                                    {"rate", text(rate, "code")},
                                                    {"rateDocumentId", text(rate, "documentId")}}));
    }
}
