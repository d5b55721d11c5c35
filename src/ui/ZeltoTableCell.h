#pragma once

#include <Qt>

class QString;
class QTableWidgetItem;

// A read-only cell of a list table (a customer's purchases, the customers),
// its text drawn as it is.
QTableWidgetItem* zeltoTableCell(const QString& text, Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter);
