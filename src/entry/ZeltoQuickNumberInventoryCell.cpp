/*
 * Draws the quick-number column of an item view and turns a click, Return or Space on an editable
 * cell into editRequested(). A model answers the view's roles through data(); paint() reads those
 * roles back from the index and sends them through text(), the same function that serves the
 * accessible text, so the painted and the spoken cell agree. No method here opens an editor or
 * changes a number: that is left to whoever receives the signal.
 */
#include "entry/ZeltoQuickNumberInventoryCell.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace {

// An invalid variant means "no number", which is not the same as 0: QVariant(0) is painted as "0",
// QVariant() as "Asignar" or "—".
std::optional<int64_t> numberOf(const QModelIndex& index)
{
    const QVariant value = index.data(Qt::DisplayRole);
    if (!value.isValid())
        return std::nullopt;
    return value.toLongLong();
}

}  // namespace

ZeltoQuickNumberInventoryCell::ZeltoQuickNumberInventoryCell(QAbstractItemView* view) : QStyledItemDelegate(view)
{
    // Return on the cell the arrows reached does what a click does; Space
    // reaches editorEvent().
    connect(view, &QAbstractItemView::activated, this, [this, view](const QModelIndex& index) {
        // The view reports activations of its cells in every column, so those served by another
        // delegate are left alone.
        if (view->itemDelegateForIndex(index) == this && index.data(kEditableRole).toBool())
            Q_EMIT editRequested(index);
    });
}

QString ZeltoQuickNumberInventoryCell::text(std::optional<int64_t> number, bool editable)
{
    if (number)
        return QString::number(*number);
    return editable ? QStringLiteral("Asignar") : QStringLiteral("—");
}

QVariant ZeltoQuickNumberInventoryCell::data(std::optional<int64_t> number, const QString& productName, bool editable,
                                             int role)
{
    // Kept an integer rather than text so that numberOf() can read it back; the cast picks one
    // QVariant constructor where int64_t is a long.
    if (role == Qt::DisplayRole)
        return number ? QVariant(qlonglong(*number)) : QVariant();
    if (role == kEditableRole)
        return editable;
    if (role == kProductNameRole)
        return productName;
    if (role == Qt::AccessibleTextRole)
        return text(number, editable);
    if (role == Qt::AccessibleDescriptionRole && editable)
        return spokenLabel(productName);
    return {};
}

QString ZeltoQuickNumberInventoryCell::spokenLabel(const QString& productName)
{
    return QStringLiteral("Número rápido de ") + productName;
}

void ZeltoQuickNumberInventoryCell::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                          const QModelIndex& index) const
{
    QStyleOptionViewItem background = option;
    initStyleOption(&background, index);
    // The style draws only background, selection and focus; with the text left in, the number
    // would be painted twice, in two fonts.
    background.text.clear();
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &background, painter, widget);

    const bool editable = index.data(kEditableRole).toBool();
    const std::optional<int64_t> number = numberOf(index);
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // pointSizeF() is -1 for a font sized in pixels; the fixed font then keeps its own size.
    font.setPointSizeF(option.font.pointSizeF() > 0 ? option.font.pointSizeF() : font.pointSizeF());
    painter->save();
    painter->setFont(font);
    const QPalette& palette = option.palette;
    if (option.state & QStyle::State_Selected)
        painter->setPen(palette.color(QPalette::HighlightedText));
    else
        painter->setPen(editable ? palette.color(QPalette::Link) : palette.color(QPalette::PlaceholderText));
    painter->drawText(option.rect.adjusted(6, 0, -6, 0), Qt::AlignVCenter | Qt::AlignLeft, text(number, editable));
    painter->restore();
}

QSize ZeltoQuickNumberInventoryCell::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    // The base class measures the display text, which is empty without a number; the floor of 94
    // leaves 82 pixels for "Asignar" after paint()'s two margins of 6.
    size.setWidth(std::max(size.width(), 94));
    return size;
}

bool ZeltoQuickNumberInventoryCell::editorEvent(QEvent* event, QAbstractItemModel* model,
                                                const QStyleOptionViewItem& option, const QModelIndex& index)
{
    if (event->type() == QEvent::KeyPress && index.data(kEditableRole).toBool()) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Space || key == Qt::Key_Select) {
            Q_EMIT editRequested(index);
            // Handled here, so the view does not go on to use the key for selecting.
            return true;
        }
    }
    if (event->type() == QEvent::MouseButtonRelease && index.data(kEditableRole).toBool()) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // The button must also be let go inside the cell; a release elsewhere asks for nothing.
        if (mouse->button() == Qt::LeftButton && option.rect.contains(mouse->position().toPoint())) {
            Q_EMIT editRequested(index);
            return true;
        }
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}
