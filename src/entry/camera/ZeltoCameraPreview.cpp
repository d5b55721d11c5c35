/*
 * Shows the latest camera frame, centred on black, with a rounded guide over it. The sink's signal
 * only stores the frame and asks for a repaint; the conversion to an image waits for paintEvent().
 */
#include "entry/camera/ZeltoCameraPreview.h"

#include <QPainter>
#include <QPainterPath>
#include <QVideoSink>

ZeltoCameraPreview::ZeltoCameraPreview(QVideoSink* sink, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("zelto-camera-preview"));
    // Qt no longer clears the background, so paintEvent() must fill the whole widget.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Frames come from the camera's own thread: queued, and only while shown.
    connect(sink, &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame& frame) {
        if (!isVisible())
            return;
        m_frame = frame;
        update();
    }, Qt::QueuedConnection);
}

// A 640 × 480 frame in a 300 × 300 area becomes 300 × 225, placed 37 pixels down.
QRect ZeltoCameraPreview::fitted(const QSize& frameSize, const QRect& area)
{
    if (frameSize.isEmpty() || area.isEmpty())
        return {};
    const QSize size = frameSize.scaled(area.size(), Qt::KeepAspectRatio);
    return {area.x() + (area.width() - size.width()) / 2, area.y() + (area.height() - size.height()) / 2,
            size.width(), size.height()};
}

void ZeltoCameraPreview::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (m_frame.isValid()) {
        const QImage image = m_frame.toImage();
        if (!image.isNull())
            painter.drawImage(fitted(image.size(), rect()), image);
    }
    painter.setRenderHint(QPainter::Antialiasing);
    QColor guide(Qt::white);
    guide.setAlphaF(0.85f);
    // Half of the 2-pixel pen falls outside the path, which is why that is 280 × 126.
    painter.setPen(QPen(guide, 2));
    // Drawn inside its 282 × 128 edge.
    const QRectF frame(QPointF(width() / 2.0 - 141 + 1, height() / 2.0 - 64 + 1), QSizeF(280, 126));
    painter.drawRoundedRect(frame, 13, 13);
}

void ZeltoCameraPreview::hideEvent(QHideEvent* event)
{
    // Lets go of the frame's buffer and keeps an old picture from appearing at the next showing.
    m_frame = QVideoFrame();
    QWidget::hideEvent(event);
}
