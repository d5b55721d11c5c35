/*
 * Turns the stored appearance choice into colours for the application. A stored text is looked up
 * in a table that shares its order with the enum, and the resulting choice selects one of two full
 * palettes or, for the system look, a palette that carries nothing but the tint. The full palettes
 * set their own roles first, then the tint, then the disabled colours, because each later step
 * overwrites or reads what came before.
 */
#include "ui/ZeltoAppearance.h"

#include <QApplication>

#include "ui/ZeltoScrollBarStyle.h"

namespace {

// Indexed by the enum's value, so the order must stay system, light, dark: `light` is 1 and gives
// "Claro". Moving an entry here or in the enum alone would change what an already stored text
// means.
constexpr std::array<std::string_view, 3> kRaws{"Sistema", "Claro", "Oscuro"};

}  // namespace

std::string_view rawValue(ZeltoAppearance appearance)
{
    return kRaws[size_t(appearance)];
}

template <> std::optional<ZeltoAppearance> fromRaw<ZeltoAppearance>(std::string_view raw)
{
    return rawLookup<ZeltoAppearance>(kRaws, raw);
}

namespace ZeltoAppearances {

ZeltoAppearance fromStored(const QString& stored)
{
    // Kept in a local because the string view below only points into these bytes.
    const QByteArray utf8 = stored.toUtf8();
    return fromRaw<ZeltoAppearance>(std::string_view(utf8.constData(), size_t(utf8.size())))
        .value_or(ZeltoAppearance::system);
}

QColor accent()
{
    static const QColor color = QColor::fromRgbF(0.45f, 0.30f, 0.84f, 1.0f);
    return color;
}

namespace {

void setTint(QPalette& palette)
{
    // The call without a group, after this loop, covers the disabled group as well, which is why
    // setDisabled has to run after setTint.
    for (const auto group : {QPalette::Active, QPalette::Inactive})
        palette.setColor(group, QPalette::Highlight, accent());
    palette.setColor(QPalette::Highlight, accent());
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::Link, accent());
}

// Draws disabled text as the normal text colour at 35 % opacity, so it blends with whatever lies
// behind it. The disabled highlight is read from the palette's own Mid, which must therefore be
// set before this is called.
void setDisabled(QPalette& palette, const QColor& text)
{
    QColor muted = text;
    muted.setAlphaF(0.35f);
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::HighlightedText})
        palette.setColor(QPalette::Disabled, role, muted);
    palette.setColor(QPalette::Disabled, QPalette::Highlight, palette.color(QPalette::Active, QPalette::Mid));
}

QPalette lightPalette()
{
    const QColor window(237, 237, 240);
    const QColor text(28, 28, 30);
    // Qt derives a whole palette from this one colour; the roles set below replace the derived
    // ones.
    QPalette palette(window);
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::AlternateBase, QColor(245, 245, 247));
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Button, QColor(250, 250, 252));
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::BrightText, Qt::white);
    palette.setColor(QPalette::ToolTipBase, QColor(255, 255, 240));
    palette.setColor(QPalette::ToolTipText, text);
    palette.setColor(QPalette::PlaceholderText, QColor(110, 110, 115));
    palette.setColor(QPalette::Light, Qt::white);
    palette.setColor(QPalette::Midlight, QColor(228, 228, 232));
    palette.setColor(QPalette::Mid, QColor(190, 190, 196));
    palette.setColor(QPalette::Dark, QColor(150, 150, 156));
    palette.setColor(QPalette::Shadow, QColor(90, 90, 96));
    setTint(palette);
    setDisabled(palette, text);
    return palette;
}

QPalette darkPalette()
{
    const QColor window(37, 37, 40);
    const QColor text(236, 236, 240);
    QPalette palette(window);
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, QColor(28, 28, 30));
    palette.setColor(QPalette::AlternateBase, QColor(44, 44, 48));
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Button, QColor(54, 54, 58));
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::BrightText, Qt::white);
    palette.setColor(QPalette::ToolTipBase, QColor(54, 54, 58));
    palette.setColor(QPalette::ToolTipText, text);
    palette.setColor(QPalette::PlaceholderText, QColor(150, 150, 156));
    palette.setColor(QPalette::Light, QColor(74, 74, 80));
    palette.setColor(QPalette::Midlight, QColor(62, 62, 68));
    palette.setColor(QPalette::Mid, QColor(48, 48, 52));
    palette.setColor(QPalette::Dark, QColor(22, 22, 24));
    palette.setColor(QPalette::Shadow, Qt::black);
    setTint(palette);
    setDisabled(palette, text);
    return palette;
}

}  // namespace

QPalette palette(ZeltoAppearance appearance)
{
    switch (appearance) {
    case ZeltoAppearance::light:
        return lightPalette();
    case ZeltoAppearance::dark:
        return darkPalette();
    case ZeltoAppearance::system:
        break;
    }
    // Only the tint is set; every other role resolves against the platform's
    // palette, also after the system switches between light and dark.
    QPalette tintOnly;
    setTint(tintOnly);
    return tintOnly;
}

// Replaces the palette of the whole program, so going from dark to system leaves none of the dark
// colours behind: the system palette names only the tint roles.
void apply(ZeltoAppearance appearance)
{
    ZeltoScrollBarStyle::install();
    QApplication::setPalette(palette(appearance));
}

bool isDark(const QPalette& palette)
{
    // Lightness runs from 0 to 255. The light window colour (237, 237, 240) gives 238 and the dark
    // one (37, 37, 40) gives 38, so both lie far from the limit.
    return palette.color(QPalette::Window).lightness() < 128;
}

}  // namespace ZeltoAppearances
