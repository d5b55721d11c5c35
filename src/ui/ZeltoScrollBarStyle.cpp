#include "ui/ZeltoScrollBarStyle.h"

#include <algorithm>
#include <array>

#include <QApplication>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QStyleOptionSlider>

#include "ui/ZeltoPackedPng.h"
#include "ui/ZeltoPaintBands.h"

namespace {

QString extensionPicturePath(QLatin1String name, int size)
{
    return QStringLiteral(":/qt-project.org/styles/commonstyle/images/toolbar-ext-%1-%2.png")
        .arg(name, QString::number(size));
}

QImage extensionPicture(const QString& path)
{
    static ZeltoPackedPng::Kept kept;
    return kept.picture(path, [&path] { return ZeltoPackedPng::fromFile(path); });
}

constexpr std::array kAcrossSizes{8, 16, 32};

}  // namespace

void ZeltoScrollBarStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                             QPainter* painter, const QWidget* widget) const
{
    const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
    // A bar with nowhere to go has no thumb to show; a transient bar is
    // already drawn as an overlay of its own.
    if (control != CC_ScrollBar || !bar || !(bar->subControls & SC_ScrollBarSlider) || bar->minimum == bar->maximum
        || styleHint(SH_ScrollBar_Transient, option, widget)) {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        return;
    }
    QStyleOptionSlider track(*bar);
    track.subControls &= ~SC_ScrollBarSlider;
    // Fusion's track and its edges are as tall as the bar, and Qt hands
    // each such fill to its fill threads and waits: drawn in bands instead.
    // Its track is opaque, and its edges do not keep to a clip's rows.
    if (baseStyle()->name() == QLatin1String("fusion"))
        ZeltoPaintBands::drawOpaque(*painter, bar->rect, [&](QPainter& band) {
            QProxyStyle::drawComplexControl(control, &track, &band, widget);
        });
    else
        QProxyStyle::drawComplexControl(control, &track, painter, widget);

    const QRect slider = subControlRect(control, bar, SC_ScrollBarSlider, widget);
    if (slider.isEmpty())
        return;
    const bool horizontal = bar->orientation == Qt::Horizontal;
    const QRectF pill = QRectF(slider).adjusted(horizontal ? 1 : 3, horizontal ? 3 : 1, horizontal ? -1 : -3,
                                                horizontal ? -3 : -1);
    const bool onThumb = bar->activeSubControls & SC_ScrollBarSlider;
    QColor colour = bar->palette.color(QPalette::WindowText);
    if (!(bar->state & State_Enabled))
        colour.setAlphaF(0.2f);
    else if (onThumb && (bar->state & State_Sunken))
        colour.setAlphaF(0.6f);
    else if (onThumb && (bar->state & State_MouseOver))
        colour.setAlphaF(0.5f);
    else
        colour.setAlphaF(0.38f);
    const qreal radius = std::min(pill.width(), pill.height()) / 2;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(colour);
    ZeltoPaintBands::draw(*painter, pill.toAlignedRect(), [&] { painter->drawRoundedRect(pill, radius, radius); });
    painter->restore();
}

QIcon ZeltoScrollBarStyle::standardIcon(StandardPixmap standardIcon, const QStyleOption* option,
                                        const QWidget* widget) const
{
    // The pictures and sizes Fusion takes from Qt's common style for these
    // two; another style may draw its own.
    if (baseStyle()->name() != QLatin1String("fusion"))
        return QProxyStyle::standardIcon(standardIcon, option, widget);
    const bool rtl = option ? option->direction == Qt::RightToLeft : QGuiApplication::isRightToLeft();
    const bool across = standardIcon == SP_ToolBarHorizontalExtensionButton;
    if (!across && standardIcon != SP_ToolBarVerticalExtensionButton)
        return QProxyStyle::standardIcon(standardIcon, option, widget);
    const QLatin1String name = across ? QLatin1String(rtl ? "h-rtl" : "h") : QLatin1String("v");
    QIcon icon;
    for (const int size : across ? kAcrossSizes : std::array{5, 10, 20}) {
        const QImage picture = extensionPicture(extensionPicturePath(name, size));
        // A Qt that keeps these pictures elsewhere: its own way, plugins and all.
        if (picture.isNull())
            return QProxyStyle::standardIcon(standardIcon, option, widget);
        icon.addPixmap(QPixmap::fromImage(picture));
    }
    return icon;
}

void ZeltoScrollBarStyle::preparePictures()
{
    // The menu bar's: across, in the direction of the program's Spanish.
    for (const int size : kAcrossSizes)
        (void)extensionPicture(extensionPicturePath(QLatin1String("h"), size));
}

void ZeltoScrollBarStyle::install()
{
    if (!qobject_cast<ZeltoScrollBarStyle*>(QApplication::style()))
        QApplication::setStyle(new ZeltoScrollBarStyle);
}
