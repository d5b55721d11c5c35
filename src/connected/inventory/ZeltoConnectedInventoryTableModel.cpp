/*
 * Feeds the inventory table from pointers to articles that a shared read keeps alive. setRows()
 * swaps the read and its rows together and decides between a plain repaint and a full reset;
 * data() then builds each cell's text, colour or font on request, asking the callbacks for price,
 * quick number and tax name. Because those answers are not stored, a change in them shows only
 * once the matching refresh method announces the column.
 */
#include "connected/inventory/ZeltoConnectedInventoryTableModel.h"

#include <algorithm>
#include <array>

#include <QApplication>
#include <QColor>
#include <QFont>
#include <QPalette>

#include "domain/ZeltoInventorySummary.h"
#include "entry/ZeltoQuickNumberInventoryCell.h"
#include "ui/ZeltoInventoryTable.h"
#include "ui/ZeltoOperationWidgets.h"

using Model = ZeltoConnectedInventoryTableModel;

namespace {

const QColor kWarning(0xE6, 0x7E, 0x22);

// The palette is read at each call, so a changed theme is picked up the next time a cell is
// painted.
QVariant secondaryBrush()
{
    return QApplication::palette().brush(QPalette::PlaceholderText);
}

}  // namespace

Model::ZeltoConnectedInventoryTableModel(Price price, QuickNumber quickNumber, QObject* parent, TaxName taxName)
    : QAbstractTableModel(parent), m_price(std::move(price)), m_quickNumber(std::move(quickNumber)),
      m_taxName(std::move(taxName))
{
}

// Rows are compared by documentID, position by position, while m_read still holds the old articles
// alive. With 3 unchanged rows, cells (0,0) to (2,6) are announced; two empty lists count as the
// same and announce nothing. In the other branch beginResetModel() must come before the old read
// is let go, as views may still ask for old rows until then.
void Model::setRows(std::shared_ptr<const void> read, std::vector<const ZeltoConnectedProduct*> rows, bool editable)
{
    const bool sameRows = rows.size() == m_rows.size()
                          && std::equal(rows.begin(), rows.end(), m_rows.begin(),
                                        [](const auto* a, const auto* b) { return a->documentID == b->documentID; });
    if (sameRows) {
        m_read = std::move(read);
        m_rows = std::move(rows);
        m_editable = editable;
        if (!m_rows.empty())
            Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, kColumns - 1));
        return;
    }
    beginResetModel();
    m_read = std::move(read);
    m_rows = std::move(rows);
    m_editable = editable;
    endResetModel();
}

void Model::refreshQuickNumbers()
{
    if (!m_rows.empty())
        Q_EMIT dataChanged(index(0, quickNumber), index(rowCount() - 1, quickNumber));
}

void Model::refreshTaxNames()
{
    if (!m_rows.empty())
        Q_EMIT dataChanged(index(0, tax), index(rowCount() - 1, tax));
}

bool Model::needsReplenishment(const ZeltoConnectedProduct& product)
{
    return product.trackStock
           && ZeltoInventorySummary::needsReplenishment(product.stock, product.minStock, product.reorderPoint);
}

// The order of the checks decides the text: a service is never asked for its stock, and an empty
// article reads "Agotado" even if it also needs replenishing. A tracked stock of -2 gives
// "Agotado"; a stock of 3 under its threshold gives "3 · Baja".
QString Model::stockText(const ZeltoConnectedProduct& product)
{
    if (product.isService())
        return QStringLiteral("—");
    if (!product.trackStock)
        return QStringLiteral("Sin seguimiento");
    if (product.stock <= 0)
        return QStringLiteral("Agotado");
    const QString grouped = ZeltoOperationWidgets::displayLocale().toString(qlonglong(product.stock));
    return needsReplenishment(product) ? grouped + QStringLiteral(" · Baja") : grouped;
}

int Model::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int Model::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : kColumns;
}

QVariant Model::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= kColumns)
        return {};
    // Indexed by the Column value, so the titles must stay in the order of the enum: section 4 is
    // `stock` and gives "Existencia".
    static const std::array<const char16_t*, kColumns> titles{
        u"Artículo", u"SKU", u"Número rápido", u"Tipo", u"Existencia", u"Precio", u"Tratamiento fiscal"};
    return QString::fromUtf16(titles[size_t(section)]);
}

QVariant Model::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || size_t(index.row()) >= m_rows.size())
        return {};
    const ZeltoConnectedProduct& product = *m_rows[size_t(index.row())];
    if (role == kProductIDRole)
        return product.documentID;
    switch (Column(index.column())) {
    case article:
        return ZeltoInventoryTable::article(product.name, role);
    case sku:
        return ZeltoInventoryTable::sku(product.sku, role);
    case quickNumber:
        return ZeltoQuickNumberInventoryCell::data(m_quickNumber ? m_quickNumber(product.documentID) : std::nullopt,
                                                   product.name, m_editable, role);
    case kind:
        if (role == Qt::DisplayRole)
            return product.isService() ? QStringLiteral("Servicio") : QStringLiteral("Producto");
        if (role == Qt::ForegroundRole)
            return secondaryBrush();
        break;
    case stock:
        if (role == Qt::DisplayRole)
            return stockText(product);
        if (role == Qt::AccessibleTextRole && product.isService())
            return QStringLiteral("Servicio");
        // Secondary for articles without a stock figure, the warning colour for those out or low.
        // Otherwise the switch is left with an empty value, and the table uses its default colour.
        if (role == Qt::ForegroundRole) {
            if (product.isService() || !product.trackStock)
                return secondaryBrush();
            if (product.stock <= 0 || needsReplenishment(product))
                return QBrush(kWarning);
        }
        if (role == Qt::FontRole)
            return ZeltoOperationWidgets::digitFont(QApplication::font());
        break;
    case price:
        if (role == Qt::DisplayRole)
            return m_price ? m_price(product.priceCents) : QString();
        if (role == Qt::FontRole) {
            QFont font = ZeltoOperationWidgets::digitFont(QApplication::font());
            font.setWeight(QFont::Medium);
            return font;
        }
        if (role == Qt::TextAlignmentRole)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        break;
    case tax:
        // The treatment's name where it is known; its code until then.
        if (role == Qt::DisplayRole) {
            if (!product.taxCategoryCode)
                return QStringLiteral("—");
            const std::optional<QString> name = m_taxName ? m_taxName(*product.taxCategoryCode) : std::nullopt;
            return name.value_or(*product.taxCategoryCode);
        }
        // The tooltip keeps giving the code even when the cell shows the treatment's name.
        if (role == Qt::ToolTipRole)
            return product.taxCategoryCode.value_or(QString());
        if (role == Qt::ForegroundRole)
            return secondaryBrush();
        break;
    case kColumns:
        break;
    }
    return {};
}
