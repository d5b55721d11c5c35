#include "local/engine/ZeltoSalesCSV.h"

#include "domain/ZeltoMoney.h"
#include "local/engine/ZeltoLocalText.h"
#include "platform/ZeltoFiles.h"

namespace {

// Both local modes have one branch and one register as far as the file is
// concerned.
const QString kBranch = QStringLiteral("Centro");
const QString kRegister = QStringLiteral("Caja 01");

QString line(const QStringList& fields)
{
    QStringList cells;
    cells.reserve(fields.size());
    for (const QString& field : fields)
        cells.append(ZeltoSalesCSV::cell(field));
    return cells.join(u',');
}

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

}  // namespace

ZeltoSalesCSV::ZeltoSalesCSV(const std::vector<ZeltoSale>& sales)
{
    QStringList lines;
    lines.reserve(qsizetype(sales.size()) + 1);
    lines.append(line({QStringLiteral("Orden"), QStringLiteral("Fecha"), QStringLiteral("Cliente"),
                       QStringLiteral("Sucursal"), QStringLiteral("Caja"), QStringLiteral("Estado"),
                       QStringLiteral("Método"), QStringLiteral("Total MXN"), QStringLiteral("Pagado MXN"),
                       QStringLiteral("Pendiente MXN")}));
    for (const ZeltoSale& sale : sales)
        lines.append(line(row(sale)));
    data = QStringLiteral("\uFEFF").toUtf8() + lines.join(QStringLiteral("\r\n")).toUtf8();
}

QString ZeltoSalesCSV::cell(const QString& field)
{
    const QString trimmed = ZeltoLocalText::trimmed(field);
    const bool formula = (!trimmed.isEmpty()
                          && (trimmed.front() == u'=' || trimmed.front() == u'+' || trimmed.front() == u'-'
                              || trimmed.front() == u'@'))
                         || field.startsWith(u'\t') || field.startsWith(u'\r');
    QString escaped = field;
    escaped.replace(u'"', QStringLiteral("\"\""));
    // The apostrophe goes before the untrimmed text, leading spaces included.
    return u'"' + (formula ? QStringLiteral("'") : QString()) + escaped + u'"';
}

void ZeltoSalesCSV::write(const QString& path) const
{
    ZeltoFiles::replaceAtomically(path, data);
}
