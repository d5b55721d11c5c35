/*
 * Makes an item with the enabled flag alone, so neither selectable nor editable.
 */
#include "ui/ZeltoTableCell.h"

#include <QTableWidgetItem>

QTableWidgetItem* zeltoTableCell(const QString& text, Qt::Alignment alignment)
{
    auto* item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsEnabled);
    item->setTextAlignment(alignment);
    return item;
}
