#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <QDateTime>
#include <QString>
#include <QStringList>

#include "admin/tax/ZeltoTaxAdminSnapshot.h"

// What a consumer pays for an article of one treatment priced at 100.00 in
// the default zone: the taxes in force applied in order, in cents.
struct ZeltoTaxAdminExample {
    static constexpr int64_t kPriceCents = 10000;
    static constexpr int64_t kMaxCents = 1'000'000'000'000;

    int64_t baseCents = kPriceCents;
    int64_t taxCents = 0;
    int64_t totalCents = kPriceCents;
    QStringList labels;

    // The default zone's rules by the treatments they may apply to, so the
    // examples of every treatment cost one pass over the rules.
    struct RuleIndex {
        std::vector<size_t> anyTreatment;
        std::unordered_map<QString, std::vector<size_t>> byTreatmentID;
        std::unordered_map<QString, std::vector<size_t>> byTreatmentCode;  // case-folded
        // The first treatment and tax of each identifier, as
        // ZeltoTaxAdminSnapshot::row finds them.
        std::unordered_map<QString, size_t> treatments;
        std::unordered_map<QString, size_t> taxes;
        // Filled as examples are computed: validity texts read, and the
        // amounts of each sequence of taxes (nothing: out of range).
        struct Amounts {
            int64_t baseCents = 0;
            int64_t taxCents = 0;
            int64_t totalCents = 0;
        };
        mutable std::unordered_map<QString, std::optional<QDateTime>> moments;
        mutable std::unordered_map<std::string, std::optional<Amounts>> amounts;
        explicit RuleIndex(const ZeltoTaxAdminSnapshot& snapshot);
        // Indices into the snapshot's rules, in their order.
        std::vector<size_t> candidates(const QString& categoryID, const QString& code) const;
    };

    // Refused with a ZeltoTaxAdminFailure when the treatment, a rule or a
    // tax in force is incomplete or an amount leaves the admitted range.
    static ZeltoTaxAdminExample calculate(const ZeltoTaxAdminSnapshot& snapshot, const QString& categoryID,
                                          const QDateTime& now);
    // The same, reading the candidate rules from `index` (built from the
    // same snapshot).
    static ZeltoTaxAdminExample calculate(const ZeltoTaxAdminSnapshot& snapshot, const QString& categoryID,
                                          const QDateTime& now, const RuleIndex& index);

    bool operator==(const ZeltoTaxAdminExample&) const = default;
};
