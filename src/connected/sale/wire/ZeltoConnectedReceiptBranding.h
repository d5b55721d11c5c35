#pragma once

#include <optional>

#include <QByteArray>
#include <QString>

// The names and logos the company's branding gives its receipts.
struct ZeltoConnectedReceiptBranding {
    std::optional<QString> tenantName;
    std::optional<QString> branchName;
    std::optional<QString> branchAddress;
    std::optional<QString> logoBase64;
    std::optional<QString> thermalLogoBase64;

    bool operator==(const ZeltoConnectedReceiptBranding&) const = default;
};

namespace ZeltoConnectedSaleWire {

// The branding reply {"data": {...}}; nothing when it does not read, since a
// company without branding still prints its context's names.
std::optional<ZeltoConnectedReceiptBranding> receiptBranding(const QByteArray& reply);

}  // namespace ZeltoConnectedSaleWire
