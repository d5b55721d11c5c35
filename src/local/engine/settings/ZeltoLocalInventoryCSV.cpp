/*
 * Builds the inventory export in memory and writes it to disk on request. The constructors fill
 * `data` completely, one of them by handing pointers to the other, and `write` stores those bytes
 * without looking at the articles again. The rows follow the order of the vector given.
 */
#include "local/engine/settings/ZeltoLocalInventoryCSV.h"

#include "local/engine/ZeltoSalesCSV.h"
#include "local/engine/settings/ZeltoLocalInventoryStockStatus.h"
#include "platform/ZeltoFiles.h"

namespace {

// Bytes of a typical line, so that the buffer rarely grows.
constexpr qsizetype kLineSizeGuess = 160;

// An absent count becomes an empty cell, which keeps it apart from a real 0.
void writeCount(ZeltoSalesCSV::Writer& out, const std::optional<int64_t>& value)
{
    if (value)
        out.cell(*value);
    else
        out.cell(QStringView());
}

// The cells must keep the order and number of the headings in the constructor, since nothing else
// ties a value to its column.
void writeRow(ZeltoSalesCSV::Writer& out, const ZeltoProduct& product)
{
    const bool service = product.kind() == ZeltoInventoryProductKind::service;
    const std::optional<ZeltoProductInventoryDetails>& details = product.inventoryDetails;
    out.row();
    out.cell(product.name);
    out.cell(product.sku);
    out.cell(product.barcode);
    out.cell(product.category);
    out.cell(details ? QStringView(details->subcategory) : QStringView());
    out.cell(title(product.kind()));
    // A service shows no count even if its article carries one.
    writeCount(out, service ? std::nullopt : product.stock);
    writeCount(out, details ? details->minimumStock : std::nullopt);
    writeCount(out, details ? details->reorderPoint : std::nullopt);
    out.cell(ZeltoLocalInventoryStockStatus(product).title());
    out.amount(product.priceCents);
}

}  // namespace

ZeltoLocalInventoryCSV::ZeltoLocalInventoryCSV(const std::vector<ZeltoProduct>& products)
{
    std::vector<const ZeltoProduct*> places;
    places.reserve(products.size());
    // The pointers refer to the caller's vector and are needed just until the text is built.
    for (const ZeltoProduct& product : products)
        places.push_back(&product);
    *this = ZeltoLocalInventoryCSV(places);
}

ZeltoLocalInventoryCSV::ZeltoLocalInventoryCSV(const std::vector<const ZeltoProduct*>& products)
{
    // One line more than the articles, for the headings: 99 articles reserve 100 × 160 = 16,000
    // bytes.
    ZeltoSalesCSV::Writer out(qsizetype(products.size() + 1) * kLineSizeGuess);
    out.row();
    for (const char16_t* heading : {u"Nombre", u"SKU", u"Código de barras", u"Categoría", u"Subcategoría", u"Tipo",
                                    u"Existencias", u"Mínimo", u"Reorden", u"Estado", u"Precio MXN"})
        out.cell(QStringView(heading));
    // The texts of the articles lie scattered in memory, in another order
    // than the listing: asking for the next ones early hides most of the
    // wait for them.
    constexpr size_t kAhead = 4;
    for (size_t i = 0; i < products.size(); ++i) {
        // The bound keeps the look-ahead inside the vector: with 10 articles the last request is
        // made at index 5, for index 9. The prefetch is a hint and does not affect the output.
        if (i + kAhead < products.size()) {
            const ZeltoProduct& next = *products[i + kAhead];
            for (const QString* text : {&next.name, &next.sku, &next.barcode, &next.category})
                __builtin_prefetch(text->constData());
        }
        writeRow(out, *products[i]);
    }
    data = out.take();
}

void ZeltoLocalInventoryCSV::write(const QString& path) const
{
    ZeltoFiles::replaceAtomically(path, data);
}
