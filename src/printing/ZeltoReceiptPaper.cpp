/*
 * Maps each receipt paper to its stored text, its Spanish title and its sheet size in points; one
 * table serves both directions of the text conversion.
 */
#include "printing/ZeltoReceiptPaper.h"

namespace {
// Indexed by the enum's numeric value, so the order must stay letter, a4, thermal.
constexpr std::array<std::string_view, 3> kRaw{"letter", "a4", "thermal"};
}

std::string_view rawValue(ZeltoReceiptPaper paper)
{
    return kRaw[size_t(paper)];
}

template <> std::optional<ZeltoReceiptPaper> fromRaw<ZeltoReceiptPaper>(std::string_view raw)
{
    return rawLookup<ZeltoReceiptPaper>(kRaw, raw);
}

QString title(ZeltoReceiptPaper paper)
{
    switch (paper) {
    case ZeltoReceiptPaper::letter:
        return QStringLiteral("Carta");
    case ZeltoReceiptPaper::a4:
        return QStringLiteral("A4");
    case ZeltoReceiptPaper::thermal:
        break;
    }
    return QStringLiteral("Rollo térmico");
}

QSizeF sheetSize(ZeltoReceiptPaper paper)
{
    constexpr double kPointsPerMillimetre = 72 / 25.4;
    if (paper == ZeltoReceiptPaper::a4)
        return {210 * kPointsPerMillimetre, 297 * kPointsPerMillimetre};
    return {612, 792};
}
