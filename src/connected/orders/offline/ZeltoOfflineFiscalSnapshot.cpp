/*
 * Downloads a company's tax configuration, checks it, converts it to and from JSON, and estimates
 * an order's subtotal and tax from it without the service. The download reads the settings first,
 * because their zone selects the rules, then gathers rules, rates and categories and returns them
 * only if isValid accepts the whole. An estimate finds the rules for each line's category,
 * resolves their rates, prices the line with exact fractions and rounds to cents at the end.
 * Whatever it cannot settle exactly ends in requiresConnection, so a caller gets full totals or an
 * exception.
 */
#include "connected/orders/offline/ZeltoOfflineFiscalSnapshot.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "admin/tax/ZeltoTaxAdminWire.h"
#include "connected/session/ZeltoConnectedError.h"
#include "domain/ZeltoError.h"

using Snapshot = ZeltoOfflineFiscalSnapshot;
using namespace ZeltoConnectedJson;

namespace {

// ---- Records

const char* rawValue(Snapshot::PricingMode mode)
{
    // These words are the ones readPricingMode accepts; the two must change together or a stored
    // snapshot can no longer be read.
    return mode == Snapshot::PricingMode::taxInclusive ? "taxInclusive" : "taxExclusive";
}

const char* rawValue(Snapshot::RoundingMode mode)
{
    return mode == Snapshot::RoundingMode::perLine ? "perLine" : "perOrder";
}

Snapshot::PricingMode readPricingMode(const JsonValue& json, std::string_view key)
{
    const QString text = requiredString(json, key);
    if (text == QLatin1String("taxInclusive"))
        return Snapshot::PricingMode::taxInclusive;
    if (text == QLatin1String("taxExclusive"))
        return Snapshot::PricingMode::taxExclusive;
    // An unknown mode is an error and not a default, since the mode changes the amounts.
    throw JsonError(std::string(key) + ": unknown pricing mode");
}

Snapshot::RoundingMode readRoundingMode(const JsonValue& json, std::string_view key)
{
    const QString text = requiredString(json, key);
    if (text == QLatin1String("perLine"))
        return Snapshot::RoundingMode::perLine;
    if (text == QLatin1String("perOrder"))
        return Snapshot::RoundingMode::perOrder;
    throw JsonError(std::string(key) + ": unknown rounding mode");
}

void appendText(JsonValue& json, const char* key, const std::optional<QString>& text)
{
    // An absent text leaves its key out of the object altogether.
    if (text)
        json.append(key, *text);
}

ZeltoDecimal decimal(const JsonValue& json, std::string_view key)
{
    const JsonValue& value = required(json, key);
    if (!value.isNumber())
        throw JsonError(std::string(key) + ": expected a number");
    // Parsed from the digits as written, not through a double: 0.16 has no exact binary form, and
    // the estimate relies on exact rates.
    const std::optional<ZeltoDecimal> parsed = ZeltoDecimal::parse(value.numberText());
    if (!parsed)
        throw JsonError(std::string(key) + ": not an exact decimal");
    return *parsed;
}

// ---- Download

struct Pagination {
    int64_t page = 0;
    int64_t pageCount = 0;
};

// Checks and decodes one page. expectedCount is empty before the first page and then carries its
// page count to the later calls; more tells pages whether to ask again.
template <typename T>
std::vector<T> pageEntries(const QByteArray& body, int64_t asked, std::optional<int64_t>& expectedCount, bool& more)
{
    // Measured before parsing, so an oversized body costs no decoding.
    if (body.size() > Snapshot::kLargestPage)
        throw ZeltoConnectedError::invalidResponse();
    std::vector<T> entries;
    Pagination pagination;
    decodedReply([&] {
        const JsonValue json = parseJson(body);
        object(json, "page");
        const JsonValue::Array& data = requiredArray(json, "data");
        const JsonValue& meta = object(required(json, "meta"), "meta");
        const JsonValue& paging = object(required(meta, "pagination"), "pagination");
        pagination = {requiredInteger(paging, "page"), requiredInteger(paging, "pageCount")};
        if (data.size() > size_t(Snapshot::kPageSize))
            throw ZeltoConnectedError::invalidResponse();
        entries.reserve(data.size());
        for (const JsonValue& entry : data)
            entries.push_back(fromJson<T>(entry));
    });
    // The reply must name the page that was asked for; otherwise a page sent twice would be taken
    // for two different ones.
    if (pagination.page != asked || pagination.pageCount < 0 || pagination.pageCount > Snapshot::kMaxPages)
        throw ZeltoConnectedError::invalidResponse();
    // A page count that changes midway means the list changed during the download, and entries
    // could be repeated or lost between pages.
    if (expectedCount && *expectedCount != pagination.pageCount)
        throw ZeltoConnectedError::invalidResponse();
    // A count of 0 is one empty page.
    if (asked > std::max<int64_t>(pagination.pageCount, 1))
        throw ZeltoConnectedError::invalidResponse();
    expectedCount = pagination.pageCount;
    // With a count of 3, pages 1 and 2 ask for more and page 3 ends the loop; with a count of 0,
    // page 1 already ends it.
    more = asked < pagination.pageCount;
    return entries;
}

// Gathers all pages in order, one read at a time. The reader is taken by value so that it lives in
// the coroutine for as long as the waits last. The loop is bounded, because pageEntries refuses a
// count above kMaxPages.
template <typename T>
QCoro::Task<std::vector<T>> pages(std::function<QCoro::Task<QByteArray>(int64_t)> read)
{
    std::vector<T> all;
    std::optional<int64_t> expectedCount;
    for (int64_t page = 1;; ++page) {
        // Each task is made before it is awaited: a temporary inside a
        // co_await expression is not handled safely by every compiler.
        auto reading = read(page);
        const QByteArray body = co_await reading;
        bool more = false;
        std::vector<T> entries = pageEntries<T>(body, page, expectedCount, more);
        all.insert(all.end(), std::make_move_iterator(entries.begin()), std::make_move_iterator(entries.end()));
        if (!more)
            co_return all;
    }
}

bool validDates(const std::optional<QString>& from, const std::optional<QString>& to)
{
    // An absent bound is fine, a present one must read as a date. The two are not compared: a
    // start after its end simply leaves no moment at which the entry is active.
    for (const auto* bound : {&from, &to}) {
        if (*bound && !ZeltoTaxAdminWire::date(**bound))
            return false;
    }
    return true;
}

// Ids must be unique because estimate breaks priority ties by rule id and keeps a single rate for
// each rate id.
template <typename Record>
bool uniqueIds(const std::vector<Record>& records)
{
    std::unordered_set<QString> seen;
    seen.reserve(records.size());
    for (const Record& record : records) {
        if (!seen.insert(record.documentId).second)
            return false;
    }
    return true;
}

// ---- Estimate

using u128 = unsigned __int128;

// The common way out for an estimate that cannot be made exactly here. It never returns, so
// callers may use a value right after testing it.
[[noreturn]] void requiresConnection()
{
    throw ZeltoError::invalid(
        QStringLiteral("Esa orden requiere el cálculo de Quembino. Conéctate para confirmar el importe."));
}

// Euclid's method. With a zero first argument it gives the second, which is how a zero amount is
// reduced to 0/1.
u128 gcd(u128 a, u128 b)
{
    while (b != 0) {
        const u128 rest = a % b;
        a = b;
        b = rest;
    }
    return a;
}

// A product beyond 128 bits hands the order to the service instead of wrapping to a wrong amount.
u128 times(u128 a, u128 b)
{
    u128 result = 0;
    if (__builtin_mul_overflow(a, b, &result))
        requiresConnection();
    return result;
}

u128 plus(u128 a, u128 b)
{
    u128 result = 0;
    if (__builtin_add_overflow(a, b, &result))
        requiresConnection();
    return result;
}

// A non-negative rational number in lowest terms; every operation checks
// for overflow and reduces, so amounts stay exact until the one rounding.
struct Fraction {
    u128 numerator = 0;
    u128 denominator = 1;

