/*
 * Wraps items into lines, with one routine, arrange(), doing both the measuring and the placing.
 * Qt asks heightForWidth() for the height at a given width and later calls setGeometry(), which
 * runs the same steps and moves the items, so the two agree. Hidden items are skipped in all size
 * calculations and leave no gap.
 */
#include "ui/ZeltoFlowLayout.h"

#include <algorithm>

#include <QWidget>

ZeltoFlowLayout::ZeltoFlowLayout(QWidget* parent, int spacing) : QLayout(parent)
{
    setSpacing(spacing);
}

ZeltoFlowLayout::~ZeltoFlowLayout()
{
    // takeAt() returns null once the list is empty, which ends the loop. The layout owns its
    // items, but deleting a widget's item does not delete the widget.
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

void ZeltoFlowLayout::addItem(QLayoutItem* item)
{
    m_items.append(item);
}

int ZeltoFlowLayout::count() const
{
    return int(m_items.size());
}

QLayoutItem* ZeltoFlowLayout::itemAt(int index) const
{
    // value() gives null past the end, which Qt relies on when it walks a layout's items.
    return m_items.value(index);
}

QLayoutItem* ZeltoFlowLayout::takeAt(int index)
{
    return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
}

Qt::Orientations ZeltoFlowLayout::expandingDirections() const
{
    return {};
}

bool ZeltoFlowLayout::hasHeightForWidth() const
{
    return true;
}

int ZeltoFlowLayout::heightForWidth(int width) const
{
    // The zero height does no harm, as arrange() reads just the left, top and right edges.
    return arrange(QRect(0, 0, width, 0), false);
}

QSize ZeltoFlowLayout::minimumSize() const
{
    // The widest item alone on its line.
    QSize size;
    for (const QLayoutItem* item : m_items)
        if (!item->isEmpty())
            size = size.expandedTo(item->minimumSize());
    const QMargins margins = contentsMargins();
    return size + QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
}

QSize ZeltoFlowLayout::sizeHint() const
{
    int width = 0;
    int height = 0;
    int shown = 0;
    for (const QLayoutItem* item : m_items) {
        if (item->isEmpty())
            continue;
        const QSize hint = item->sizeHint();
        // Spacing is added before each shown item but the first.
        width += hint.width() + (shown++ > 0 ? spacing() : 0);
        height = std::max(height, hint.height());
    }
    const QMargins margins = contentsMargins();
    return QSize(width + margins.left() + margins.right(), height + margins.top() + margins.bottom());
}

void ZeltoFlowLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int ZeltoFlowLayout::arrange(const QRect& rect, bool place) const
{
    const QRect area = rect.marginsRemoved(contentsMargins());
    int x = area.x();
    int y = area.y();
    int lineHeight = 0;
    for (QLayoutItem* item : m_items) {
        if (item->isEmpty())
            continue;
        const QSize hint = item->sizeHint();
        // A new line where this one would run past the edge; an item wider
        // than the whole width has a line of its own.
        if (x > area.x() && x + hint.width() > area.right() + 1) {
            x = area.x();
            y += lineHeight + spacing();
            lineHeight = 0;
        }
        if (place)
            item->setGeometry(QRect(QPoint(x, y), hint));
        x += hint.width() + spacing();
        lineHeight = std::max(lineHeight, hint.height());
    }
    const QMargins margins = contentsMargins();
    // y already includes the top margin, so only the bottom one is added.
    return y + lineHeight - rect.y() + margins.bottom();
}
