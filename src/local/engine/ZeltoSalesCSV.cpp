#include "local/engine/ZeltoSalesCSV.h"


#include "domain/ZeltoMoney.h"
#include "platform/ZeltoFiles.h"

namespace {

// Both local modes have one branch and one register as far as the file is
// concerned.
const QString kBranch = QStringLiteral("Centro");
const QString kRegister = QStringLiteral("Caja 01");

QStringList row(const ZeltoSale& sale)
{
    int64_t paid = 0;
    for (const ZeltoPaymentPart& part : sale.payment.parts)
        paid += part.amountCents;
    const int64_t total = sale.totals.totalCents();
    // Always UTC with milliseconds and "Z", whatever zone the pane shows.
    const QString date = sale.saleDate().toDateTime().toUTC().toString(Qt::ISODateWithMs);
    return {QString::number(sale.order.number),
            date,
            sale.order.customer.name,
            kBranch,
            kRegister,
            sale.statusTitle(),
            title(sale.payment.method),
            ZeltoMoney::input(total),
            ZeltoMoney::input(paid),
            ZeltoMoney::input(std::max<int64_t>(total - paid, 0))};
}

// The file of the sales `saleAt` gives for 0 to `count` - 1, in that order.
template <class SaleAt>
QByteArray fileOf(size_t count, SaleAt saleAt)
{
    std::vector<QStringList> rows;
    rows.reserve(count + 1);
    rows.push_back({QStringLiteral("Orden"), QStringLiteral("Fecha"), QStringLiteral("Cliente"),
                    QStringLiteral("Sucursal"), QStringLiteral("Caja"), QStringLiteral("Estado"),
                    QStringLiteral("Método"), QStringLiteral("Total MXN"), QStringLiteral("Pagado MXN"),
                    QStringLiteral("Pendiente MXN")});
    for (size_t index = 0; index < count; ++index)
        rows.push_back(row(saleAt(index)));
    return ZeltoSalesCSV::file(rows);
}

}  // namespace

ZeltoSalesCSV::ZeltoSalesCSV(const std::vector<ZeltoSale>& sales)
    : data(fileOf(sales.size(), [&](size_t index) -> const ZeltoSale& { return sales[index]; }))
{
}

ZeltoSalesCSV::ZeltoSalesCSV(const std::vector<const ZeltoSale*>& sales)
    : data(fileOf(sales.size(), [&](size_t index) -> const ZeltoSale& { return *sales[index]; }))
{
}

void ZeltoSalesCSV::write(const QString& path) const
{
    ZeltoFiles::replaceAtomically(path, data);
}
