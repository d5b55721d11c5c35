#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "domain/ZeltoJsonRecord.h"

// The paper PDF receipts are laid out on; the printer configuration stores
// it by its raw text.
enum class ZeltoReceiptPaper { letter, a4, thermal };

inline constexpr std::array<ZeltoReceiptPaper, 3> kZeltoReceiptPapers{ZeltoReceiptPaper::letter, ZeltoReceiptPaper::a4,
                                                                      ZeltoReceiptPaper::thermal};

std::string_view rawValue(ZeltoReceiptPaper paper);
template <> std::optional<ZeltoReceiptPaper> fromRaw<ZeltoReceiptPaper>(std::string_view raw);
