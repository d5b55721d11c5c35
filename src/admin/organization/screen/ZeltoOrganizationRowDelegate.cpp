/*
 * Paints a list row with its title, captions and either a button or a trailing value, and makes
 * the painted button work without a widget behind it. paint() and editorEvent() take the button's
 * place from the same buttonRect(), so what is drawn is also what can be clicked. Mouse, Space and
 * the view's activation all end in press(), which alone emits the row's id.
 */
#include "admin/organization/screen/ZeltoOrganizationRowDelegate.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "admin/organization/screen/ZeltoOrganizationRows.h"

namespace {

constexpr int kMargin = 6;
constexpr int kLineSpacing = 3;
constexpr int kButtonPadding = 12;

// A row without captions gives an empty list, which paint() and sizeHint() treat as a title alone.
QStringList captionsOf(const QModelIndex& index)
{
    return index.data(ZeltoOrganizationRows::captionsRole).toStringList();
}

}  // namespace

ZeltoOrganizationRowDelegate::ZeltoOrganizationRowDelegate(QAbstractItemView* view) : QStyledItemDelegate(view)
{
    // Return on the row the arrows reached presses its button; Space reaches
    // editorEvent().
    connect(view, &QAbstractItemView::activated, this, [this](const QModelIndex& index) { press(index); });
}

// Returns whether the row had a button to press, so that editorEvent() can pass an unused key on
// to the base class. Nothing is emitted while disabled or for a row without button text.
bool ZeltoOrganizationRowDelegate::press(const QModelIndex& index)
{
    if (!m_enabled || index.data(ZeltoOrganizationRows::buttonRole).toString().isEmpty())
        return false;
    Q_EMIT buttonClicked(index.data(ZeltoOrganizationRows::idRole).toString());
    return true;
}

// Set against the right edge and centred in the height. A text 60 px wide in a font 16 px high
// gives a button of 84 × 26; in a row whose right() is 399 its left edge is at 399 - 6 - 84 = 309.
QRect ZeltoOrganizationRowDelegate::buttonRect(const QRect& row, const QFontMetrics& metrics, const QString& text)
{
    const int width = metrics.horizontalAdvance(text) + 2 * kButtonPadding;
    const int height = metrics.height() + 10;
    return QRect(row.right() - kMargin - width, row.center().y() - height / 2, width, height);
}

void ZeltoOrganizationRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                         const QModelIndex& index) const
{
    // The view uses one painter for its rows, so the pens set here must not carry over to the next
    // one.
    painter->save();
    const QFontMetrics metrics(option.font);
    const QString button = index.data(ZeltoOrganizationRows::buttonRole).toString();
    const QString value = index.data(ZeltoOrganizationRows::valueRole).toString();
    // Width taken from the text by the button or value. A button wins: a row that has both shows
    // no value.
    int trailing = 0;
    const QPalette& palette = option.palette;
    if (!button.isEmpty()) {
        QStyleOptionButton control;
        control.rect = buttonRect(option.rect, metrics, button);
        control.text = button;
        control.state = QStyle::State_Raised | (m_enabled ? QStyle::State_Enabled : QStyle::State_None);
        // The row the keyboard stands on shows its button focused: Return presses it.
        control.state |= option.state & (QStyle::State_HasFocus | QStyle::State_KeyboardFocusChange);
        control.palette = palette;
        control.fontMetrics = metrics;
        QApplication::style()->drawControl(QStyle::CE_PushButton, &control, painter);
        trailing = control.rect.width() + 2 * kMargin;
    } else if (!value.isEmpty()) {
        painter->setPen(palette.color(QPalette::PlaceholderText));
        const int width = metrics.horizontalAdvance(value);
        painter->drawText(QRect(option.rect.right() - kMargin - width, option.rect.top(), width, option.rect.height()),
                          Qt::AlignVCenter | Qt::AlignRight, value);
        trailing = width + 2 * kMargin;
    }
    // What is left for the title and captions, which are cut with an ellipsis at this width. In a
    // row of 400 px with a button of 84, trailing is 96 and the text gets 400 - 12 - 96 = 292.
    const int width = option.rect.width() - 2 * kMargin - trailing;
    int y = option.rect.top() + kMargin;
    painter->setPen(palette.color(QPalette::Text));
    painter->drawText(QRect(option.rect.left() + kMargin, y, width, metrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                      metrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, width));
    y += metrics.height() + kLineSpacing;
    painter->setPen(palette.color(QPalette::PlaceholderText));
    for (const QString& caption : captionsOf(index)) {
        painter->drawText(QRect(option.rect.left() + kMargin, y, width, metrics.height()),
                          Qt::AlignLeft | Qt::AlignVCenter, metrics.elidedText(caption, Qt::ElideRight, width));
        y += metrics.height() + kLineSpacing;
    }
    painter->restore();
}

// Must count the same lines and spacing as paint(), or captions would be cut off. With a font 16
// px high, two captions need 3 × 16 + 2 × 3 = 54, plus margins 66; a title alone is raised to the
// button's 26, plus margins 38.
QSize ZeltoOrganizationRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QFontMetrics metrics(option.font);
    const int lines = 1 + int(captionsOf(index).size());
    const int height = std::max(lines * metrics.height() + (lines - 1) * kLineSpacing, metrics.height() + 10);
    return QSize(200, height + 2 * kMargin);
}

bool ZeltoOrganizationRowDelegate::editorEvent(QEvent* event, QAbstractItemModel* model,
                                               const QStyleOptionViewItem& option, const QModelIndex& index)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // When press() declines, the key goes on to the base class below.
        if ((key == Qt::Key_Space || key == Qt::Key_Select) && press(index))
            return true;
    }
    // Acts on release, and only if the pointer is then over the button; a release elsewhere in the
    // row falls through to the base class.
    if (event->type() == QEvent::MouseButtonRelease && m_enabled) {
        const QString button = index.data(ZeltoOrganizationRows::buttonRole).toString();
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // Uses the same row rectangle and font as paint(), which keeps the clickable area on the
        // drawn button.
        if (!button.isEmpty() && mouse->button() == Qt::LeftButton &&
            buttonRect(option.rect, QFontMetrics(option.font), button).contains(mouse->position().toPoint()))
            return press(index);
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}
