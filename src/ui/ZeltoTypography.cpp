/*
 * Turns a text style and an optional weight into a font, using the bundled faces where they are
 * registered and the system font otherwise. registerFonts() fills a process-wide map from face
 * name to family, and zelto() looks the face up there on each call. Registration therefore has to
 * come first: a font made earlier keeps the system family.
 */
#include "ui/ZeltoTypography.h"

#include <map>

#include <QFile>
#include <QFontDatabase>

namespace ZeltoTypography {

namespace {

constexpr const char* kFaces[] = {"Regular", "Medium", "SemiBold", "Bold"};

// Face name -> family the font database registered it under.
std::map<QString, QString>& registeredFamilies()
{
    static std::map<QString, QString> families;
    return families;
}

// Folds the weights into the four faces: anything lighter than Medium becomes Regular, anything
// heavier than Bold becomes Bold.
QString faceFor(QFont::Weight weight)
{
    switch (weight) {
    case QFont::Medium:
        return QStringLiteral("Medium");
    case QFont::DemiBold:
        return QStringLiteral("SemiBold");
    case QFont::Bold:
    case QFont::ExtraBold:
    case QFont::Black:
        return QStringLiteral("Bold");
    default:
        return QStringLiteral("Regular");
    }
}

QFont::Weight weightOf(const QString& face)
{
    if (face == QLatin1String("Medium"))
        return QFont::Medium;
    if (face == QLatin1String("SemiBold"))
        return QFont::DemiBold;
    if (face == QLatin1String("Bold"))
        return QFont::Bold;
    return QFont::Normal;
}

}  // namespace

void registerFonts(const QString& resourceRoot)
{
    auto& families = registeredFamilies();
    // Emptied first, so that a face missing this time falls back to the system font instead of
    // keeping its earlier family.
    families.clear();
    for (const char* face : kFaces) {
        const QString name = QString::fromLatin1(face);
        const auto file = bundledFont(name, resourceRoot);
        if (!file)
            continue;
        const int id = QFontDatabase::addApplicationFont(*file);
        if (id < 0)
            continue;
        // The family name comes from inside the font file and need not resemble the face name,
        // hence the map.
        const QStringList found = QFontDatabase::applicationFontFamilies(id);
        if (!found.isEmpty())
            families[name] = found.front();
    }
}

std::optional<QString> bundledFont(const QString& face, const QString& resourceRoot)
{
    const QString file = QStringLiteral("EuclidCircularA-") + face + QStringLiteral(".ttf");
    const QStringList candidates{resourceRoot + QLatin1Char('/') + file, resourceRoot + QStringLiteral("/Fonts/") + file};
    for (const QString& candidate : candidates)
        if (QFile::exists(candidate))
            return candidate;
    return std::nullopt;
}

int size(ZeltoTextStyle style)
{
    switch (style) {
    case ZeltoTextStyle::largeTitle:
        return 26;
    case ZeltoTextStyle::title:
        return 22;
    case ZeltoTextStyle::title2:
        return 17;
    case ZeltoTextStyle::title3:
        return 15;
    case ZeltoTextStyle::headline:
        return 13;
    case ZeltoTextStyle::subheadline:
        return 11;
    case ZeltoTextStyle::body:
        return 13;
    case ZeltoTextStyle::callout:
        return 12;
    case ZeltoTextStyle::footnote:
    case ZeltoTextStyle::caption:
    case ZeltoTextStyle::caption2:
        return 10;
    }
    // Reached only by a value outside the enum, which gets the body size.
    return 13;
}

// For example, title without a weight looks up Regular and gets 22 * 0.75 = 16.5 points.
QFont zelto(ZeltoTextStyle style, std::optional<QFont::Weight> weight)
{
    const QFont::Weight chosen = weight.value_or(style == ZeltoTextStyle::headline ? QFont::DemiBold : QFont::Normal);
    const QString face = faceFor(chosen);
    const auto& families = registeredFamilies();
    const auto registered = families.find(face);
    QFont font = registered != families.end() ? QFont(registered->second)
                                              : QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    // Layout units are pixels at 96 dpi: 72/96 of them make a point.
    font.setPointSizeF(size(style) * 0.75);
    // The weight of the face found, not the one asked for: Black picks the Bold face and is set to
    // Bold.
    font.setWeight(weightOf(face));
    font.setItalic(false);
    return font;
}

}  // namespace ZeltoTypography
