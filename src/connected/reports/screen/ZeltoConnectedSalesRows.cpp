/*
 * Feeds a Qt table view with one page of sales, one row per sale, and turns each field into
 * display text only when a role asks for it. The list is replaced whole through setSales, and row
 * numbers index straight into it. Currency, locale and zone are fixed at construction and shape
 * the amounts and dates, while colours are read from the application palette at each request. The
 * columns follow the Column enum, whose order data and headerData both rely on.
 */
#include "connected/reports/screen/ZeltoConnectedSalesRows.h"

#include <QApplication>
#include <QColor>
#include <QFont>
#include <QPalette>

#include "domain/ZeltoMoney.h"
#include "platform/ZeltoClock.h"
#include "ui/ZeltoOperationWidgets.h"

namespace {

QColor tintColor(ZeltoConnectedStatusTint tint)
{
    switch (tint) {
    case ZeltoConnectedStatusTint::orange:
        return QColor(0xE8, 0x7B, 0x0C);
    case ZeltoConnectedStatusTint::green:
        return QColor(0x2E, 0x9B, 0x45);
    case ZeltoConnectedStatusTint::red:
        return QColor(0xD1, 0x34, 0x38);
    case ZeltoConnectedStatusTint::secondary:
        // Leaves the switch for the palette's muted text colour, so this tint follows the current
        // theme while the other three are fixed.
        break;
    }
    return QApplication::palette().color(QPalette::PlaceholderText);
}

}  // namespace

ZeltoConnectedSalesRows::ZeltoConnectedSalesRows(std::optional<QString> currency, std::optional<QString> locale,
                                                 QTimeZone zone, QObject* parent)
    : QAbstractTableModel(parent), m_currency(std::move(currency)), m_locale(std::move(locale)), m_zone(std::move(zone))
{
    // Copied once here, so a later change of the application font does not reach the folio cells.
    m_folioFont = QApplication::font();
    m_folioFont.setWeight(QFont::DemiBold);
}

void ZeltoConnectedSalesRows::setSales(std::vector<ZeltoConnectedSaleSummary> sales)
{
    // The swap has to sit between the begin and end calls: views then drop their indexes and ask
    // again for row counts and cells. Indexes and references into the old list must not be kept
    // across it.
    beginResetModel();
    m_sales = std::move(sales);
    endResetModel();
}

QString ZeltoConnectedSalesRows::amount(int64_t cents) const
{
    return ZeltoMoney::formatted(cents, m_currency, m_locale);
}

QString ZeltoConnectedSalesRows::dateText(const std::optional<QDateTime>& date) const
{
    if (!date)
        return QStringLiteral("—");
    return ZeltoOperationWidgets::abbreviatedDateTime(ZeltoDate::fromDateTime(*date), m_zone);
}

QString ZeltoConnectedSalesRows::displayedFolio(const ZeltoConnectedSaleSummary& sale)
{
    return sale.folio.value_or(QStringLiteral("Folio no disponible"));
}

int ZeltoConnectedSalesRows::rowCount(const QModelIndex& parent) const
{
    // A valid parent is a cell, and cells in a flat table have no children.
    return parent.isValid() ? 0 : int(m_sales.size());
}

int ZeltoConnectedSalesRows::columnCount(const QModelIndex& parent) const
{
    // columnCount_ comes last in the enum, so its value is the number of columns, now 6. A new
    // column goes before it and needs its own case in data and headerData.
    return parent.isValid() ? 0 : columnCount_;
}

QVariant ZeltoConnectedSalesRows::data(const QModelIndex& index, int role) const
{
    // An index kept from a longer page can point past the end: with 20 sales the last row is 19,
    // and row 20 yields an empty value.
    if (!index.isValid() || index.row() >= int(m_sales.size()))
        return {};
    const ZeltoConnectedSaleSummary& sale = m_sales[size_t(index.row())];
    const int column = index.column();
    if (role == Qt::DisplayRole) {
        switch (column) {
        // The mark depends on originalFolio alone, so an imported sale without a folio reads
        // "Folio no disponible  ⤓".
        case folio:
            // An imported sale carries its mark beside the folio.
            return sale.originalFolio ? displayedFolio(sale) + QStringLiteral("  ⤓") : displayedFolio(sale);
        case customer:
            return sale.customer.value_or(QStringLiteral("Público general"));
        case date:
            return dateText(sale.date);
        case status:
            return label(sale.status);
        case total:
            return amount(sale.totalCents);
        case balance:
            // Only a missing balance gives the dash; a balance of 0 cents is written as an amount.
            return sale.remainingCents ? amount(*sale.remainingCents) : QStringLiteral("—");
        default:
            return {};
        }
    }
    if (role == Qt::ToolTipRole) {
        if (column == folio)
            return sale.originalFolio ? QStringLiteral("Ver detalle de la venta · Venta importada")
                                      : QStringLiteral("Ver detalle de la venta");
        if (column == customer)
            return sale.customer.value_or(QStringLiteral("Público general"));
        return {};
    }
    if (role == Qt::AccessibleDescriptionRole && column == folio && sale.originalFolio)
        return QStringLiteral("Venta importada");
    // Qt's standard delegate paints a colour given for this role as a small swatch beside the
    // status text.
    if (role == Qt::DecorationRole && column == status)
        return tintColor(tint(sale.status));
    if (role == Qt::ForegroundRole && column == folio)
        return QApplication::palette().color(QPalette::Link);
    if (role == Qt::FontRole && column == folio)
        return m_folioFont;
    if (role == Qt::TextAlignmentRole) {
        if (column == total || column == balance)
            return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
    }
    return {};
}

QVariant ZeltoConnectedSalesRows::headerData(int section, Qt::Orientation orientation, int role) const
{
    // The base class answers for vertical headers, numbering rows from 1.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case folio:
        return QStringLiteral("Folio");
    case customer:
        return QStringLiteral("Cliente");
    case date:
        return QStringLiteral("Fecha");
    case status:
        return QStringLiteral("Estado");
    case total:
        return QStringLiteral("Total");
    case balance:
        return QStringLiteral("Saldo");
    default:
        return {};
    }
}

Qt::ItemFlags ZeltoConnectedSalesRows::flags(const QModelIndex& index) const
{
    // No row selection: the folio is the only thing to act on.
    return index.isValid() ? Qt::ItemIsEnabled : Qt::NoItemFlags;
}
