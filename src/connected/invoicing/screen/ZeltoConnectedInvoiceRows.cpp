/*
 * Serves the invoice list to a table view, working out each cell from the summary in its row.
 * setInvoices() replaces the whole list in a model reset, and nothing else changes it. data()
 * answers the tooltip, alignment and accessible text of single columns first and then the
 * displayed text, while flags() disables the last column of an invoice without a documentID().
 */
#include "connected/invoicing/screen/ZeltoConnectedInvoiceRows.h"

#include "connected/invoicing/screen/ZeltoConnectedInvoicesView.h"

void ZeltoConnectedInvoiceRows::setInvoices(std::vector<ZeltoConnectedInvoiceSummary> invoices)
{
    // The reset makes an attached view drop its selection and current cell, so callers should set
    // a list only when it differs.
    beginResetModel();
    m_invoices = std::move(invoices);
    endResetModel();
}

int ZeltoConnectedInvoiceRows::rowCount(const QModelIndex& parent) const
{
    // A table has no rows below a cell, so a valid parent has none.
    return parent.isValid() ? 0 : int(m_invoices.size());
}

int ZeltoConnectedInvoiceRows::columnCount(const QModelIndex& parent) const
{
    // The last enumerator stands after the real columns, so its value is their number, 5.
    return parent.isValid() ? 0 : columnCount_;
}

QVariant ZeltoConnectedInvoiceRows::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= int(m_invoices.size()))
        return {};
    const ZeltoConnectedInvoiceSummary& invoice = m_invoices[size_t(index.row())];
    if (role == Qt::ToolTipRole && index.column() == folio)
        return invoice.displayFolio();
    if (role == Qt::TextAlignmentRole && index.column() == total)
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    if (role == Qt::AccessibleTextRole && index.column() == actions)
        return QString(QStringLiteral("Ver factura ") + invoice.displayFolio());
    if (role != Qt::DisplayRole)
        return {};
    // Folio and customer may hold two lines, parted by a line break; the view's row height is made
    // for that. A missing day or RFC leaves a single line.
    switch (Column(index.column())) {
    case folio: {
        // The issue day is the first ten characters of the provider's date.
        const QString day = invoice.issuedAt && invoice.issuedAt->size() >= 10 ? invoice.issuedAt->left(10) : QString();
        return day.isEmpty() ? invoice.displayFolio() : invoice.displayFolio() + u'\n' + day;
    }
    case customer: {
        const QString name = invoice.customerName.value_or(QStringLiteral("Sin nombre"));
        return invoice.customerRfc ? name + u'\n' + *invoice.customerRfc : name;
    }
    case total:
        return ZeltoConnectedInvoicesView::money(invoice);
    case status:
        return ZeltoConnectedInvoiceSummary::title(invoice.status);
    case actions:
        return QStringLiteral("Ver");
    case columnCount_:
        break;
    }
    return {};
}

Qt::ItemFlags ZeltoConnectedInvoiceRows::flags(const QModelIndex& index) const
{
    Qt::ItemFlags flags = QAbstractTableModel::flags(index);
    // The row test comes before the lookup, as an index may lie beyond the present list. The
    // view's delegate reads this flag to draw "Ver" as enabled or not.
    if (index.isValid() && index.column() == actions && index.row() < int(m_invoices.size())
        && !m_invoices[size_t(index.row())].documentID())
        flags &= ~Qt::ItemIsEnabled;
    return flags;
}

QVariant ZeltoConnectedInvoiceRows::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (Column(section)) {
    case folio:
        return QStringLiteral("Folio");
    case customer:
        return QStringLiteral("Cliente");
    case total:
        return QStringLiteral("Total");
    case status:
        return QStringLiteral("Estado");
    case actions:
        return QStringLiteral("Acciones");
    case columnCount_:
        break;
    }
    return {};
}
