#pragma once

#include <optional>

#include <QFont>
#include <QString>

// The steps of the type ramp that screens ask for.
enum class ZeltoTextStyle {
    largeTitle,
    title,
    title2,
    title3,
    headline,
    subheadline,
    body,
    callout,
    footnote,
    caption,
    caption2,
};

// The brand typeface, EuclidCircularA in four faces. The faces are licensed
// and not shipped with the sources: a face whose file is not among the
// program's resources is skipped and text falls back to the system sans.
namespace ZeltoTypography {

// Where the program's resources start; a packager compiles the font files in
// at the top or in a "Fonts" folder.
constexpr const char* kResourceRoot = ":";

// Registers every face found under `resourceRoot` for this process, in the
// order Regular, Medium, SemiBold, Bold; missing files and failed
// registrations are skipped silently. Faces found by an earlier call are
// forgotten.
void registerFonts(const QString& resourceRoot = QString::fromLatin1(kResourceRoot));

// The file of a face ("Regular", "Medium", "SemiBold" or "Bold"):
// "EuclidCircularA-<face>.ttf" at the top of `resourceRoot`, else in its
// "Fonts" folder; nothing when neither exists.
std::optional<QString> bundledFont(const QString& face, const QString& resourceRoot = QString::fromLatin1(kResourceRoot));

// The nominal size of a style, in layout units (pixels at the standard 96 dpi).
int size(ZeltoTextStyle style);

// The brand font for a style; without a weight the headline is semibold and
// every other style regular. The size is given in points so that it follows
// the desktop's font scaling as the system font does.
QFont zelto(ZeltoTextStyle style, std::optional<QFont::Weight> weight = std::nullopt);

}  // namespace ZeltoTypography
