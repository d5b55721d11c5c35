#include "ui/ZeltoRegisterShiftBadge.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionToolButton>
#include <QStylePainter>

#include "ui/ZeltoPaintBands.h"
#include "ui/ZeltoRegisterStyle.h"
#include "ui/ZeltoTypography.h"

namespace {

constexpr int kCapsuleRadius = 12;

// The check mark in a filled circle, or a wallet, at the text's height.
QIcon statusSymbol(ZeltoRegisterShiftStatus status, const QColor& ink)
{
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // A few rows at a time: the symbol whole would wait for Qt's fill threads.
    ZeltoPaintBands::draw(painter, pixmap.rect(), [&] {
        if (status == ZeltoRegisterShiftStatus::open) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(ink);
            painter.drawEllipse(QRectF(2, 2, 28, 28));
            QPen tick(Qt::white, 3.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
            painter.setPen(tick);
            painter.drawPolyline(QPolygonF{QPointF(9, 16.5), QPointF(14, 21.5), QPointF(23, 11)});
        } else {
            painter.setPen(QPen(ink, 2.5));
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(QRectF(3, 8, 26, 18), 4, 4);
            painter.drawRoundedRect(QRectF(18, 13, 11, 8), 3, 3);
        }
    }, ZeltoPaintBands::kSymbolRows);
    return QIcon(pixmap);
}

}  // namespace

ZeltoRegisterShiftBadge::ZeltoRegisterShiftBadge(QWidget* parent) : QToolButton(parent)
{
    setToolTip(QStringLiteral("Abrir Caja"));
    setFont(ZeltoTypography::zelto(ZeltoTextStyle::callout, QFont::Medium));
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    setCursor(Qt::PointingHandCursor);
    restyle();
}

void ZeltoRegisterShiftBadge::setStatus(ZeltoRegisterShiftStatus status)
{
    if (status == m_status && !text().isEmpty())
        return;
    m_status = status;
    restyle();
}

QColor ZeltoRegisterShiftBadge::statusColor() const
{
    return ZeltoRegisterShiftStatuses::color(m_status, palette().color(QPalette::PlaceholderText));
}

void ZeltoRegisterShiftBadge::changeEvent(QEvent* event)
{
    QToolButton::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        restyle();
}

void ZeltoRegisterShiftBadge::paintEvent(QPaintEvent*)
{
    // What QToolButton draws, a corner at a time: its capsule whole is a
    // rounded shape as tall as the button, which Qt would hand to its fill
    // threads and wait for.
    QStylePainter painter(this);
    QStyleOptionToolButton option;
    initStyleOption(&option);
    ZeltoPaintBands::drawRounded(painter, rect(), kCapsuleRadius + 2,
                                 [&](bool) { painter.drawComplexControl(QStyle::CC_ToolButton, option); });
}

void ZeltoRegisterShiftBadge::restyle()
{
    const QString title = ZeltoRegisterShiftStatuses::title(m_status);
    setText(title);
    setAccessibleDescription(title);
    const QColor ink = statusColor();
    setIcon(statusSymbol(m_status, ink));
    QColor fill = ink;
    fill.setAlphaF(0.12f);
    // The capsule is the button: its radius is half the height the padding gives.
    const QString sheet =
        QStringLiteral("QToolButton { background: %1; border: none; border-radius: %2px; padding: 4px 8px; }")
            .arg(ZeltoRegisterStyle::css(fill), QString::number(kCapsuleRadius));
    // A new style sheet changes the palette, which restyles again.
    if (sheet != styleSheet())
        setStyleSheet(sheet);
}
