/*
 * Shows a long list of records while giving widgets only to the rows in or near the viewport. The
 * model holds just a size hint for each row; the texts stay in m_rows, from which makeRow builds a
 * widget on demand. Scrolling, resizing, showing and a new set of rows all lead to fillVisible,
 * which drops the widgets that left the wanted range and builds those that entered it.
 */
#include "ui/ZeltoRowActionList.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStandardItemModel>
#include <QToolButton>
#include <QVBoxLayout>

#include "ui/ZeltoAccessibility.h"

namespace {

// Rows kept beyond the visible ones on each side, so a small scroll shows
// ready rows.
constexpr int kMargin = 4;

// The button has no parent yet; the row's layout gives it one. The spoken name carries the row's
// title, since the visible text is the same on each row.
QToolButton* actionButton(const QString& text, const char* identifier, const QString& name)
{
    auto* button = new QToolButton;
    button->setText(text);
    button->setToolTip(text);
    button->setAutoRaise(true);
    button->setObjectName(QString::fromLatin1(identifier));
    ZeltoAccessibility::label(button, name);
    return button;
}

}  // namespace

// The height is measured once, from the font at construction: a font 16 pixels high gives 2 * 16 +
// 14 = 46.
ZeltoRowActionList::ZeltoRowActionList(QWidget* parent)
    : QListView(parent),
      m_model(new QStandardItemModel(this)),
      m_rowHeight(2 * fontMetrics().height() + 14)
{
    setModel(m_model);
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFocusPolicy(Qt::NoFocus);
    // fillVisible divides the scroll bar's value by the row height, so the bar must count pixels,
    // not rows.
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // A screen reader meets the rows and their buttons, not empty cells.
    ZeltoAccessibility::widgetRows(this);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &ZeltoRowActionList::fillVisible);
}

void ZeltoRowActionList::setRows(std::vector<Row> rows)
{
    m_rows = std::move(rows);
    // Clearing resets the view, which lets go of its row widgets, so the filled range goes back to
    // empty: from 0 to -1 the removal loop runs no times.
    m_model->clear();
    m_first = 0;
    m_last = -1;
    // Thousands of rows are filled in silence and the view told once, not
    // once a row.
    {
        const QSignalBlocker quiet(m_model);
        m_model->setRowCount(int(m_rows.size()));
        m_model->setColumnCount(1);
        for (int row = 0; row < int(m_rows.size()); ++row)
            m_model->setData(m_model->index(row, 0), QSize(0, m_rowHeight), Qt::SizeHintRole);
    }
    // The view heard nothing of the new rows while signals were blocked; it has to take them in
    // before fillVisible places widgets on them.
    reset();
    fillVisible();
}

// Null for a row outside the filled range or the list; rows in the margin have a widget too.
QWidget* ZeltoRowActionList::rowWidget(int row) const
{
    return indexWidget(m_model->index(row, 0));
}

void ZeltoRowActionList::resizeEvent(QResizeEvent* event)
{
    QListView::resizeEvent(event);
    fillVisible();
}

void ZeltoRowActionList::showEvent(QShowEvent* event)
{
    QListView::showEvent(event);
    fillVisible();
}

void ZeltoRowActionList::fillVisible()
{
    const int top = verticalScrollBar()->value();
    // With rows of 46 pixels, a scroll value of 460, a viewport 300 high and 100 rows, this gives
    // 10 - 4 = 6 to 16 + 4 = 20.
    const int first = m_rows.empty() ? 0 : std::max(0, top / m_rowHeight - kMargin);
    const int last =
        m_rows.empty() ? -1
                       : std::min(int(m_rows.size()) - 1, (top + viewport()->height()) / m_rowHeight + kMargin);
    // Setting null makes the view delete the widget it held there.
    for (int row = m_first; row <= m_last; ++row)
        if (row < first || row > last)
            setIndexWidget(m_model->index(row, 0), nullptr);
    for (int row = first; row <= last; ++row) {
        const QModelIndex index = m_model->index(row, 0);
        if (!indexWidget(index))
            setIndexWidget(index, makeRow(row));
    }
    m_first = first;
    m_last = last;
}

QWidget* ZeltoRowActionList::makeRow(int row)
{
    const Row& shown = m_rows[size_t(row)];
    auto* widget = new QWidget;
    QStringList spoken{shown.title};
    for (const QString& said : {shown.detail, shown.badge, shown.note})
        if (!said.isEmpty())
            spoken << said;
    ZeltoAccessibility::row(widget, spoken.join(QStringLiteral(", ")));
    auto* layout = new QHBoxLayout(widget);
    layout->setContentsMargins(8, 4, 8, 4);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* title = new QLabel(shown.title);
    title->setTextFormat(Qt::PlainText);
    texts->addWidget(title);
    // Only a null detail leaves the line out; an empty one that is not null still gets its label,
    // though it is not spoken.
    if (!shown.detail.isNull()) {
        auto* detail = new QLabel(shown.detail);
        detail->setTextFormat(Qt::PlainText);
        QFont font = detail->font();
        font.setPointSizeF(font.pointSizeF() * 0.85);
        detail->setFont(font);
        detail->setForegroundRole(QPalette::PlaceholderText);
        texts->addWidget(detail);
    }
    layout->addLayout(texts, 1);
    if (!shown.badge.isEmpty()) {
        auto* badge = new QLabel(shown.badge);
        badge->setObjectName(QStringLiteral("zelto-row-badge"));
        badge->setTextFormat(Qt::PlainText);
        QFont font = badge->font();
        font.setPointSizeF(font.pointSizeF() * 0.85);
        badge->setFont(font);
        badge->setForegroundRole(QPalette::PlaceholderText);
        layout->addWidget(badge);
    }
    if (!shown.note.isEmpty()) {
        auto* note = new QLabel(shown.note);
        note->setForegroundRole(QPalette::PlaceholderText);
        layout->addWidget(note);
    } else {
        QToolButton* edit = actionButton(QStringLiteral("Editar"), "zelto-row-edit", QStringLiteral("Editar ") + shown.title);
        QToolButton* remove = actionButton(QStringLiteral("Eliminar"), "zelto-row-delete", QStringLiteral("Eliminar ") + shown.title);
        // The captured number stays right because rows change only through setRows, which discards
        // the old widgets.
        connect(edit, &QToolButton::clicked, this, [this, row] { Q_EMIT editRequested(row); });
        connect(remove, &QToolButton::clicked, this, [this, row] { Q_EMIT deleteRequested(row); });
        layout->addWidget(edit);
        layout->addWidget(remove);
    }
    return widget;
}
