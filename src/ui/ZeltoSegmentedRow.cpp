/*
 * Builds a row of checkable buttons in one button group, whose ids are the segments' positions,
 * and passes the group's clicks on as `selected`.
 */
#include "ui/ZeltoSegmentedRow.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QPushButton>

#include "ui/ZeltoAccessibility.h"

ZeltoSegmentedRow::ZeltoSegmentedRow(const QStringList& titles, const QString& label, QWidget* parent)
    : QWidget(parent), m_group(new QButtonGroup(this))
{
    ZeltoAccessibility::label(this, label);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    for (const QString& title : titles) {
        auto* segment = new QPushButton(title, this);
        segment->setCheckable(true);
        segment->setAutoDefault(false);
        // The group's size before the add is the new id: 0 for the first title, 1 for the second.
        m_group->addButton(segment, int(m_group->buttons().size()));
        row->addWidget(segment);
    }
    // Without titles there is no button 0, and current() gives -1.
    if (QAbstractButton* first = m_group->button(0))
        first->setChecked(true);
    row->addStretch(1);
    // idClicked follows clicks, not setChecked(), so the initial choice is not announced.
    connect(m_group, &QButtonGroup::idClicked, this, &ZeltoSegmentedRow::selected);
}

int ZeltoSegmentedRow::current() const
{
    return m_group->checkedId();
}

QAbstractButton* ZeltoSegmentedRow::segment(int index) const
{
    return m_group->button(index);
}
