#pragma once

#include <array>
#include <optional>
#include <string_view>

#include <QSizeF>
#include <QString>

#include "domain/ZeltoJsonRecord.h"

// The paper PDF receipts are laid out on; the printer configuration stores
// it by its raw text.
enum class ZeltoReceiptPaper { letter, a4, thermal };

inline constexpr std::array<ZeltoReceiptPaper, 3> kZeltoReceiptPapers{ZeltoReceiptPaper::letter, ZeltoReceiptPaper::a4,
                                                                      ZeltoReceiptPaper::thermal};

std::string_view rawValue(ZeltoReceiptPaper paper);
template <> std::optional<ZeltoReceiptPaper> fromRaw<ZeltoReceiptPaper>(std::string_view raw);
// "Carta", "A4", "Rollo térmico".
QString title(ZeltoReceiptPaper paper);
// The sheet in points (1/72 inch): Letter 612 × 792, A4 210 × 297 mm. A roll
// has no sheet: its pages are as wide as the roll and as long as their
// content.
QSizeF sheetSize(ZeltoReceiptPaper paper);
