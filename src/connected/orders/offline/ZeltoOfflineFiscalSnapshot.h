#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <qcoro/qcorotask.h>

#include "connected/orders/ZeltoConnectedOrderDrafts.h"
#include "connected/orders/offline/ZeltoOfflineFiscalRead.h"
#include "connected/sale/wire/ZeltoConnectedSaleItem.h"
#include "connected/sale/wire/ZeltoConnectedSaleQuote.h"
#include "connected/session/ZeltoConnectedJson.h"
#include "domain/ZeltoDecimal.h"
#include "platform/ZeltoClock.h"

// The company's tax configuration as downloaded for estimating orders while
// the service cannot price them: its modes, its fiscal zone, the tax
// categories, the rules of that zone and every rate.
struct ZeltoOfflineFiscalSnapshot {
    using PricingMode = ZeltoConnectedSaleQuote::PricingMode;
    using RoundingMode = ZeltoConnectedSaleQuote::RoundingMode;

    struct Rule {
        QString documentId;
        int64_t priority = 0;
        bool active = false;
        bool compound = false;
        // "any", "consumer" or "business".
        QString customerType;
        std::optional<QString> validFrom;
        std::optional<QString> validTo;
        QString zone;
        QString category;
        // The rate's code, used when no rate is named by identifier.
        QString rate;
        std::optional<QString> rateDocumentId;
        bool operator==(const Rule&) const = default;
    };

    struct Rate {
        QString documentId;
        QString code;
        // A fraction of one as sent, never through a double: 0.16 is 16 %.
        ZeltoDecimal percentage;
        bool inclusive = false;
        std::optional<QString> validFrom;
        std::optional<QString> validTo;
        bool operator==(const Rate&) const = default;
    };

    struct Totals {
        int64_t subtotalCents = 0;
        int64_t taxCents = 0;
        int64_t total() const { return subtotalCents + taxCents; }
        bool operator==(const Totals&) const = default;
    };

    // Performs one read of the service and gives its reply body.
    using Read = std::function<QCoro::Task<QByteArray>(ZeltoOfflineFiscalRead)>;

    static constexpr int64_t kMaxPages = 100;
    static constexpr int64_t kPageSize = 200;
    static constexpr qsizetype kLargestPage = 2'000'000;
    static constexpr size_t kMaxEntries = 20'000;
    // How long a download may price orders.
    static constexpr int64_t kLifetimeSeconds = 900;
    // The largest amount in cents that an estimate handles.
    static constexpr int64_t kLargestAmount = 1'000'000'000'000;

    ZeltoDate downloadedAt;
    PricingMode pricingMode = PricingMode::taxInclusive;
    RoundingMode roundingMode = RoundingMode::perLine;
    QString zone;
    std::vector<QString> categories;
    std::vector<Rule> rules;
    std::vector<Rate> rates;

    // The four reads in order, the pages strictly one after another; the
    // snapshot only when it is sound. Lets the read's failures through,
    // a reply that does not decode as invalidResponse, a missing or
    // unusable zone as ZeltoError, broken paging or an unsound result as
    // invalidResponse. Nothing is retried.
    static QCoro::Task<ZeltoOfflineFiscalSnapshot> download(Read read, const ZeltoClock& clock);

    // Whether a downloaded or stored snapshot may be used at all; its age
    // is not part of it.
    bool isValid() const;
    ZeltoDate expiresAt() const { return {downloadedAt.secondsSinceReference + double(kLifetimeSeconds)}; }

    // The order priced exactly from this configuration at `now`, from its
    // catalog prices or, when given, from the quoted sale items (one per
    // line). ZeltoError when the snapshot expired or the order is beyond
    // what it can decide with certainty; an item's own refusal unchanged.
    Totals estimate(const ZeltoConnectedOrderDraft& order, const std::optional<std::vector<ZeltoConnectedSaleItem>>& items,
                    const QDateTime& now) const;

    // 1 to 200 bytes, no blanks at either end, no control character.
    static bool validKey(const QString& text);
    // Trimmed and lower-cased, as category codes are compared.
    static QString canonical(const QString& text);
    // The percentage in units of 1/100,000,000 when it lies in 0 to 1 and
    // has no more than eight decimals.
    static std::optional<uint64_t> rateUnits(const ZeltoDecimal& percentage);

    bool operator==(const ZeltoOfflineFiscalSnapshot&) const = default;
};

// An order with an order discount, a manual unit price or an imported base
// price: the catalog alone does not give its amounts.
bool needsOfflinePriceSnapshot(const ZeltoConnectedOrderDraft& order);

// Keys in field order, absent optionals left out, percentages as exact
// decimal numbers and the date as seconds since 2001.
JsonValue toJson(const ZeltoOfflineFiscalSnapshot& snapshot);
JsonValue toJson(const ZeltoOfflineFiscalSnapshot::Rule& rule);
JsonValue toJson(const ZeltoOfflineFiscalSnapshot::Rate& rate);

template <>
ZeltoOfflineFiscalSnapshot ZeltoConnectedJson::fromJson<ZeltoOfflineFiscalSnapshot>(const JsonValue& json);
template <>
ZeltoOfflineFiscalSnapshot::Rule ZeltoConnectedJson::fromJson<ZeltoOfflineFiscalSnapshot::Rule>(const JsonValue& json);
template <>
ZeltoOfflineFiscalSnapshot::Rate ZeltoConnectedJson::fromJson<ZeltoOfflineFiscalSnapshot::Rate>(const JsonValue& json);
