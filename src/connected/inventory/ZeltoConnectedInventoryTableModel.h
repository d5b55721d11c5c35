#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QAbstractTableModel>
#include <QString>

#include "connected/catalog/ZeltoConnectedProduct.h"

// The connected inventory's rows: places in the articles last read, which
// the model keeps alive while it shows them. Nothing is formatted when the
// rows change; a cell's text (price, stock, code, quick number) is made when
// the table asks for it, that is when the row is painted. When a new read
// keeps the same rows in the same order only their cells are announced as
// changed, so the table keeps its scroll position and selection.
class ZeltoConnectedInventoryTableModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { article, sku, quickNumber, kind, stock, price, tax, kColumns };

    static constexpr int kProductIDRole = Qt::UserRole + 70;

    // The price of a row, as the screen formats it.
    using Price = std::function<QString(int64_t cents)>;
    // The quick number of a product id, or none.
    using QuickNumber = std::function<std::optional<int64_t>(const QString& productID)>;

    // The name of a tax treatment's code, or none while it is not known.
    using TaxName = std::function<std::optional<QString>(const QString& code)>;

    ZeltoConnectedInventoryTableModel(Price price, QuickNumber quickNumber, QObject* parent = nullptr,
                                      TaxName taxName = {});

    // `rows` are places in what `read` keeps alive.
    void setRows(std::shared_ptr<const void> read, std::vector<const ZeltoConnectedProduct*> rows, bool editable);
    // The quick numbers changed: the column is painted again.
    void refreshQuickNumbers();
    // The treatments' names were read: the tax column is painted again.
    void refreshTaxNames();

    const ZeltoConnectedProduct& product(int row) const { return *m_rows[size_t(row)]; }
    const std::vector<const ZeltoConnectedProduct*>& rows() const { return m_rows; }

    // The stock cell's text: "—" for a service, the grouped stock (with
    // " · Baja" when it needs replenishing), "Agotado" or "Sin seguimiento".
    static QString stockText(const ZeltoConnectedProduct& product);
    // Whether an article that tracks stock is at or below its threshold.
    static bool needsReplenishment(const ZeltoConnectedProduct& product);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    Price m_price;
    QuickNumber m_quickNumber;
    TaxName m_taxName;
    std::shared_ptr<const void> m_read;
    std::vector<const ZeltoConnectedProduct*> m_rows;
    bool m_editable = false;
};
