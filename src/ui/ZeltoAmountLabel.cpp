#include "ui/ZeltoAmountLabel.h"

#include <QFontMetrics>
#include <QPainter>
#include <QStyle>

namespace {

constexpr qreal kSmallest = 0.6;

}  // namespace

ZeltoAmountLabel::ZeltoAmountLabel(const QString& text, QWidget* parent) : QLabel(text, parent)
{
    setWordWrap(false);
}

int ZeltoAmountLabel::textWidth(const QFont& font) const
{
    return QFontMetrics(font).horizontalAdvance(text()) + 1;
}

QFont ZeltoAmountLabel::scaled(qreal factor) const
{
    QFont result = font();
    if (result.pointSizeF() > 0)
        result.setPointSizeF(result.pointSizeF() * factor);
    else if (result.pixelSize() > 0)
        result.setPixelSize(std::max(1, int(result.pixelSize() * factor)));
    return result;
}

int ZeltoAmountLabel::widthFor(const QFont& font) const
{
    const QMargins margins = contentsMargins();
    return margins.left() + margins.right() + 2 * margin() + textWidth(font);
}

// Measured as drawnFont measures, not as QLabel does: QLabel's measure can
// be a pixel short of it, and a label given only that would draw its figure
// a size smaller, ending left of the amounts above and below it.
QSize ZeltoAmountLabel::sizeHint() const
{
    const QSize full = QLabel::sizeHint();
    return QSize(std::max(full.width(), widthFor(font())), full.height());
}

QSize ZeltoAmountLabel::minimumSizeHint() const
{
    return QSize(widthFor(scaled(kSmallest)), QLabel::minimumSizeHint().height());
}

QFont ZeltoAmountLabel::drawnFont() const
{
    const int room = contentsRect().width() - 2 * margin();
    // The largest of a few steps between the font and the smallest size
    // that fits; the smallest when none does.
    for (qreal factor = 1.0; factor > kSmallest; factor -= 0.05) {
        const QFont candidate = scaled(factor);
        if (textWidth(candidate) <= room)
            return candidate;
    }
    return scaled(kSmallest);
}

void ZeltoAmountLabel::paintEvent(QPaintEvent* event)
{
    const QFont drawn = drawnFont();
    if (drawn == font()) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    painter.setFont(drawn);
    const QRect area = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    style()->drawItemText(&painter, area, int(QStyle::visualAlignment(layoutDirection(), alignment())), palette(),
                          isEnabled(), text(), foregroundRole());
}
