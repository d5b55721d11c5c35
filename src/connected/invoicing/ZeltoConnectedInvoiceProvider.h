#pragma once

#include <optional>

#include <QString>

// The account's CFDI provider, exchanged as its raw text.
enum class ZeltoConnectedInvoiceProvider { manual, facturama, ecofactura };

namespace ZeltoConnectedInvoiceProviders {

constexpr ZeltoConnectedInvoiceProvider kAll[] = {ZeltoConnectedInvoiceProvider::manual,
                                                  ZeltoConnectedInvoiceProvider::facturama,
                                                  ZeltoConnectedInvoiceProvider::ecofactura};

QString rawValue(ZeltoConnectedInvoiceProvider provider);
// Exact, case-sensitive; nothing for any other text.
std::optional<ZeltoConnectedInvoiceProvider> fromRaw(const QString& raw);
QString title(ZeltoConnectedInvoiceProvider provider);

}  // namespace ZeltoConnectedInvoiceProviders
