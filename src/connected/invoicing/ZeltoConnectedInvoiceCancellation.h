#pragma once

#include <optional>

#include <QString>

// Why an invoice is cancelled, in SAT's reason codes; "01" names the
// invoice that replaces it.
struct ZeltoConnectedInvoiceCancellation {
    QString reasonCode;
    std::optional<QString> substitutionUuid;

    bool operator==(const ZeltoConnectedInvoiceCancellation&) const = default;

    // The code as picked and the substitution as typed (trimmed here; kept
    // only for "01"). Throws ZeltoConnectedInvoiceError invalidInput for
    // another code or an "01" without a UUID.
    static ZeltoConnectedInvoiceCancellation make(const QString& reasonCode, const QString& substitution);
};
