/*
 * Draws a faint circle with a brighter arc whose angle comes from the wall clock, not from a
 * stored position. The frame timer only asks for repaints and each one works out the angle afresh
 * through rotation(), so a late frame skips ahead instead of slowing the turn. Showing, hiding and
 * the motion setting all go through follow(), which starts or stops the timer.
 */
#include "ui/ZeltoProgressRing.h"

#include <cmath>

#include <QDateTime>
#include <QPainter>

#include "ui/ZeltoAccessibility.h"
#include "ui/ZeltoRegisterStyle.h"

namespace {

constexpr double kTurnSeconds = 1.1;
// At most 30 frames a second.
constexpr int kFrameMilliseconds = 34;

}  // namespace

ZeltoProgressRing::ZeltoProgressRing(QWidget* parent) : QWidget(parent)
{
    setFixedSize(kSide, kSide);
    ZeltoAccessibility::hide(this);
    m_frames.setInterval(kFrameMilliseconds);
    connect(&m_frames, &QTimer::timeout, this, qOverload<>(&QWidget::update));
}

qreal ZeltoProgressRing::rotation(double seconds, bool reduceMotion)
{
    if (reduceMotion)
        return -90;
    // 0.55 s is half a turn: 0.5 * 360 - 90 = 90, six o'clock.
    const double turn = std::fmod(seconds, kTurnSeconds) / kTurnSeconds;
    return turn * 360 - 90;
}

void ZeltoProgressRing::setReduceMotion(bool reduceMotion)
{
    m_reduceMotion = reduceMotion;
    follow();
    // Stopping the timer leaves the last frame on screen; this repaint puts the arc back at the
    // top.
    update();
}

void ZeltoProgressRing::follow()
{
    if (isVisible() && !m_reduceMotion)
        m_frames.start();
    else
        m_frames.stop();
}

void ZeltoProgressRing::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    follow();
}

void ZeltoProgressRing::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    follow();
}

void ZeltoProgressRing::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor accent = ZeltoRegisterStyle::accent(ZeltoRegisterStyle::isDark(this));
    // Both strokes lie inside the bounds.
    const qreal inset = kLineWidth / 2;
    const QRectF circle = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    QColor track = accent;
    track.setAlphaF(0.2);
    painter.setPen(QPen(track, kLineWidth));
    painter.drawEllipse(circle);
    const double seconds = static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
    // Qt counts angles anticlockwise in sixteenths of a degree.
    const qreal start = -rotation(seconds, m_reduceMotion);
    painter.setPen(QPen(accent, kLineWidth, Qt::SolidLine, Qt::RoundCap));
    // A negative span runs clockwise: -0.29 * 360 * 16 truncates to -1670.
    painter.drawArc(circle, static_cast<int>(start * 16), static_cast<int>(-kArcLength * 360 * 16));
}