    // The way to build a reduced fraction: 16,000,000 over 100,000,000 has the divisor 4,000,000
    // and becomes 4/25.
    static Fraction of(u128 numerator, u128 denominator)
    {
        if (denominator == 0)
            requiresConnection();
        const u128 divisor = gcd(numerator, denominator);
        return {numerator / divisor, denominator / divisor};
    }

    Fraction adding(const Fraction& other) const
    {
        // Common factors are taken out before multiplying, to keep the products small. For 1/6 +
        // 1/10, g is 2, n is 1*5 + 1*3 = 8, g2 is 2, and the result is 4 over 3*5, that is 4/15.
        const u128 g = gcd(denominator, other.denominator);
        const u128 n = plus(times(numerator, other.denominator / g), times(other.numerator, denominator / g));
        const u128 g2 = gcd(n, g);
        return of(n / g2, times(denominator / g, other.denominator / g2));
    }

    Fraction multiplied(const Fraction& other) const
    {
        // Cancels across the two fractions first: in 4/25 times 10000/1, the 25 goes into 10000
        // and leaves 4*400 = 1600 over 1.
        const u128 g1 = gcd(numerator, other.denominator);
        const u128 g2 = gcd(other.numerator, denominator);
        return of(times(numerator / g1, other.numerator / g2), times(denominator / g2, other.denominator / g1));
    }

