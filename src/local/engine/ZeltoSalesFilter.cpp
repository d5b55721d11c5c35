#include "local/engine/ZeltoSalesFilter.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <iterator>
#include <string_view>
#include <unordered_map>

#include "local/engine/ZeltoLocalText.h"
#include "platform/ZeltoClock.h"
#include "platform/ZeltoText.h"

namespace {

// A text's characters and length: the same text to every record that
// shares it.
struct TextIdentity {
    const QChar* data = nullptr;
    qsizetype size = 0;

    bool operator==(const TextIdentity&) const = default;
};

struct TextIdentityHash {
    size_t operator()(const TextIdentity& text) const
    {
        return std::hash<const void*>()(text.data) ^ (size_t(text.size) * 0x9E3779B97F4A7C15ULL);
    }
};

// What every sale is compared with, prepared once per pass.
struct Prepared {
    QString foldedQuery;
    // The folded query as Latin-1 when it is ASCII: only such a query can be
    // part of a folio or an order number.
    std::optional<QByteArray> asciiQuery;
    QTimeZone zone;
    std::optional<QDate> day;
    // Whether each text met in this pass contains the query, by the text's
    // identity: the names and reasons a history repeats are folded once.
    std::unordered_map<TextIdentity, bool, TextIdentityHash> folds;
};

// Whether the folio ("#%05lld") or the plain order number contains the
// query. Both are ASCII digits and "#", which folding leaves as they are.
bool numberMatches(int64_t number, std::string_view query)
{
    char text[32];
    if (number < 0) {
        // Never stored; written as the folio writes it all the same.
        const int length = std::snprintf(text, sizeof text, "#%05lld", static_cast<long long>(number));
        const std::string_view folio(text, size_t(std::max(length, 0)));
        return folio.find(query) != std::string_view::npos || folio.substr(1).find(query) != std::string_view::npos;
    }
    // The digits, and before them the folio's "#" and zeros to five digits.
    constexpr size_t kDigitsAt = 8;
    char* const digits = text + kDigitsAt;
    const std::string_view plain(digits, size_t(std::to_chars(digits, std::end(text), number).ptr - digits));
    char* folio = digits;
    for (size_t count = plain.size(); count < 5; ++count)
        *--folio = '0';
    *--folio = '#';
    return std::string_view(folio, size_t(plain.data() + plain.size() - folio)).find(query) != std::string_view::npos
           || plain.find(query) != std::string_view::npos;
}

bool textMatches(Prepared& prepared, QStringView text)
{
    if (text.isEmpty())
        return false;
    const auto [found, fresh] = prepared.folds.try_emplace(TextIdentity{text.data(), text.size()}, false);
    if (fresh)
        found->second = ZeltoText::folded(text.toString()).contains(prepared.foldedQuery);
    return found->second;
}

bool matchesText(const ZeltoSalesFilter::Noted& sale, Prepared& prepared)
{
    if (prepared.foldedQuery.isEmpty())
        return true;
    // The number is searched both padded (the folio) and plain, so "42"
    // finds #00042 and also 142 or 420, and "00042" finds #00042.
    if (prepared.asciiQuery
        && numberMatches(sale.number,
                         std::string_view(prepared.asciiQuery->constData(), size_t(prepared.asciiQuery->size()))))
        return true;
    return textMatches(prepared, sale.customer) || textMatches(prepared, sale.notes)
           || textMatches(prepared, sale.reason);
}

// The bit of `method` in ZeltoSalesFilter::Noted::methods.
unsigned methodBit(ZeltoPayment::Method method)
{
    for (size_t index = 0; index < kZeltoPaymentMethods.size(); ++index)
        if (kZeltoPaymentMethods[index] == method)
            return 1u << index;
    return 0;
}

bool matchesMethod(const ZeltoSale& sale, ZeltoPayment::Method method)
{
    if (sale.payment.method == method)
        return true;
    // A mixed payment counts for each tender it used; the mixed filter itself
    // keeps only mixed payments, since no part carries a "mixed" tender.
    for (const ZeltoPaymentPart& part : sale.payment.parts)
        if (rawValue(part.tender) == rawValue(method))
            return true;
    return false;
}

ZeltoSalesFilter::Noted noted(const ZeltoSale& sale)
{
    ZeltoSalesFilter::Noted out;
    out.sale = &sale;
    out.number = sale.order.number;
    out.saleDate = sale.saleDate();
    out.totalCents = sale.totals.totalCents();
    for (const ZeltoPaymentPart& part : sale.payment.parts)
        out.paidCents += part.amountCents;
    for (const ZeltoPayment::Method method : kZeltoPaymentMethods)
        if (matchesMethod(sale, method))
            out.methods |= methodBit(method);
    out.canceled = sale.isCanceled();
    out.customer = sale.order.customer.name;
    out.notes = sale.order.notes;
    if (sale.cancellation)
        out.reason = sale.cancellation->reason;
    return out;
}

QString foldedQuery(const ZeltoSalesFilter& filter)
{
    return ZeltoText::folded(ZeltoLocalText::trimmed(filter.query));
}

Prepared prepareSalesFilter(const ZeltoSalesFilter& filter)
{
    Prepared prepared;
    prepared.foldedQuery = foldedQuery(filter);
    bool ascii = true;
    for (const QChar character : prepared.foldedQuery)
        ascii = ascii && character.unicode() < 0x80;
    if (ascii)
        prepared.asciiQuery = prepared.foldedQuery.toLatin1();
    if (filter.day) {
        prepared.zone = ZeltoTimeZone::local();
        prepared.day = ZeltoTimeZone::businessDay(filter.day->toDateTime(), prepared.zone);
    }
    return prepared;
}

bool passes(const ZeltoSalesFilter& filter, Prepared& prepared, const ZeltoSalesFilter::Noted& sale)
{
    if ((filter.method && !(sale.methods & methodBit(*filter.method)))
        || (filter.canceled && *filter.canceled != sale.canceled))
        return false;
    if (prepared.day && ZeltoTimeZone::businessDay(sale.saleDate.toDateTime(), prepared.zone) != *prepared.day)
        return false;
    return matchesText(sale, prepared);
}

}  // namespace

