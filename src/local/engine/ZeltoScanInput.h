#pragma once

#include <cstdint>
#include <optional>

#include <QString>

// Reading what a barcode reader or a cashier types into the register's code
// fields.
namespace ZeltoScanInput {

// The folio of a local sale: surrounding spaces and line breaks are ignored,
// one leading "#" may precede the number, the rest must be ASCII digits and
// give a number above zero ("#00012", "00012" and " 12 " all read 12).
// Anything else, or a number too large to be a folio, gives nothing.
std::optional<int64_t> localFolio(const QString& text);

}  // namespace ZeltoScanInput
