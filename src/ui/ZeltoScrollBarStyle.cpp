#include "ui/ZeltoScrollBarStyle.h"

#include <algorithm>

#include <QApplication>
#include <QPainter>
#include <QStyleOptionSlider>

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
    painter->drawRoundedRect(pill, radius, radius);
    painter->restore();
}

void ZeltoScrollBarStyle::install()
{
    if (!qobject_cast<ZeltoScrollBarStyle*>(QApplication::style()))
        QApplication::setStyle(new ZeltoScrollBarStyle);
}
