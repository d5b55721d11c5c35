#include "ui/ZeltoWordmark.h"

#include <QPainter>

#include "ui/ZeltoAppearance.h"
#include "ui/ZeltoStartupView.h"
#include "ui/ZeltoTypography.h"

ZeltoWordmark::ZeltoWordmark(QSize frame, QWidget* parent) : QWidget(parent)
{
    setFixedSize(frame);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleName(QStringLiteral("Quembino Zelto"));
}

void ZeltoWordmark::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    QFont font = ZeltoTypography::zelto(ZeltoTextStyle::largeTitle, QFont::Bold);
    const QString text = QStringLiteral("zelto");
    // Largest size whose text still fits the frame.
    qreal points = 48;
    for (; points > 8; points -= 1) {
        font.setPointSizeF(points);
        const QRect bounds = QFontMetrics(font).tightBoundingRect(text);
        if (bounds.width() <= width() && bounds.height() <= height())
            break;
    }
    painter.setFont(font);
    painter.setPen(ZeltoStartupView::accent(ZeltoAppearances::isDark(palette())));
    painter.drawText(rect(), Qt::AlignCenter, text);
}
