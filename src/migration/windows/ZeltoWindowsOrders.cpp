/*
 * Rebuilds an order from its snapshot record and leaves the final word to the local order rules.
 * Conditions that the local format has no place for are refused before anything is converted; then
 * the customer, the products and the dates go through the catalog and date converters, whose
 * exceptions pass through unchanged. Preferences have to be converted before orders, because they
 * decide whether an order may allow sales without stock. Sale conversion starts from the result
 * and recomputes its totals.
 */
#include "migration/windows/ZeltoWindowsOrders.h"

#include "migration/windows/ZeltoWindowsBackupFailure.h"
#include "migration/windows/ZeltoWindowsCatalog.h"
#include "migration/windows/ZeltoWindowsDates.h"

namespace ZeltoWindowsOrders {

namespace {

using ZeltoWindowsBackup::Failure;

// Staff and appointment fields may be present but blank, so presence alone is no ground for
// refusal.
bool absentOrEmpty(const std::optional<QString>& text)
{
    return !text || text->isEmpty();
}

}  // namespace

ZeltoOrderLine line(const ZeltoWindowsBackup::Line& record, const ZeltoWindowsPictures::AssetTable& assets)
{
    if (!absentOrEmpty(record.responsibleId) || !absentOrEmpty(record.responsibleName)
        || !absentOrEmpty(record.scheduledAt)
        || (record.basePriceCents && (*record.basePriceCents < 0 || *record.basePriceCents > 100'000'000)))
        throw Failure::incompatible(
            QStringLiteral("Una partida contiene una cita o un precio base fuera del alcance del negocio local."));
    // Quick lines are accepted here, unlike in the catalog, and no stock correction applies to the
    // copy of a product inside an order.
    ZeltoProduct product = ZeltoWindowsCatalog::product(record.product, assets, 0, false);
    // The record's product carries the price charged. With no base price, or an equal one, the
    // line needs no override.
    if (!record.basePriceCents || *record.basePriceCents == product.priceCents)
        return ZeltoOrderLine{std::move(product), record.quantity, std::nullopt};
    // The charged price has to be saved before the base price overwrites it: charged 4,500 with
    // base 5,000 gives a product at 5,000 and an override of 4,500.
    const int64_t charged = product.priceCents;
    product.priceCents = *record.basePriceCents;
    return ZeltoOrderLine{std::move(product), record.quantity, charged};
}

ZeltoOrder order(const ZeltoWindowsBackup::Order& record, const ZeltoWindowsPictures::AssetTable& assets,
                 const ZeltoLocalOperationPreferences& preferences)
{
    // An order that allows sales without stock passes only if the converted preferences allow them
    // too. The line count is tested here, before any product is converted.
    if (!record.scope.isLocal() || record.quoteMode.value_or(false) || record.sourceQuoteId || record.serveHandoff
        || record.kiosk || (record.allowOutOfStock.value_or(false) && !preferences.allowOutOfStock)
        || record.lines.size() > ZeltoOrder::kMaxLines
        || (record.note && record.note->size() > ZeltoOrder::kMaxNotesLength))
        throw Failure::incompatible(QStringLiteral("Una orden tiene condiciones particulares de venta que el formato "
                                                   "local de este equipo no puede conservar."));

    ZeltoDiscount discount;
    const ZeltoWindowsBackup::Order::Discount& given = record.discount;
    // Only the field belonging to the stated kind is read; an amount beside "percent" or "none" is
    // ignored. An unknown kind is refused, because dropping it would change what the order adds up
    // to.
    if (given.kind == QLatin1String("none")) {
        discount = ZeltoDiscount::none();
    } else if (given.kind == QLatin1String("fixed")) {
        if (!given.amountCents)
            throw Failure::incompatible(QStringLiteral("Falta el importe de un descuento."));
        discount = ZeltoDiscount::fixed(*given.amountCents);
    } else if (given.kind == QLatin1String("percent")) {
        if (!given.basisPoints)
            throw Failure::incompatible(QStringLiteral("Falta el porcentaje de un descuento."));
        discount = ZeltoDiscount::percentage(*given.basisPoints);
    } else {
        throw Failure::incompatible(QStringLiteral("Una orden contiene un tipo de descuento desconocido."));
    }

    // Built as a stored order is read back: every field given, the quote
    // flag never set; then the local order rules decide.
    ZeltoOrder local;
    local.id = record.id;
    local.number = record.number;
    local.createdAt = ZeltoWindowsDates::date(record.createdAt);
    local.customer = ZeltoWindowsCatalog::customer(record.customer);
    local.lines.reserve(record.lines.size());
    for (const ZeltoWindowsBackup::Line& item : record.lines)
        local.lines.push_back(line(item, assets));
    local.discount = discount;
    local.notes = record.note.value_or(QString());
    // A missing or empty sale date leaves the field at its default. Unlike createdAt, this date
    // may be a wall-clock time without an offset.
    if (record.saleDate && !record.saleDate->isEmpty())
        local.saleDate = ZeltoWindowsDates::userSaleDate(*record.saleDate);
    local.discountReason = record.discountReason;
    // Runs last, once every field is set. totalsMatch() relies on it to know that the calculated
    // sums cannot overflow.
    local.validate();
    return local;
}

}  // namespace ZeltoWindowsOrders
