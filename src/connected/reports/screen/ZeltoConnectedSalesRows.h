#pragma once

#include <optional>
#include <vector>

#include <QAbstractTableModel>
#include <QFont>
#include <QString>
#include <QTimeZone>

#include "connected/reports/ZeltoConnectedSaleSummary.h"

// The sales history's table: "Folio", "Cliente", "Fecha", "Estado", "Total"
// and "Saldo". Texts are made when a cell is asked for, so a page costs
// only what is painted.
class ZeltoConnectedSalesRows final : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { folio, customer, date, status, total, balance, columnCount_ };

    // Amounts in `currency` (pesos unless it is three letters) with the
    // conventions of `locale`; dates in `zone`.
    ZeltoConnectedSalesRows(std::optional<QString> currency, std::optional<QString> locale, QTimeZone zone,
                            QObject* parent = nullptr);

    void setSales(std::vector<ZeltoConnectedSaleSummary> sales);
    const std::vector<ZeltoConnectedSaleSummary>& sales() const { return m_sales; }

    QString amount(int64_t cents) const;
    // "—" when there is no date.
    QString dateText(const std::optional<QDateTime>& date) const;
    // The folio, or "Folio no disponible".
    static QString displayedFolio(const ZeltoConnectedSaleSummary& sale);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    std::optional<QString> m_currency;
    std::optional<QString> m_locale;
    QTimeZone m_zone;
    // The folio's weight, made once rather than for every cell painted.
    QFont m_folioFont;
    std::vector<ZeltoConnectedSaleSummary> m_sales;
};
