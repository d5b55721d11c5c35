/*
 * Builds a configured table view over a caller's model and answers, role by role, what two kinds
 * of cell show. The cell functions keep no state, so a model can return their result straight from
 * its data(); a role they don't handle gets an empty QVariant, which leaves the view's default in
 * place.
 */
#include "ui/ZeltoInventoryTable.h"

#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <QHeaderView>
#include <QPalette>
#include <QTableView>

#include "ui/ZeltoAccessibility.h"
#include "ui/ZeltoTable.h"

QTableView* ZeltoInventoryTable::make(QAbstractItemModel* model, int articleColumn, const QString& identifier,
                                      QWidget* parent)
{
    auto* table = zeltoTable<QTableView>(parent);
    ZeltoAccessibility::identify(table, identifier, QStringLiteral("Inventario"));
    table->setModel(model);
    table->verticalHeader()->hide();
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setWordWrap(false);
    table->setShowGrid(false);
    table->setAlternatingRowColors(true);
    QHeaderView* columns = table->horizontalHeader();
    columns->setSectionResizeMode(QHeaderView::Interactive);
    // Comes after setModel(), because the section must exist, and after the mode for the whole
    // header, which would overwrite this column's own.
    columns->setSectionResizeMode(articleColumn, QHeaderView::Stretch);
    columns->setMinimumSectionSize(68);
    return table;
}

QVariant ZeltoInventoryTable::article(const QString& name, int role)
{
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
        return name;
    if (role == Qt::FontRole) {
        QFont font = QApplication::font();
        font.setWeight(QFont::Medium);
        return font;
    }
    return {};
}

QVariant ZeltoInventoryTable::sku(const QString& sku, int role)
{
    if (role == Qt::DisplayRole)
        return sku.isEmpty() ? QStringLiteral("—") : sku;
    // The bare SKU, not the dash: an empty text shows no tooltip.
    if (role == Qt::ToolTipRole)
        return sku;
    if (role == Qt::FontRole)
        return QFontDatabase::systemFont(QFontDatabase::FixedFont);
    if (role == Qt::ForegroundRole)
        return QApplication::palette().brush(QPalette::PlaceholderText);
    return {};
}
