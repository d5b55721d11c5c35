#pragma once

#include <cstdint>
#include <utility>

#include <QString>

#include "connected/session/ZeltoConnectedReadRoute.h"

// One of the service reads that make up a download of the company's tax
// configuration.
struct ZeltoOfflineFiscalRead {
    enum class Kind { settings, rules, rates, categories };

    Kind kind = Kind::settings;
    // The fiscal zone of a rules read.
    QString zone;
    // The page of a rules or rates read, 1 to 100.
    int64_t page = 0;

    static ZeltoOfflineFiscalRead settings() { return {Kind::settings, {}, 0}; }
    static ZeltoOfflineFiscalRead rules(QString zone, int64_t page) { return {Kind::rules, std::move(zone), page}; }
    static ZeltoOfflineFiscalRead rates(int64_t page) { return {Kind::rates, {}, page}; }
    static ZeltoOfflineFiscalRead categories() { return {Kind::categories, {}, 0}; }

    // The service path and its query; ZeltoConnectedError::invalidScope for
    // an unusable zone or a page outside 1 to 100.
    std::pair<QString, ZeltoConnectedQuery> destination() const;

    bool operator==(const ZeltoOfflineFiscalRead&) const = default;
};
