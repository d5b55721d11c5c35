/*
 * Supplies the register's colours for light and dark and writes them into style sheets. isDark()
 * gives the flag the colour functions take, and css() turns a colour into style sheet text. Some
 * fills are translucent, so their final look depends on what lies beneath.
 */
#include "ui/ZeltoRegisterStyle.h"

#include <QPalette>
#include <QWidget>

#include "ui/ZeltoAppearance.h"

namespace ZeltoRegisterStyle {

QColor primaryAction()
{
    return QColor::fromRgbF(0.32f, 0.19f, 0.83f);
}

QColor windowBackground(bool dark)
{
    return dark ? QColor(37, 37, 40) : QColor(237, 237, 240);
}

QColor backdrop(bool dark)
{
    return windowBackground(dark);
}

QColor panelFill(bool dark)
{
    return dark ? QColor::fromRgbF(0.13f, 0.13f, 0.17f) : QColor::fromRgbF(0.94f, 0.94f, 0.98f);
}

QColor catalogFill(bool dark)
{
    return dark ? QColor::fromRgbF(0.12f, 0.12f, 0.15f) : QColor::fromRgbF(0.99f, 0.985f, 0.982f);
}

QColor accent(bool dark)
{
    return dark ? QColor::fromRgbF(0.77f, 0.69f, 1.0f) : primaryAction();
}

QColor border(bool dark)
{
    return dark ? QColor::fromRgbF(1.0f, 1.0f, 1.0f, 0.12f) : QColor::fromRgbF(0.24f, 0.22f, 0.45f, 0.11f);
}

QColor controlFill(bool dark)
{
    return dark ? QColor::fromRgbF(1.0f, 1.0f, 1.0f, 0.075f) : QColor::fromRgbF(0.95f, 0.947f, 0.973f);
}

QColor cardFill(bool dark)
{
    return dark ? QColor::fromRgbF(1.0f, 1.0f, 1.0f, 0.055f) : QColor::fromRgbF(1.0f, 1.0f, 1.0f, 0.72f);
}

QColor catalogAccent(bool dark)
{
    return dark ? QColor::fromRgbF(0.74f, 0.64f, 1.0f) : ZeltoAppearances::accent();
}

bool isDark(const QWidget* widget)
{
    // Without a widget the application's default palette decides.
    const QColor window = widget ? widget->palette().color(QPalette::Window) : QPalette().color(QPalette::Window);
    // Both windowBackground() colours fall far from the limit: lightness 38 when dark, 238 when
    // light.
    return window.lightness() < 128;
}

QString css(const QColor& color)
{
    // Alpha is written from 0 to 255 like the channels: QColor(37, 37, 40) gives "rgba(37, 37, 40,
    // 255)".
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(QString::number(color.red()), QString::number(color.green()), QString::number(color.blue()),
             QString::number(color.alpha()));
}

void makeProminent(QWidget* button)
{
    // Replaces any sheet set on the button before; the selectors match only a QPushButton.
    // lighter(160) would push the brightness past its maximum, so Qt takes the excess from the
    // saturation and the disabled fill turns paler.
    button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border-radius: 6px; "
                                         "padding: 5px 14px; font-weight: 600; }"
                                         "QPushButton:disabled { background: %2; color: rgba(255, 255, 255, 170); }")
                              .arg(css(primaryAction()), css(primaryAction().lighter(160))));
}

}  // namespace ZeltoRegisterStyle
