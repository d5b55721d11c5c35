/*
 * Draws a round picture in one of two ways, settled in the constructor. Without a fetchable
 * address there is no child widget and paintEvent() draws the person symbol itself. Otherwise a
 * photo view fills the widget and calls the drawing lambda, which falls back to the same symbol
 * while it has no raster. m_photo records which way was taken.
 */
#include "connected/workspace/ZeltoConnectedAvatar.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "connected/catalog/ZeltoProductPhotoView.h"
#include "ui/ZeltoAccessibility.h"

namespace {

// The person symbol in a filled circle, in the dimmed text colour.
void paintPlaceholder(QPainter& painter, const QRect& area, const QColor& ink)
{
    painter.setRenderHint(QPainter::Antialiasing);
    // Inset by one pixel so the smoothed edge is not cut off.
    const QRectF circle = QRectF(area).adjusted(1, 1, -1, -1);
    painter.setPen(Qt::NoPen);
    painter.setBrush(ink);
    painter.drawEllipse(circle);
    QPainterPath person;
    const qreal side = circle.width();
    const QPointF centre = circle.center();
    // For an area of 42 the circle is 40 wide with its top at 1: the head is centred at y 15.4
    // with radius 6.8, the shoulders at 35.4 with a vertical radius of 9.6. They reach 45, below
    // the circle's bottom at 41, hence the clip.
    person.addEllipse(QPointF(centre.x(), circle.top() + side * 0.36), side * 0.17, side * 0.17);
    person.addEllipse(QPointF(centre.x(), circle.top() + side * 0.86), side * 0.32, side * 0.24);
    painter.save();
    QPainterPath clip;
    clip.addEllipse(circle);
    painter.setClipPath(clip);
    painter.setBrush(QColor(255, 255, 255, 220));
    painter.drawPath(person);
    painter.restore();
}

}  // namespace

ZeltoConnectedAvatar::ZeltoConnectedAvatar(const std::optional<QString>& image, QWidget* parent,
                                           ZeltoProductPhotoCache* cache)
    : QWidget(parent)
{
    setFixedSize(kSide, kSide);
    // Decorative: the name beside it says who it is.
    ZeltoAccessibility::hide(this);
    const std::optional<QUrl> url = image ? ZeltoProductPhotoSource::httpsURL(*image) : std::nullopt;
    if (!url)
        return;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    const QColor ink = palette().color(QPalette::PlaceholderText);
    m_photo = new ZeltoProductPhotoView(
        ZeltoProductPhotoSource{*url, std::nullopt}, 0,
        [ink](QPainter& painter, const QRect& area, const ZeltoCachedProductPhoto* photo) {
            if (!photo || photo->raster.isNull()) {
                paintPlaceholder(painter, area, ink);
                return;
            }
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            QPainterPath circle;
            circle.addEllipse(QRectF(area));
            painter.setClipPath(circle);
            // Fill the circle, cropping the longer side.
            const QSize scaled = photo->raster.size().scaled(area.size(), Qt::KeepAspectRatioByExpanding);
            // A 400x200 raster in a 42 square scales to 84x42. The target then starts at x = 20 -
            // 42 = -22, and the clip cuts both overhanging sides.
            const QRect target(area.center() - QPoint(scaled.width() / 2, scaled.height() / 2), scaled);
            painter.drawImage(target, photo->raster);
        },
        this, cache);
    layout->addWidget(m_photo);
}

bool ZeltoConnectedAvatar::showsPicture() const
{
    return m_photo && m_photo->shownPhoto() && !m_photo->shownPhoto()->raster.isNull();
}

void ZeltoConnectedAvatar::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    // The photo view covers the whole widget and draws the symbol itself when needed.
    if (m_photo)
        return;
    QPainter painter(this);
    paintPlaceholder(painter, rect(), palette().color(QPalette::PlaceholderText));
}