    Fraction divided(const Fraction& other) const
    {
        // priceLine divides by one plus the contained rates, which is never zero; the test keeps
        // the operation valid for other uses.
        if (other.numerator == 0)
            requiresConnection();
        return multiplied(of(other.denominator, other.numerator));
    }

    // To whole cents, an exact half going up.
    int64_t rounded() const
    {
        // The half is tested as rest against denominator - rest, because doubling rest could
        // overflow. For 5/2 the quotient is 2 and 1 >= 1 gives 3; for 7/3 it is 2 and 1 >= 2
        // fails, giving 2.
        const u128 quotient = numerator / denominator;
        const u128 rest = numerator % denominator;
        const u128 result = rest >= denominator - rest ? quotient + 1 : quotient;
        if (result > u128(Snapshot::kLargestAmount))
            requiresConnection();
        return int64_t(result);
    }
};

const Fraction kOne{1, 1};

// The key under which per-order rounding adds up taxes. The same rate applied plainly and as a
// compound tax makes two groups, each rounded by itself.
struct TaxGroup {
    QString rateID;
    bool compound = false;
    bool operator==(const TaxGroup&) const = default;
    bool operator<(const TaxGroup& other) const
    {
        return rateID != other.rateID ? rateID < other.rateID : compound < other.compound;
    }
};

struct Applied {
    // A rule with its rate already resolved; included means that the tax is part of the listed
    // price.
    TaxGroup group;
    Fraction rate;
    int64_t priority = 0;
    bool included = false;
};

struct PricedLine {
    // base is the amount before added taxes, and net is what remains of it without the contained
    // ones. Only taxes added on top are kept one by one, since estimate gets the contained part as
    // gross minus subtotal.
    int64_t base = 0;
    Fraction net;
    std::vector<std::pair<TaxGroup, Fraction>> exclusive;
};

int64_t sum(const std::vector<int64_t>& values)
{
    int64_t total = 0;
    for (const int64_t value : values) {
        total += value;
        // Tested after each addition, so the running total is within the limit whenever the next
        // value is added.
        if (total > Snapshot::kLargestAmount)
            requiresConnection();
    }
    return total;
}

// Present, non-empty bounds that read as dates limit; both are inclusive.
bool activeAt(const std::optional<QString>& from, const std::optional<QString>& to, const QDateTime& now)
{
    if (from && !from->isEmpty()) {
        if (const auto start = ZeltoTaxAdminWire::date(*from); start && now < *start)
            return false;
    }
    if (to && !to->isEmpty()) {
        if (const auto end = ZeltoTaxAdminWire::date(*to); end && now > *end)
            return false;
    }
    return true;
}

// Expects the taxes in the order in which they apply. running is the sum of effective rates so
// far, and a compound tax is charged on the price plus those. With 10% and then a compound 5%, the
// factor is 11/10, the second effective rate 11/200, and a net of 10000 bears 1000 and 550.
PricedLine priceLine(int64_t base, const std::vector<Applied>& applied)
{
    if (base < 0 || base > Snapshot::kLargestAmount)
        requiresConnection();
    Fraction running;
    Fraction contained;
    std::vector<std::pair<TaxGroup, Fraction>> added;
    for (const Applied& entry : applied) {
        const Fraction factor = entry.group.compound ? kOne.adding(running) : kOne;
        const Fraction effective = entry.rate.multiplied(factor);
        running = running.adding(effective);
        if (entry.included)
            contained = contained.adding(effective);
        else
            added.emplace_back(entry.group, effective);
    }
    // Only contained taxes are taken out of the price: 11600 with a contained 4/25 is divided by
    // 29/25 and leaves 10000.
    const Fraction net = Fraction::of(u128(base), 1).divided(kOne.adding(contained));
    // Until here the entries hold rates; they become amounts on the net, so a tax added on top is
    // never charged on a contained one unless it is compound.
    for (auto& [group, amount] : added)
        amount = amount.multiplied(net);
    return {base, net, std::move(added)};
}

}  // namespace

