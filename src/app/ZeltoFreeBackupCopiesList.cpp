/*
 * Builds a scrolling column of backup copies and sizes it to whole rows. setCopies replaces the
 * rows when the list differs, and a click on a row's button only emits that copy's path, leaving
 * the restore to whoever is connected. fitRows derives the scroll area's limits from the height of
 * one row, so it runs after construction and after each change of size, font, style or contents.
 */
#include "app/ZeltoFreeBackupCopiesList.h"

#include <algorithm>

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "app/ZeltoFreeRestoreWording.h"
#include "ui/ZeltoOperationWidgets.h"

ZeltoFreeBackupCopiesList::ZeltoFreeBackupCopiesList(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("zelto-free-copies"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    m_heading = ZeltoOperationWidgets::label(QStringLiteral("Copias de este equipo"),
                                             ZeltoOperationWidgets::TextSize::body, true, this);
    m_heading->setAccessibleName(m_heading->text());
    column->addWidget(m_heading);

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("zelto-free-copies-scroll"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_rows = new QWidget(m_scroll);
    m_rowsColumn = new QVBoxLayout(m_rows);
    m_rowsColumn->setContentsMargins(0, 0, 0, 0);
    m_rowsColumn->setSpacing(4);
    m_empty = ZeltoOperationWidgets::secondary(
        QStringLiteral("Aún no hay copias. Zelto guarda una del negocio cada vez que restauras un respaldo."), m_rows);
    m_empty->setObjectName(QStringLiteral("zelto-free-copies-empty"));
    m_rowsColumn->addWidget(m_empty);
    // Takes the spare height, so that a few rows stay together at the top.
    m_rowsColumn->addStretch(1);
    m_scroll->setWidget(m_rows);
    column->addWidget(m_scroll, 1);
    // Below the whole rows, what is left of the height.
    column->addStretch(0);
    fitRows();
}

void ZeltoFreeBackupCopiesList::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    fitRows();
}

void ZeltoFreeBackupCopiesList::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        fitRows();
}

int ZeltoFreeBackupCopiesList::rowHeight() const
{
    // The button's parent is its row, and the first row's height stands for all of them.
    if (!m_buttons.empty())
        return m_buttons.front()->parentWidget()->sizeHint().height();
    // A row's button, in the font and style the rows get.
    const QPushButton probe(QStringLiteral("Restaurar…"), m_rows);
    return std::max(probe.sizeHint().height(), m_rows->fontMetrics().height());
}

void ZeltoFreeBackupCopiesList::fitRows()
{
    const int spacing = m_rowsColumn->spacing();
    const int pitch = rowHeight() + spacing;
    const int room = height() - m_heading->sizeHint().height() - layout()->spacing();
    // One spacing is added because the last row has no gap below it. With rows of 30 and a spacing
    // of 4 the pitch is 34: a room of 200 gives 204 / 34 = 6 rows, while 199 gives 5.
    const int rows = std::max(kVisibleRows, (room + spacing) / pitch);
    m_scroll->setMinimumHeight(kVisibleRows * pitch - spacing);
    // In the same example six rows take 6 * 34 - 4 = 200. The height left over goes to the stretch
    // below the scroll area.
    m_scroll->setMaximumHeight(rows * pitch - spacing);
    m_scroll->verticalScrollBar()->setSingleStep(pitch);
}

void ZeltoFreeBackupCopiesList::setCopies(std::vector<ZeltoFreeBackupCopies::Copy> copies)
{
    // An unchanged list keeps its row widgets, and with them the scroll position and focus.
    if (copies == m_copies)
        return;
    m_copies = std::move(copies);
    for (QPushButton* button : m_buttons)
        ZeltoOperationWidgets::discard(button->parentWidget());
    // These pointers belong to the rows just discarded, so they must go before rowHeight or
    // setActionsEnabled reads them again.
    m_buttons.clear();
    m_empty->setVisible(m_copies.empty());
    int index = 0;
    for (const ZeltoFreeBackupCopies::Copy& copy : m_copies) {
        auto* row = new QWidget(m_rows);
        row->setObjectName(QStringLiteral("zelto-free-copy"));
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        const QString name = ZeltoFreeRestoreWording::copyName(copy);
        auto* label = new QLabel(name, row);
        label->setObjectName(QStringLiteral("zelto-free-copy-name"));
        label->setAccessibleName(name);
        line->addWidget(label, 1);
        auto* restore = new QPushButton(QStringLiteral("Restaurar…"), row);
        restore->setObjectName(QStringLiteral("zelto-free-copy-restore"));
        restore->setAccessibleName(QStringLiteral("Restaurar %1").arg(name));
        restore->setAutoDefault(false);
        // Rows made while actions are disabled start disabled too.
        restore->setEnabled(m_enabled);
        // The path is captured by value, so the button does not depend on m_copies staying as it
        // is.
        connect(restore, &QPushButton::clicked, this, [this, path = copy.path] { Q_EMIT restoreRequested(path); });
        line->addWidget(restore);
        // Counting from 0 keeps the rows in the given order, ahead of the empty-list label and the
        // stretch.
        m_rowsColumn->insertWidget(index++, row);
        m_buttons.push_back(restore);
    }
    // The row height may now come from a real row instead of the probe button, or the reverse.
    fitRows();
}

void ZeltoFreeBackupCopiesList::setActionsEnabled(bool enabled)
{
    // Remembered for the rows that a later setCopies makes.
    m_enabled = enabled;
    for (QPushButton* button : m_buttons)
        button->setEnabled(enabled);
}