std::vector<ZeltoSalesFilter::Noted> ZeltoSalesFilter::note(const std::deque<ZeltoSale>& sales)
{
    // Each sale, its lines' totals and its payment's parts lie apart in the
    // memory, and a year of sales does not fit the processor's caches: the
    // ones a few sales ahead are asked for while this one is noted, so that
    // the walk does not wait for each in turn.
    constexpr size_t kSalesAhead = 16;
    constexpr size_t kPartsAhead = 8;
    const auto fetch = [](const void* at) { __builtin_prefetch(at); };
    std::vector<Noted> out;
    out.reserve(sales.size());
    for (size_t index = 0; index < sales.size(); ++index) {
        if (index + kSalesAhead < sales.size()) {
            const ZeltoSale& ahead = sales[index + kSalesAhead];
            fetch(&ahead.order.number);
            fetch(&ahead.order.customer.name);
            fetch(&ahead.totals);
            fetch(&ahead.payment);
            fetch(&ahead.cancellation);
        }
        if (index + kPartsAhead < sales.size()) {
            const ZeltoSale& ahead = sales[index + kPartsAhead];
            fetch(ahead.totals.lines.data());
            fetch(ahead.payment.parts.data());
        }
        out.push_back(noted(sales[index]));
    }
    return out;
}

std::vector<ZeltoSale> ZeltoSalesFilter::apply(const std::deque<ZeltoSale>& sales) const
{
    const std::vector<Noted> noted = note(sales);
    std::vector<ZeltoSale> copies;
    for (const Noted* sale : kept(noted))
        copies.push_back(*sale->sale);
    return copies;
}

std::vector<const ZeltoSalesFilter::Noted*> ZeltoSalesFilter::kept(const std::vector<Noted>& noted) const
{
    Prepared prepared = prepareSalesFilter(*this);
    std::vector<const Noted*> kept;
    for (const Noted& sale : noted)
        if (passes(*this, prepared, sale))
            kept.push_back(&sale);
    return kept;
}

std::vector<const ZeltoSalesFilter::Noted*> ZeltoSalesFilter::kept(const std::vector<const Noted*>& candidates) const
{
    Prepared prepared = prepareSalesFilter(*this);
    std::vector<const Noted*> kept;
    for (const Noted* sale : candidates)
        if (passes(*this, prepared, *sale))
            kept.push_back(sale);
    return kept;
}

bool ZeltoSalesFilter::narrows(const ZeltoSalesFilter& wider) const
{
    return method == wider.method && day == wider.day && canceled == wider.canceled
           && foldedQuery(*this).contains(foldedQuery(wider));
}
