/*
 * Builds the inputs for pricing an order without the service: articles become order lines, lines
 * become an order or the sale items sent for it, and rates and rules become a tax configuration
 * that covers them. The defaults fit together: a default article costs 10,000 cents in category
 * "iva16" of "branch-1", which is also the default owner's branch, and the sample configuration
 * taxes that category. A test can therefore change just the value it is about.
 */
#pragma once

#include <optional>
#include <vector>

#include <QDateTime>
#include <QString>

#include "connected/orders/ZeltoConnectedOrderDrafts.h"
#include "connected/orders/offline/ZeltoOfflineFiscalSnapshot.h"
#include "connected/session/ZeltoConnectedOwner.h"
#include "platform/ZeltoClock.h"

// Orders, articles and tax configurations of the offline preparations'
// tests, articles read through the catalog's own decoder so that they
// survive the working orders' JSON unchanged.
namespace OfflineSamples {

using Snapshot = ZeltoOfflineFiscalSnapshot;
using Draft = ZeltoConnectedOrderDraft;

inline ZeltoConnectedOwner owner(const QString& user = "user-1", const QString& registerId = "reg-1")
{
    return {{user, "tenant-1", "tdoc-1", "branch-1", registerId}, "device-1"};
}

// Callers fill this by position, as in `line({1, 11'600})` for id and price, so moving a field
// changes what the tests mean without a compile error.
struct Article {
    int64_t id = 1;
    int64_t priceCents = 10'000;
    std::optional<QString> category = QStringLiteral("iva16");
    int64_t stock = 50;
    bool trackStock = false;
    bool service = false;
    // Null makes the article global, and its JSON then names no branch.
    const char* branch = "branch-1";
};

inline ZeltoConnectedProduct product(const Article& article)
{
    // The price goes in as a decimal with two places, so 10'000 cents are written as 100.00.
    JsonValue json(JsonValue::Object{{"documentId", QStringLiteral("prod-%1").arg(article.id)},
                                     {"id", JsonValue(article.id)},
                                     {"name", QStringLiteral("Artículo %1").arg(article.id)},
                                     {"sku", QStringLiteral("SKU-%1").arg(article.id)},
                                     {"price", JsonValue::decimal(article.priceCents, 2)},
                                     {"stock", JsonValue(article.stock)},
                                     {"trackStock", article.trackStock},
                                     {"kind", article.service ? "service" : "product"},
                                     {"isGlobal", article.branch == nullptr}});
    if (article.branch)
        json.append("branchDocumentId", article.branch);
    // Without a category the key is left out, which the decoder turns into an empty optional.
    if (article.category)
        json.append("taxCategoryCode", *article.category);
    return ZeltoConnectedJson::fromJson<ZeltoConnectedProduct>(json);
}

inline Draft::Line line(const Article& article, int64_t quantity = 1)
{
    Draft::Line made;
    made.product = product(article);
    made.quantity = quantity;
    return made;
}

inline Draft order(const ZeltoClock& clock, std::vector<Draft::Line> lines)
{
    Draft made = Draft::make(clock);
    made.lines = std::move(lines);
    return made;
}

// The sale line the register sends for a line of an order.
inline ZeltoConnectedSaleItem item(const Draft::Line& line, std::optional<int64_t> unitPrice = std::nullopt,
                                   std::optional<int64_t> discount = std::nullopt)
{
    // The article needs a numeric id, as it is dereferenced unchecked. A line's
    // `unitPriceOverride` is not read here: a caller that wants it charged passes it as
    // `unitPrice`.
    return {*line.product.numericID, line.product.sku, line.product.name,
            unitPrice.value_or(line.product.priceCents), line.quantity,
            Snapshot::canonical(line.product.taxCategoryCode.value_or(QString())), discount, std::nullopt};
}

inline Snapshot::Rate rate(const QString& id, const char* percentage, bool inclusive = false, const QString& code = {})
{
    // `percentage` is a fraction, "0.16" for 16 %, and must parse, since the result is
    // dereferenced.
    return {id, code.isEmpty() ? id : code, *ZeltoDecimal::parse(percentage), inclusive, std::nullopt, std::nullopt};
}

inline Snapshot::Rule rule(const QString& id, const QString& rateID, int64_t priority = 1, bool compound = false,
                           const QString& category = "iva16")
{
    // `rateID` fills both the rate's code and its document id. Tests of the lookup by code reset
    // `rateDocumentId`, which leaves the code alone.
    return {id, priority, true, compound, "any", std::nullopt, std::nullopt, "MX", category, rateID, rateID};
}

// Sixteen percent on "iva16" in zone "MX", downloaded at `at`.
inline Snapshot snapshot(const QDateTime& at, Snapshot::PricingMode pricing = Snapshot::PricingMode::taxInclusive,
                         Snapshot::RoundingMode rounding = Snapshot::RoundingMode::perLine)
{
    Snapshot made;
    made.downloadedAt = ZeltoDate::fromDateTime(at);
    made.pricingMode = pricing;
    made.roundingMode = rounding;
    made.zone = "MX";
    // "exento" is known to the company but has no rule.
    made.categories = {"iva16", "exento"};
    made.rates = {rate("rate-16", "0.16")};
    made.rules = {rule("rule-16", "rate-16")};
    return made;
}

}  // namespace OfflineSamples
