#pragma once

#include <array>
#include <optional>
#include <string_view>

#include <QString>

// The mode a register window runs in, as the guide sees it: it decides
// which lessons a window offers and where a lesson may jump.
enum class ZeltoGuideMode { demonstration, local, connected };

namespace ZeltoGuideModes {

constexpr std::array<ZeltoGuideMode, 3> allCases{ZeltoGuideMode::demonstration, ZeltoGuideMode::local,
                                                 ZeltoGuideMode::connected};

// "demonstration", "local", "connected".
std::string_view rawValue(ZeltoGuideMode mode);
// Exactly one of the raw values, case-sensitive and untrimmed.
std::optional<ZeltoGuideMode> fromRaw(std::string_view raw);
// "Demostración", "Zelto Ondravel", "Cuenta conectada".
QString title(ZeltoGuideMode mode);

}  // namespace ZeltoGuideModes