// ---- Snapshot

bool ZeltoOfflineFiscalSnapshot::validKey(const QString& text)
{
    return ZeltoConnectedOrderDrafts::validIdentifier(text);
}

QString ZeltoOfflineFiscalSnapshot::canonical(const QString& text)
{
    // Category codes are compared in this form, so case and surrounding spaces make no difference.
    return text.trimmed().toLower();
}

// Gives the rate in hundred-millionths, or nothing if it lies outside 0 to 1 or needs more than
// eight decimals. 0.16 gives 16,000,000, while 0.123456789 would leave 12,345,678.9 and is
// refused.
std::optional<uint64_t> ZeltoOfflineFiscalSnapshot::rateUnits(const ZeltoDecimal& percentage)
{
    static const ZeltoDecimal zero;
    static const ZeltoDecimal one = *ZeltoDecimal::parse("1");
    if (percentage < zero || percentage > one)
        return std::nullopt;
    // Shifted exactly, then taken only when nothing is left after the point.
    const std::optional<ZeltoDecimal> scaled = percentage.shifted(8);
    if (!scaled || !scaled->isInteger())
        return std::nullopt;
    const std::optional<int64_t> units = scaled->scaledRounded(0);
    if (!units)
        return std::nullopt;
    return uint64_t(*units);
}

bool ZeltoOfflineFiscalSnapshot::isValid() const
{
    if (!std::isfinite(downloadedAt.secondsSinceReference))
        return false;
    if (!validKey(zone))
        return false;
    // Without categories the estimate would turn every line away, so such a snapshot is of no use.
    if (categories.empty() || categories.size() > kMaxEntries)
        return false;
    std::unordered_set<QString> seen;
    for (const QString& category : categories) {
        if (!validKey(category) || !seen.insert(category).second)
            return false;
    }
    // Empty rules or rates are accepted: a known category without rules is priced without tax.
    if (rules.size() > kMaxEntries || rates.size() > kMaxEntries)
        return false;
    if (!uniqueIds(rules) || !uniqueIds(rates))
        return false;
    // An unknown type must be refused here, because estimate only leaves out business rules and
    // would apply any other type.
    static const std::set<QString> customerTypes{QStringLiteral("any"), QStringLiteral("consumer"),
                                                 QStringLiteral("business")};
    for (const Rule& rule : rules) {
        // The zone is compared here because estimate uses the rules without looking at their zone
        // again.
        if (!validKey(rule.documentId) || rule.zone != zone || !validKey(rule.category) || !validKey(rule.rate) ||
            (rule.rateDocumentId && !validKey(*rule.rateDocumentId)) || !customerTypes.contains(rule.customerType) ||
            !validDates(rule.validFrom, rule.validTo))
            return false;
    }
    for (const Rate& rate : rates) {
        if (!validKey(rate.documentId) || !validKey(rate.code) || !rateUnits(rate.percentage) ||
            !validDates(rate.validFrom, rate.validTo))
            return false;
    }
    return true;
}

