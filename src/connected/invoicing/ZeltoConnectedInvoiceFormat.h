#pragma once

#include <optional>

#include <QString>

// What is asked of one invoice: its record (json) or one of its files.
enum class ZeltoConnectedInvoiceFormat { json, pdf, xml };

namespace ZeltoConnectedInvoiceFormats {

QString rawValue(ZeltoConnectedInvoiceFormat format);
std::optional<ZeltoConnectedInvoiceFormat> fromRaw(const QString& raw);
// "application/" and the raw value.
QString mimeType(ZeltoConnectedInvoiceFormat format);

}  // namespace ZeltoConnectedInvoiceFormats
