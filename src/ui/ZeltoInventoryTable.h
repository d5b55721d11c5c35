#pragma once

#include <QString>
#include <QVariant>

class QAbstractItemModel;
class QTableView;
class QWidget;

// What both inventory tables share: the table itself and the cells of an
// article's name and SKU.
namespace ZeltoInventoryTable {

// A table over `model` whose rows are selected whole, several at once, never
// edited in place, one line each, without a grid, on alternating rows; the
// article's column takes the room the others leave.
QTableView* make(QAbstractItemModel* model, int articleColumn, const QString& identifier, QWidget* parent);

// The data of the article's cell for `role`: its name, medium weight.
QVariant article(const QString& name, int role);
// The data of the SKU's cell for `role`: "—" for none, fixed-width digits,
// dimmed.
QVariant sku(const QString& sku, int role);

}  // namespace ZeltoInventoryTable