QCoro::Task<ZeltoOfflineFiscalSnapshot> ZeltoOfflineFiscalSnapshot::download(Read read, const ZeltoClock& clock)
{
    // Comes first because the zone in the settings is needed to ask for the rules. The reads
    // follow one another, and a failure in any of them leaves no partial snapshot.
    auto readingSettings = read(ZeltoOfflineFiscalRead::settings());
    const QByteArray settingsBody = co_await readingSettings;
    Snapshot snapshot;
    std::optional<QString> zoneCode;
    decodedReply([&] {
        const JsonValue json = parseJson(settingsBody);
        object(json, "settings");
        if (const JsonValue* data = optional(json, "data")) {
            object(*data, "data");
            snapshot.pricingMode = readPricingMode(*data, "pricingMode");
            snapshot.roundingMode = readRoundingMode(*data, "roundingMode");
            if (const JsonValue* defaultZone = optional(*data, "defaultZone"))
                zoneCode = requiredString(object(*defaultZone, "defaultZone"), "code");
        }
    });
    // A reply without data or without a default zone also ends here, as zoneCode is then still
    // empty.
    if (!zoneCode || !validKey(*zoneCode))
        throw ZeltoError::invalid(
            QStringLiteral("Quembino debe tener una zona fiscal explícita para descargar las reglas."));
    snapshot.zone = *zoneCode;

    const QString zone = snapshot.zone;
    auto readingRules = pages<Rule>([read, zone](int64_t page) { return read(ZeltoOfflineFiscalRead::rules(zone, page)); });
    snapshot.rules = co_await readingRules;
    auto readingRates = pages<Rate>([read](int64_t page) { return read(ZeltoOfflineFiscalRead::rates(page)); });
    snapshot.rates = co_await readingRates;

    auto readingCategories = read(ZeltoOfflineFiscalRead::categories());
    const QByteArray categoriesBody = co_await readingCategories;
    decodedReply([&] {
        const JsonValue json = parseJson(categoriesBody);
        // Stored in canonical form, which is what estimate looks up. Two codes that differ only in
        // case become duplicates here, and isValid then refuses the snapshot.
        for (const JsonValue& entry : requiredArray(object(json, "categories"), "data"))
            snapshot.categories.push_back(canonical(requiredString(object(entry, "category"), "code")));
    });

    // Stamped after the last read, so the time until expiry counts from the completed download.
    snapshot.downloadedAt = ZeltoDate::now(clock);
    if (!snapshot.isValid())
        throw ZeltoConnectedError::invalidResponse();
    co_return snapshot;
}

