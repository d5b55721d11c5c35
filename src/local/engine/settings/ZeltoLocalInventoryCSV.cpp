#include "local/engine/settings/ZeltoLocalInventoryCSV.h"

#include "domain/ZeltoMoney.h"
#include "local/engine/ZeltoSalesCSV.h"
#include "local/engine/settings/ZeltoLocalInventoryStockStatus.h"
#include "platform/ZeltoFiles.h"

namespace {

QString count(const std::optional<int64_t>& value)
{
    return value ? QString::number(*value) : QString();
}

QStringList row(const ZeltoProduct& product)
{
    const bool service = product.kind() == ZeltoInventoryProductKind::service;
    const std::optional<ZeltoProductInventoryDetails>& details = product.inventoryDetails;
    return {product.name,
            product.sku,
            product.barcode,
            product.category,
            product.subcategory(),
            title(product.kind()),
            service ? QString() : count(product.stock),
            details ? count(details->minimumStock) : QString(),
            details ? count(details->reorderPoint) : QString(),
            ZeltoLocalInventoryStockStatus(product).title(),
            ZeltoMoney::input(product.priceCents)};
}

}  // namespace

ZeltoLocalInventoryCSV::ZeltoLocalInventoryCSV(const std::vector<ZeltoProduct>& products)
{
    std::vector<QStringList> rows;
    rows.reserve(products.size() + 1);
    rows.push_back({QStringLiteral("Nombre"), QStringLiteral("SKU"), QStringLiteral("Código de barras"),
                    QStringLiteral("Categoría"), QStringLiteral("Subcategoría"), QStringLiteral("Tipo"),
                    QStringLiteral("Existencias"), QStringLiteral("Mínimo"), QStringLiteral("Reorden"),
                    QStringLiteral("Estado"), QStringLiteral("Precio MXN")});
    for (const ZeltoProduct& product : products)
        rows.push_back(row(product));
    data = ZeltoSalesCSV::file(rows);
}

void ZeltoLocalInventoryCSV::write(const QString& path) const
{
    ZeltoFiles::replaceAtomically(path, data);
}
