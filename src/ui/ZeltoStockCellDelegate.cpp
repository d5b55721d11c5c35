/*
 * Paints the standard cell first, then lays a smaller badge over it, just right of where the text
 * ends.
 */
#include "ui/ZeltoStockCellDelegate.h"

#include <algorithm>

#include <QPainter>

void ZeltoStockCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                   const QModelIndex& index) const
{
    QStyledItemDelegate::paint(painter, option, index);
    const QString badge = index.data(kBadgeRole).toString();
    if (badge.isEmpty())
        return;
    QStyleOptionViewItem measured = option;
    // Fills in the text and font metrics the base class painted with, since the option passed in
    // does not carry the index's text.
    initStyleOption(&measured, index);
    const int textWidth = measured.fontMetrics.horizontalAdvance(measured.text);
    painter->save();
    QFont font = option.font;
    font.setPointSizeF(std::max(1.0, font.pointSizeF() * 0.85));
    painter->setFont(font);
    const bool muted = index.data(kBadgeMutedRole).toBool();
    // Selection wins over muted, so a badge on the highlight takes the colour meant for text
    // there.
    const QColor color = (option.state & QStyle::State_Selected)
                             ? option.palette.color(QPalette::HighlightedText)
                             : (muted ? option.palette.color(QPalette::PlaceholderText) : QColor(0xE6, 0x7E, 0x22));
    painter->setPen(color);
    painter->drawText(option.rect.adjusted(textWidth + 14, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, badge);
    painter->restore();
}