ZeltoOfflineFiscalSnapshot::Totals ZeltoOfflineFiscalSnapshot::estimate(
    const ZeltoConnectedOrderDraft& order, const std::optional<std::vector<ZeltoConnectedSaleItem>>& items,
    const QDateTime& now) const
{
    const ZeltoDate moment = ZeltoDate::fromDateTime(now);
    // The snapshot serves from its download time up to, but not including, its expiry. A clock set
    // to before the download is refused as well.
    if (moment < downloadedAt || !(moment < expiresAt()))
        throw ZeltoError::invalid(QStringLiteral("La configuración fiscal descargada caducó."));

    // The rules below are chosen for a sale without a named customer, so an order that has one is
    // left to the service, as are quotes and empty orders.
    if (order.customer || order.quoteOnly || order.lines.empty())
        requiresConnection();
    for (const ZeltoConnectedOrderDraft::Line& line : order.lines) {
        const ZeltoConnectedProduct& product = line.product;
        // Stock matters only for tracked goods that are not services; a quantity equal to the
        // stock passes.
        if (line.quickID || (product.trackStock && !product.isService() && product.stock < line.quantity))
            requiresConnection();
    }
    // Without items the product's price is the base, which holds only if nothing alters it. With
    // items there must be one for each line, as they are matched by position.
    if (!items ? needsOfflinePriceSnapshot(order) : items->size() != order.lines.size())
        requiresConnection();

    // The indexes hold only what the order's categories reach: a company
    // may keep 20,000 rules and rates, an order names a few categories.
    std::vector<QString> lineCategories;
    // Kept in line order, because the pricing loop reads it by the line's index.
    lineCategories.reserve(order.lines.size());
    std::unordered_set<QString> wanted;
    for (const ZeltoConnectedOrderDraft::Line& line : order.lines) {
        lineCategories.push_back(canonical(line.product.taxCategoryCode.value_or(QString())));
        wanted.insert(lineCategories.back());
    }
    std::unordered_set<QString> known;
    for (const QString& category : categories) {
        if (wanted.contains(category))
            known.insert(category);
    }
    // The indexes point into this snapshot's own vectors and copy nothing, so they are good only
    // while those stay unchanged.
    std::unordered_map<QString, std::vector<const Rule*>> rulesByCategory;
    std::unordered_set<QString> wantedRateIDs;
    std::unordered_set<QString> wantedRateCodes;
    for (const Rule& rule : rules) {
        const QString category = canonical(rule.category);
        if (!wanted.contains(category))
            continue;
        rulesByCategory[category].push_back(&rule);
        // A rule's rate is found by document id when it has one, and by code only otherwise; the
        // loop below indexes each rate accordingly.
        if (rule.rateDocumentId)
            wantedRateIDs.insert(*rule.rateDocumentId);
        else
            wantedRateCodes.insert(rule.rate);
    }
    // Several rates may share a code, hence a list for each code; ids are unique in a valid
    // snapshot.
    std::unordered_map<QString, std::vector<const Rate*>> ratesByCode;
    std::unordered_map<QString, const Rate*> ratesByID;
    for (const Rate& rate : rates) {
        if (wantedRateCodes.contains(rate.code))
            ratesByCode[rate.code].push_back(&rate);
        if (wantedRateIDs.contains(rate.documentId))
            ratesByID.emplace(rate.documentId, &rate);
    }

    std::vector<PricedLine> priced;
    priced.reserve(order.lines.size());
    for (size_t index = 0; index < order.lines.size(); ++index) {
        const ZeltoConnectedOrderDraft::Line& line = order.lines[index];
        const QString& category = lineCategories[index];
        // A category missing from the download is not the same as one without rules: the first
        // needs the service, the second is simply untaxed.
        if (!known.contains(category))
            requiresConnection();
        int64_t base = 0;
        if (items) {
            const ZeltoConnectedSaleItem& item = (*items)[index];
            // The item must be this line's product with the same quantity, and its category must
            // already be in canonical form to match.
            if (line.product.numericID != item.id || line.quantity != item.qty || item.taxCategory != category)
                requiresConnection();
            base = item.discountedBase();
        } else if (__builtin_mul_overflow(line.product.priceCents, line.quantity, &base) || base < 0 ||
                   base > kLargestAmount) {
            requiresConnection();
        }

        // Unicode scalar order is the byte order of UTF-8.
        std::vector<std::pair<const Rule*, std::string>> candidates;
        if (const auto found = rulesByCategory.find(category); found != rulesByCategory.end()) {
            for (const Rule* rule : found->second) {
                if (rule->active && rule->customerType != QLatin1String("business") &&
                    activeAt(rule->validFrom, rule->validTo, now))
                    candidates.emplace_back(rule, rule->documentId.toStdString());
            }
        }
        // Priority first, then id, so the result does not depend on the download order. The order
        // matters because a compound tax builds on those before it. The ids were converted once
        // above, not at every comparison.
        std::sort(candidates.begin(), candidates.end(), [](const auto& a, const auto& b) {
            return a.first->priority != b.first->priority ? a.first->priority < b.first->priority : a.second < b.second;
        });

        std::vector<Applied> applied;
        std::unordered_set<QString> appliedRates;
        for (const auto& [rule, id] : candidates) {
            const Rate* rate = nullptr;
            if (rule->rateDocumentId) {
                const auto found = ratesByID.find(*rule->rateDocumentId);
                if (found == ratesByID.end())
                    requiresConnection();
                rate = found->second;
            } else {
                const auto found = ratesByCode.find(rule->rate);
                // The code must lead to exactly one rate. Two with the same code are ambiguous
                // even if only one is in date, since dates are checked further down.
                if (found == ratesByCode.end() || found->second.size() != 1)
                    requiresConnection();
                rate = found->second.front();
            }
            const std::optional<uint64_t> units = rateUnits(rate->percentage);
            if (!units)
                requiresConnection();
            // A rate out of its dates drops just this tax; it is skipped before the check for
            // repeats, so it does not count as applied.
            if (!activeAt(rate->validFrom, rate->validTo, now))
                continue;
            // Two rules that lead to the same rate would charge it twice, so the service has to
            // decide.
            if (!appliedRates.insert(rate->documentId).second)
                requiresConnection();
            // A compound tax needs a strict order against its neighbours.
            if (!applied.empty() && applied.back().priority == rule->priority &&
                (applied.back().group.compound || rule->compound))
                requiresConnection();
            // A tax counts as contained when the company's prices include tax or when the rate
            // itself says so.
            applied.push_back({{rate->documentId, rule->compound},
                               Fraction::of(*units, 100'000'000),
                               rule->priority,
                               pricingMode == PricingMode::taxInclusive || rate->inclusive});
        }
        priced.push_back(priceLine(base, applied));
    }

    int64_t gross = 0;
    for (const PricedLine& line : priced)
        gross += line.base;
    int64_t subtotal = 0;
    int64_t added = 0;
    // Sums exactly and rounds once for the net and once for each tax group. Two lines of 53 cents
    // at an added 16% bear 8.48 each: together 16.96, so 17 here, but 8 + 8 = 16 when rounded by
    // line.
    if (roundingMode == RoundingMode::perOrder) {
        Fraction nets;
        std::map<TaxGroup, Fraction> groups;
        for (const PricedLine& line : priced) {
            nets = nets.adding(line.net);
            for (const auto& [group, amount] : line.exclusive)
                groups[group] = groups[group].adding(amount);
        }
        subtotal = nets.rounded();
        std::vector<int64_t> rounded;
        for (const auto& [group, amount] : groups)
            rounded.push_back(amount.rounded());
        added = sum(rounded);
    } else {
        std::vector<int64_t> nets;
        std::vector<int64_t> taxes;
        for (const PricedLine& line : priced) {
            nets.push_back(line.net.rounded());
            for (const auto& [group, amount] : line.exclusive)
                taxes.push_back(amount.rounded());
        }
        subtotal = sum(nets);
        added = sum(taxes);
    }
    // A net is never above its base, so gross should not fall below subtotal; the test makes sure
    // that no negative tax is returned.
    if (gross < subtotal || gross + added > kLargestAmount)
        requiresConnection();
    // The tax is the contained part plus the added one, so the two totals always make up gross
    // plus added. A base of 11600 with 16% contained gives 10000 and 1600; a base of 10000 with
    // 16% added gives the same.
    return {subtotal, gross - subtotal + added};
}

