#pragma once

#include <vector>

#include <QAbstractTableModel>

#include "connected/invoicing/ZeltoConnectedInvoiceSummary.h"

// The invoice list's table: "Folio", "Cliente", "Total", "Estado" and
// "Acciones", whose "Ver" is enabled only for an invoice that can be
// addressed. Texts are made when a cell is asked for, so a long range costs
// only what is painted.
class ZeltoConnectedInvoiceRows final : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { folio, customer, total, status, actions, columnCount_ };

    using QAbstractTableModel::QAbstractTableModel;

    void setInvoices(std::vector<ZeltoConnectedInvoiceSummary> invoices);
    const std::vector<ZeltoConnectedInvoiceSummary>& invoices() const { return m_invoices; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    std::vector<ZeltoConnectedInvoiceSummary> m_invoices;
};
