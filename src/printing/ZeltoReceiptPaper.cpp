#include "printing/ZeltoReceiptPaper.h"

namespace {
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