bool needsOfflinePriceSnapshot(const ZeltoConnectedOrderDraft& order)
{
    // True when a line's amount may differ from list price times quantity; estimate then insists
    // on priced items.
    return order.discount.has_value() || std::any_of(order.lines.begin(), order.lines.end(), [](const auto& line) {
               return line.unitPriceOverride.has_value() || line.importedBasePriceCents.has_value();
           });
}

// ---- JSON

JsonValue toJson(const ZeltoOfflineFiscalSnapshot::Rule& rule)
{
    JsonValue json(JsonValue::Object{{"documentId", rule.documentId},
                                     {"priority", JsonValue(rule.priority)},
                                     {"active", rule.active},
                                     {"compound", rule.compound},
                                     {"customerType", rule.customerType}});
    appendText(json, "validFrom", rule.validFrom);
    appendText(json, "validTo", rule.validTo);
    json.append("zone", rule.zone);
    json.append("category", rule.category);
    json.append("rate", rule.rate);
    appendText(json, "rateDocumentId", rule.rateDocumentId);
    return json;
}

JsonValue toJson(const ZeltoOfflineFiscalSnapshot::Rate& rate)
{
    // The percentage is written from its decimal text, so reading it back with decimal gives the
    // same exact rate.
    JsonValue json(JsonValue::Object{{"documentId", rate.documentId},
                                     {"code", rate.code},
                                     {"percentage", JsonValue::number(rate.percentage.toString())},
                                     {"inclusive", rate.inclusive}});
    appendText(json, "validFrom", rate.validFrom);
    appendText(json, "validTo", rate.validTo);
    return json;
}

