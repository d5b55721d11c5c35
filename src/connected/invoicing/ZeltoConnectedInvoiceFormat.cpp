/*
 * Maps each format to its text and back, with rawValue() as the one table the other two functions
 * build on.
 */
#include "connected/invoicing/ZeltoConnectedInvoiceFormat.h"

namespace ZeltoConnectedInvoiceFormats {

QString rawValue(ZeltoConnectedInvoiceFormat format)
{
    switch (format) {
    case ZeltoConnectedInvoiceFormat::json:
        return QStringLiteral("json");
    case ZeltoConnectedInvoiceFormat::pdf:
        return QStringLiteral("pdf");
    case ZeltoConnectedInvoiceFormat::xml:
        return QStringLiteral("xml");
    }
    return {};
}

std::optional<ZeltoConnectedInvoiceFormat> fromRaw(const QString& raw)
{
    // The match is exact, so "PDF" finds nothing. A new format must join this list as well as the
    // switch.
    for (const auto format : {ZeltoConnectedInvoiceFormat::json, ZeltoConnectedInvoiceFormat::pdf, ZeltoConnectedInvoiceFormat::xml}) {
        if (rawValue(format) == raw)
            return format;
    }
    return std::nullopt;
}

QString mimeType(ZeltoConnectedInvoiceFormat format)
{
    // This works while each MIME subtype equals the raw value, as in "application/pdf".
    return QStringLiteral("application/") + rawValue(format);
}

}  // namespace ZeltoConnectedInvoiceFormats
