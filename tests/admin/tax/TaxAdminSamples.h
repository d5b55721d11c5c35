/*
 * Supplies the tax tests with one sample company and with helpers that turn failures into
 * something a test can compare. The JSON text is decoded into a snapshot, which tests then read or
 * alter as their own copy. One helper reduces a thrown tax failure to its message, and the other
 * runs a coroutine to its end and hands back its value or its exception.
 */
#pragma once

#include <exception>
#include <functional>
#include <optional>

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>

#include "admin/tax/ZeltoTaxAdminFailure.h"
#include "admin/tax/ZeltoTaxAdminSnapshot.h"

// A small company configuration: Monterrey as default zone, a general
// treatment, IVA 16 % and IEPS 8 %, and one rule applying IVA.
inline QByteArray sampleConfiguration()
{
    // Tests rely on details here: the IVA rate comes first in its list, its start has no
    // milliseconds, and the IEPS rate turns shipping off although the default is on. Percentages
    // are fractions, so 0.16 is 16 %.
    return R"({
      "settings": {"pricingMode": "taxExclusive", "roundingMode": "perLine", "precision": 2, "provider": "internal",
                   "defaultZone": {"documentId": "zone-mty", "code": "MX-NLE", "name": "Monterrey"},
                   "appliesToShippingDefault": true},
      "categories": [
        {"documentId": "cat-general", "code": "general", "name": "General", "description": "Tasa general"},
        {"documentId": "cat-shared", "code": "shared", "name": "Compartido", "legacyReference": true}
      ],
      "zones": [
        {"documentId": "zone-mty", "code": "MX-NLE", "name": "Monterrey", "countries": ["MX"], "subdivisions": ["MX-NLE"]},
        {"documentId": "zone-co", "code": "CO", "name": "Colombia", "countries": ["CO"], "subdivisions": []}
      ],
      "rates": [
        {"documentId": "rate-iva", "code": "IVA16", "name": "IVA", "percentage": 0.16, "type": "vat",
         "inclusive": false, "appliesToShipping": true,
         "zones": [{"documentId": "zone-mty", "code": "MX-NLE", "name": "Monterrey"}],
         "validFrom": "2025-01-31T06:00:00Z", "validTo": null},
        {"documentId": "rate-ieps", "code": "IEPS8", "name": "IEPS", "percentage": 0.08, "type": "excise",
         "inclusive": false, "appliesToShipping": false, "zones": []}
      ],
      "rules": [
        {"documentId": "rule-iva", "zone": {"documentId": "zone-mty", "code": "MX-NLE", "name": "Monterrey"},
         "productCategory": {"documentId": "cat-general", "code": "general", "name": "General"},
         "rate": {"documentId": "rate-iva", "code": "IVA16", "name": "IVA"},
         "customerType": "any", "priority": 0, "active": true, "compound": false, "appliesToShipping": true,
         "validFrom": null, "validTo": null}
      ]
    })";
}

inline ZeltoTaxAdminSnapshot sampleSnapshot()
{
    return ZeltoTaxAdminSnapshot::decode(sampleConfiguration());
}

// The message of the ZeltoTaxAdminFailure `action` throws, or "" when it
// succeeds.
inline QString taxRefusal(const std::function<void()>& action)
{
    // Exceptions of other types pass through and fail the test. An empty result is what callers
    // read as accepted.
    try {
        action();
        return {};
    } catch (const ZeltoTaxAdminFailure& failure) {
        return failure.message();
    }
}

// Runs the task to its end on a nested event loop and returns its value or
// throws its failure (QCoro::waitFor alone never returns from a failure).
template <class T>
T awaited(QCoro::Task<T>&& task)
{
    std::exception_ptr failure;
    // The optional avoids asking T for a default constructor, and bool takes the place of void,
    // which an optional cannot hold.
    std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> value;
    // The closure is a named local because the coroutine reaches its captures through it after
    // suspending; a temporary would not last that long by its own.
    auto wrapper = [&]() -> QCoro::Task<> {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await task;
                value = true;
            } else {
                value = co_await task;
            }
        } catch (...) {
            failure = std::current_exception();
        }
    };
    QCoro::waitFor(wrapper());
    // Rethrown only after the wait has returned, so the failure surfaces on the caller's stack and
    // value is never read when it is empty.
    if (failure)
        std::rethrow_exception(failure);
    if constexpr (!std::is_void_v<T>)
        return std::move(*value);
}