JsonValue toJson(const ZeltoOfflineFiscalSnapshot& snapshot)
{
    JsonValue::Array categories(snapshot.categories.begin(), snapshot.categories.end());
    JsonValue::Array rules;
    rules.reserve(snapshot.rules.size());
    for (const auto& rule : snapshot.rules)
        rules.push_back(toJson(rule));
    JsonValue::Array rates;
    rates.reserve(snapshot.rates.size());
    for (const auto& rate : snapshot.rates)
        rates.push_back(toJson(rate));
    return JsonValue(JsonValue::Object{{"downloadedAt", JsonValue::fromDouble(snapshot.downloadedAt.secondsSinceReference)},
                                       {"pricingMode", rawValue(snapshot.pricingMode)},
                                       {"roundingMode", rawValue(snapshot.roundingMode)},
                                       {"zone", snapshot.zone},
                                       {"categories", std::move(categories)},
                                       {"rules", std::move(rules)},
                                       {"rates", std::move(rates)}});
}

// Used both for the service's pages and for stored snapshots, so the two share these key names.
template <>
ZeltoOfflineFiscalSnapshot::Rule ZeltoConnectedJson::fromJson<ZeltoOfflineFiscalSnapshot::Rule>(const JsonValue& json)
{
    object(json, "rule");
    // The values fill the fields by position. Several neighbours are strings, so a swapped pair
    // would still compile.
    return {requiredString(json, "documentId"), requiredInteger(json, "priority"), requiredBool(json, "active"),
            requiredBool(json, "compound"),     requiredString(json, "customerType"), optionalString(json, "validFrom"),
            optionalString(json, "validTo"),    requiredString(json, "zone"),         requiredString(json, "category"),
            requiredString(json, "rate"),       optionalString(json, "rateDocumentId")};
}

template <>
ZeltoOfflineFiscalSnapshot::Rate ZeltoConnectedJson::fromJson<ZeltoOfflineFiscalSnapshot::Rate>(const JsonValue& json)
{
    object(json, "rate");
    return {requiredString(json, "documentId"), requiredString(json, "code"), decimal(json, "percentage"),
            requiredBool(json, "inclusive"), optionalString(json, "validFrom"), optionalString(json, "validTo")};
}

// Checks only that the fields are present and of the right kind; ranges, dates and unique ids are
// the business of isValid.
template <>
ZeltoOfflineFiscalSnapshot ZeltoConnectedJson::fromJson<ZeltoOfflineFiscalSnapshot>(const JsonValue& json)
{
    object(json, "snapshot");
    Snapshot snapshot;
    const JsonValue& downloaded = required(json, "downloadedAt");
    if (!downloaded.isNumber())
        throw JsonError("downloadedAt: expected a number");
    snapshot.downloadedAt = {downloaded.toDouble()};
    snapshot.pricingMode = readPricingMode(json, "pricingMode");
    snapshot.roundingMode = readRoundingMode(json, "roundingMode");
    snapshot.zone = requiredString(json, "zone");
    for (const JsonValue& category : requiredArray(json, "categories")) {
        if (!category.isString())
            throw JsonError("categories: expected strings");
        // Taken as stored, with no new canonical form, because download already applied it.
        snapshot.categories.push_back(category.toQString());
    }
    for (const JsonValue& rule : requiredArray(json, "rules"))
        snapshot.rules.push_back(fromJson<Snapshot::Rule>(rule));
    for (const JsonValue& rate : requiredArray(json, "rates"))
        snapshot.rates.push_back(fromJson<Snapshot::Rate>(rate));
    return snapshot;
}
