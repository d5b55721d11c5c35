/*
 * Maps each guide mode to a stable raw word and a Spanish screen title, and turns raw words back
 * into modes.
 */
#include "support/guide/ZeltoGuideMode.h"

namespace ZeltoGuideModes {

std::string_view rawValue(ZeltoGuideMode mode)
{
    switch (mode) {
    case ZeltoGuideMode::demonstration:
        return "demonstration";
    case ZeltoGuideMode::local:
        return "local";
    case ZeltoGuideMode::connected:
        return "connected";
    }
    // Reached only by a value outside the three enumerators; the result is then an empty view.
    return {};
}

std::optional<ZeltoGuideMode> fromRaw(std::string_view raw)
{
    // Compares through rawValue, so both directions share one set of words.
    for (ZeltoGuideMode mode : allCases)
        if (rawValue(mode) == raw)
            return mode;
    return std::nullopt;
}

QString title(ZeltoGuideMode mode)
{
    switch (mode) {
    case ZeltoGuideMode::demonstration:
        return QStringLiteral("Demostración");
    case ZeltoGuideMode::local:
        return QStringLiteral("Zelto Ondravel");
    case ZeltoGuideMode::connected:
        return QStringLiteral("Cuenta conectada");
    }
    return {};
}

}  // namespace ZeltoGuideModes
