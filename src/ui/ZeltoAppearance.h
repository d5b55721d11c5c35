#pragma once

#include <array>
#include <optional>

#include <QColor>
#include <QPalette>
#include <QString>

#include "domain/ZeltoJsonRecord.h"

// The light or dark look the user picks, independently of the system. Stored
// as its raw value under "zelto.appearance".
enum class ZeltoAppearance { system, light, dark };

// "Sistema", "Claro", "Oscuro": also the label shown for each choice.
std::string_view rawValue(ZeltoAppearance appearance);
template <> std::optional<ZeltoAppearance> fromRaw<ZeltoAppearance>(std::string_view raw);

namespace ZeltoAppearances {

// In the order the settings screen offers them.
constexpr std::array<ZeltoAppearance, 3> allCases{ZeltoAppearance::system, ZeltoAppearance::light,
                                                  ZeltoAppearance::dark};

// The stored choice as read back: any text that is none of the raw values,
// or none at all, reads as `system`.
ZeltoAppearance fromStored(const QString& stored);

// The brand tint of every window.
QColor accent();

// The application palette for a choice: `system` keeps the platform's colours
// and only sets the tint, so it keeps following the system setting.
QPalette palette(ZeltoAppearance appearance);
// Sets the style and the palette of the whole program (both windows follow
// them).
void apply(ZeltoAppearance appearance);
// Whether a palette draws the dark appearance.
bool isDark(const QPalette& palette);

}  // namespace ZeltoAppearances
