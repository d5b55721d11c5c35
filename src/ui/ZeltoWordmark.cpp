#include "ui/ZeltoWordmark.h"

#include <algorithm>

#include <QPainter>

#include "ui/ZeltoAppearance.h"
#include "ui/ZeltoStartupView.h"
#include "ui/ZeltoTypography.h"

namespace {

const QString kText = QStringLiteral("zelto");

QFont wordmarkFont()
{
    return ZeltoTypography::zelto(ZeltoTextStyle::largeTitle, QFont::Bold);
}

}  // namespace

ZeltoWordmark::ZeltoWordmark(QSize frame, QWidget* parent) : QWidget(parent)
{
    setFixedSize(frame);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleName(QStringLiteral("Quembino Zelto"));
}

qreal ZeltoWordmark::fittedPointSize(QSize frame)
{
    QFont font = wordmarkFont();
    const auto measured = [&](qreal points) {
        font.setPointSizeF(points);
        return QFontMetrics(font).tightBoundingRect(kText);
    };
    const auto fits = [&](qreal points) {
        const QRect bounds = measured(points);
        return bounds.width() <= frame.width() && bounds.height() <= frame.height();
    };
    // Every size measured loads the face at that size, which is slow the
    // first time: the text grows with the size, so one measure at the
    // largest size guesses the answer and the sizes beside the guess settle
    // it.
    if (fits(kLargestPoints))
        return kLargestPoints;
    const QRect largest = measured(kLargestPoints);
    const qreal scale = std::min(qreal(frame.width()) / std::max(1, largest.width()),
                                 qreal(frame.height()) / std::max(1, largest.height()));
    qreal points = std::clamp(qreal(int(kLargestPoints * scale)), kSmallestPoints, kLargestPoints - 1);
    while (points + 1 < kLargestPoints && fits(points + 1))
        points += 1;
    while (points > kSmallestPoints && !fits(points))
        points -= 1;
    return points;
}

void ZeltoWordmark::paintEvent(QPaintEvent*)
{
    if (m_points <= 0)
        m_points = fittedPointSize(size());
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    QFont font = wordmarkFont();
    font.setPointSizeF(m_points);
    painter.setFont(font);
    painter.setPen(ZeltoStartupView::accent(ZeltoAppearances::isDark(palette())));
    painter.drawText(rect(), Qt::AlignCenter, kText);
}
