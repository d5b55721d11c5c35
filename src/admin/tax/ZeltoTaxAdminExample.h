#pragma once

#include <cstdint>

#include <QDateTime>
#include <QString>
#include <QStringList>

#include "admin/tax/ZeltoTaxAdminSnapshot.h"

// What a consumer pays for an article of one treatment priced at 100.00 in
// the default zone: the taxes in force applied in order, in cents.
struct ZeltoTaxAdminExample {
    static constexpr int64_t kPriceCents = 10000;

    int64_t baseCents = kPriceCents;
    int64_t taxCents = 0;
    int64_t totalCents = kPriceCents;
    QStringList labels;

    // Refused with a ZeltoTaxAdminFailure when the treatment, a rule or a
    // tax in force is incomplete or an amount leaves the admitted range.
    static ZeltoTaxAdminExample calculate(const ZeltoTaxAdminSnapshot& snapshot, const QString& categoryID,
                                          const QDateTime& now);

    bool operator==(const ZeltoTaxAdminExample&) const = default;
};
