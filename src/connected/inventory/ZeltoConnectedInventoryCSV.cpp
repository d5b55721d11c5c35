/*
 * Builds the whole inventory export in memory and writes it to disk as a separate step. The
 * constructor turns the category tree into two maps from id to name, then passes the headings and
 * the articles through one ZeltoCSV::Writer, whose finished bytes stay in `data`. cell() runs a
 * single value through the same writer and guard, so both quote alike.
 */
#include "connected/inventory/ZeltoConnectedInventoryCSV.h"

#include <map>

#include "domain/ZeltoCSV.h"
#include "platform/ZeltoFiles.h"

namespace {

constexpr ZeltoCSV::Writer::Guard kGuard = ZeltoCSV::Writer::Guard::signsOnly;

}  // namespace

ZeltoConnectedInventoryCSV::ZeltoConnectedInventoryCSV(const std::vector<ZeltoConnectedProduct>& products,
                                                       const std::vector<ZeltoConnectedCatalogCategory>& categories)
{
    // The first name of a repeated id wins.
    std::map<int64_t, QString> categoryNames;
    // Subcategories have a map of their own, so one that shares its number with a category still
    // gets its own name.
    std::map<int64_t, QString> subcategoryNames;
    for (const ZeltoConnectedCatalogCategory& category : categories) {
        categoryNames.emplace(category.id, category.name);
        for (const ZeltoConnectedCatalogCategory::Subcategory& sub : category.subcategories)
            subcategoryNames.emplace(sub.id, sub.name);
    }
    // A missing id and an id that no category carries both give an empty name, so the article
    // keeps its row.
    const auto nameOf = [](const std::map<int64_t, QString>& names, const std::optional<int64_t>& id) {
        const auto found = id ? names.find(*id) : names.end();
        return found == names.end() ? QString() : found->second;
    };

    ZeltoCSV::Writer writer(qsizetype(products.size() + 1) * 160, kGuard);
    writer.row();
    for (const char16_t* heading : {u"Producto", u"SKU", u"Tipo", u"Categoría", u"Subcategoría", u"Precio",
                                    u"Existencia", u"Mínimo", u"Tratamiento fiscal"})
        writer.cell(QStringView(heading));
    for (const ZeltoConnectedProduct& product : products) {
        writer.row();
        writer.cell(product.name);
        writer.cell(product.sku);
        writer.cell(product.isService() ? u"Servicio" : u"Producto");
        writer.cell(nameOf(categoryNames, product.categoryID));
        writer.cell(nameOf(subcategoryNames, product.subcategoryID));
        writer.amount(product.priceCents);
        // An untracked article gets an empty cell instead of its stored stock. The cell is still
        // written, since leaving it out would shift the minimum and the tax code one column to the
        // left.
        if (product.trackStock)
            writer.cell(product.stock);
        else
            writer.cell(QStringView());
        if (product.minStock)
            writer.cell(*product.minStock);
        else
            writer.cell(QStringView());
        writer.cell(product.taxCategoryCode.value_or(QString()));
    }
    data = writer.take();
}

QString ZeltoConnectedInventoryCSV::cell(const QString& value)
{
    ZeltoCSV::Writer writer(0, kGuard);
    writer.row();
    writer.cell(value);
    // Past the byte order mark.
    return QString::fromUtf8(writer.take().sliced(3));
}

void ZeltoConnectedInventoryCSV::write(const QString& path) const
{
    ZeltoFiles::replaceAtomically(path, data);
}
