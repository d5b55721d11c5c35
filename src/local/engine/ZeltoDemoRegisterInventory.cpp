/*
 * Changes the catalog, the stock and the customers held in the demo state. Methods that write do
 * what checks they can up front, then hand a lambda to change, where anything that depends on
 * stored data is looked up and checked again before it is written. A broken rule leaves through
 * fail, which throws, so code after a check may rely on it. Edits are matched by id, and articles
 * are also compared with the copy the editor opened, so that work done in between is not
 * overwritten unnoticed. purchaseHistory only reads.
 */
#include "local/engine/ZeltoDemoRegister.h"

#include <algorithm>
#include <utility>

#include "local/engine/ZeltoDemoRegisterParts.h"
#include "local/engine/ZeltoInventoryLimits.h"
#include "local/engine/ZeltoLocalText.h"

using ZeltoDemoRegisterParts::fail;
using ZeltoDemoRegisterParts::findProduct;
using ZeltoDemoRegisterParts::quotesOf;

// Inventory and customers ------------------------------------------------------

ZeltoProduct ZeltoDemoRegister::saveInventoryProduct(const ZeltoInventoryProductInput& input,
                                                     const std::optional<ZeltoProduct>& replacing)
{
    if (!canManageInventory())
        fail(u"La edición del inventario requiere supervisión o administración.");
    // An unchanged deficit of the article as it was opened may be saved again.
    const bool existingDeficit = replacing && input.stock < 0 && input.stock == replacing->storedStock();

    return change([&](ZeltoDemoState& state) {
        ZeltoProduct* current = nullptr;
        if (replacing) {
            current = findProduct(state.catalog, replacing->id);
            if (!current)
                fail(u"El producto ya no está en el catálogo.");
        }
        // Measurements come from the article as stored now, not from the opened copy. A new
        // article, or one without details, has none to hand on.
        const std::optional<ZeltoLocalProductMeasurements> retained =
            current && current->inventoryDetails ? current->inventoryDetails->measurements : std::nullopt;
        ZeltoInventoryProductInput valid = input.validated(existingDeficit, retained);

        // An empty SKU or barcode clashes with nothing. SKUs are compared without regard to case,
        // so "ab-1" clashes with "AB-1", while barcodes must match exactly. For a new article
        // current is null, so no entry is skipped.
        for (const ZeltoProduct& other : state.catalog) {
            if (&other == current)
                continue;
            if ((!valid.sku.isEmpty() && valid.sku.compare(other.sku, Qt::CaseInsensitive) == 0)
                || (!valid.barcode.isEmpty() && valid.barcode == other.barcode))
                fail(u"Ya existe un producto con ese SKU o código.");
        }

        if (!current) {
            ZeltoProduct created = valid.product(ZeltoLocalText::newIdentifier(), valid.stock, valid.costCents);
            state.catalog.push_back(created);
            return created;
        }

        // Three versions meet here: the article as the editor opened it, as
        // it is now (sales or movements may have crossed), and the input.
        const ZeltoProduct& opened = *replacing;
        // The stock comparison below reads storedStock of both copies, which only makes sense
        // while both are of the same kind.
        if (current->kind() != opened.kind())
            fail(u"El tipo cambió mientras editabas. Vuelve a abrir el producto.");
        // Stock is taken from the input only if the editor changed it or the kind. Opened at 10
        // and sold down to 7, an input still saying 10 keeps 7; an input of 12 is refused, because
        // it was worked out from a stock that no longer holds.
        int64_t stock = current->storedStock();
        if (valid.kind != opened.kind() || valid.stock != opened.storedStock()) {
            if (current->storedStock() != opened.storedStock())
                fail(u"La existencia cambió mientras editabas. Vuelve a abrir el producto antes de ajustarla.");
            stock = valid.stock;
        }
        // An untouched cost follows the stored one: opened at 500 and now 520, an input of 500
        // keeps 520. A typed cost of 550 replaces it, without the refusal that stock has.
        const int64_t cost = valid.costCents == opened.costCents() ? current->costCents() : valid.costCents;

        // Exemption and rate are folded into one value so that the typed, opened and current
        // treatments can be compared as wholes.
        const ZeltoLocalTaxTreatment typed =
            valid.taxExempt ? ZeltoLocalTaxTreatment::exempt() : ZeltoLocalTaxTreatment::included(valid.taxBasisPoints);
        const ZeltoLocalTaxTreatment openedTreatment = ZeltoLocalTaxTreatment::of(opened);
        const ZeltoLocalTaxTreatment currentTreatment = ZeltoLocalTaxTreatment::of(*current);
        ZeltoLocalTaxTreatment treatment = typed;
        // Opened at 16% and now 8%: typing 16% counts as untouched and keeps 8%, typing 8% agrees
        // with the stored change and passes, and typing exempt is a conflict and is refused.
        if (typed == openedTreatment)
            treatment = currentTreatment;
        else if (currentTreatment != openedTreatment && currentTreatment != typed)
            fail(u"El tratamiento fiscal cambió mientras editabas. Vuelve a abrir el artículo.");
        // The settled treatment goes back into valid before the article is built from it;
        // otherwise an untouched input would bring back the opened rate.
        valid.taxExempt = treatment.kind == ZeltoLocalTaxTreatment::Kind::exempt;
        valid.taxBasisPoints = treatment.basisPoints;

        // Stock and cost are passed as settled above, since valid still carries the typed figures.
        ZeltoProduct edited = valid.product(current->id, stock, cost);
        *current = edited;
        return edited;
    });
}

// Gives one tax treatment to a selection of articles and returns how many really changed, which
// may be fewer than were selected.
int64_t ZeltoDemoRegister::assignInventoryTax(const ZeltoLocalTaxTreatment& treatment,
                                              const std::set<QString>& productIDs)
{
    if (!canAssignInventoryTax())
        fail(u"Se requiere un administrador para cambiar tratamientos fiscales en lote.");
    constexpr size_t kMaxSelection = 200;
    if (productIDs.empty() || productIDs.size() > kMaxSelection)
        fail(QStringLiteral("Selecciona entre 1 y ") + QString::number(kMaxSelection)
             + QStringLiteral(" productos o servicios."));
    if (!treatment.isValid())
        fail(u"La tasa de impuesto debe estar entre 0% y 100%.");
    return change([&](ZeltoDemoState& state) {
        // The whole selection is checked before the first write. If one of three chosen articles
        // has gone, the other two stay as they were.
        std::set<QString> found;
        for (const ZeltoProduct& product : state.catalog)
            if (productIDs.contains(product.id))
                found.insert(product.id);
        if (found != productIDs)
            fail(u"La selección cambió. Vuelve a seleccionar los artículos en Inventario.");
        int64_t changed = 0;
        for (ZeltoProduct& product : state.catalog) {
            if (!productIDs.contains(product.id))
                continue;
            // The treatment is applied to a copy and compared, so an article that already has it
            // is neither rewritten nor counted.
            ZeltoProduct treated = treatment.applying(product);
            if (treated != product) {
                product = std::move(treated);
                ++changed;
            }
        }
        return changed;
    });
}

// Removes an article only while no order, sale or quote has a line with its id.
void ZeltoDemoRegister::deleteInventoryProduct(const QString& productID)
{
    if (!canDeleteInventory())
        fail(u"Se requiere un administrador para eliminar productos o servicios.");
    change([&](ZeltoDemoState& state) {
        const auto found = std::find_if(state.catalog.begin(), state.catalog.end(),
                                        [&](const ZeltoProduct& p) { return p.id == productID; });
        if (found == state.catalog.end())
            fail(u"El artículo ya no está en el catálogo.");
        const auto mentions = [&](const ZeltoOrder& order) {
            return std::any_of(order.lines.begin(), order.lines.end(),
                               [&](const ZeltoOrderLine& line) { return line.id() == productID; });
        };
        // The status of a quote or sale is not looked at: a rejected quote still holds on to its
        // article.
        bool referenced = mentions(state.order);
        for (const ZeltoOrder& held : state.heldOrders)
            referenced = referenced || mentions(held);
        for (const ZeltoSale& sale : state.sales)
            referenced = referenced || mentions(sale.order);
        for (const ZeltoDemoQuote& quote : quotesOf(state))
            referenced = referenced || mentions(quote.order);
        if (referenced)
            fail(u"El artículo tiene una orden, cotización o venta asociada. Conserva su registro.");
        // Erasing shifts the articles behind it, so pointers from findProduct must not be kept
        // across this line.
        state.catalog.erase(found);
    });
}

// Records one stock movement and applies it to its product. The id in the input makes a retry
// harmless: the stored record comes back and stock is not moved twice.
ZeltoInventoryMovement ZeltoDemoRegister::moveInventory(const ZeltoInventoryMovementInput& input)
{
    if (!canManageInventory())
        fail(u"Los movimientos de existencias requieren supervisión o administración.");
    const ZeltoInventoryMovementInput valid = ZeltoInventoryLimits::validated(input);
    return change([&](ZeltoDemoState& state) {
        if (state.inventoryMovements)
            for (const ZeltoInventoryMovement& stored : *state.inventoryMovements)
                if (stored.input.id == valid.id) {
                    // A repeated submission is answered with the first record.
                    if (stored.input == valid)
                        return stored;
                    // The same id with different contents is not a retry, and answering with the
                    // old record would hide that the new one was dropped.
                    fail(u"La identidad ya corresponde a otro movimiento.");
                }

        ZeltoProduct* product = findProduct(state.catalog, valid.productID);
        // Services, and products whose stock is unset, have no figure to move.
        if (!product || product->kind() != ZeltoInventoryProductKind::product || !product->stock)
            fail(u"Selecciona un producto con seguimiento de existencias.");
        const int64_t before = *product->stock;
        const int64_t after = before + ZeltoInventoryLimits::delta(valid);
        // Only an outgoing movement is refused for ending below zero. With 5 in stock, taking out
        // 8 would leave -3 and fails, while a delivery that lifts a deficit from -5 to -2 passes.
        if (valid.direction == ZeltoInventoryDirection::outgoing && after < 0)
            fail(u"No hay existencias suficientes para esta salida.");
        if (after > ZeltoInventoryLimits::kMaxStock)
            fail(u"La existencia supera el rango permitido.");

        // The average needs the stock and cost from before the movement, so it is worked out
        // before either is overwritten. Without a unit cost the stored cost stays.
        if (valid.unitCostCents) {
            const int64_t cost =
                ZeltoInventoryLimits::weightedCost(before, product->costCents(), valid.quantity, *valid.unitCostCents);
            if (!product->inventoryDetails)
                product->inventoryDetails = ZeltoProductInventoryDetails();
            product->inventoryDetails->costCents = cost;
        }
        product->stock = after;

        // The record keeps the name and both stock figures as they stand now, so it can be read
        // without the catalog.
        ZeltoInventoryMovement movement{valid, product->name, before, after, now()};
        if (!state.inventoryMovements)
            state.inventoryMovements.emplace();
        state.inventoryMovements->push_back(movement);
        return movement;
    });
}

// Adds a customer, or replaces the stored one when editing names an id.
ZeltoCustomer ZeltoDemoRegister::saveCustomer(const ZeltoCustomerInput& input, const std::optional<QString>& editing)
{
    const ZeltoCustomerInput valid = input.validated();
    if (editing && *editing == ZeltoCustomer::general().id)
        fail(u"Público general no se puede modificar.");
    return change([&](ZeltoDemoState& state) {
        // An edit keeps the id, which is what ties the customer to the open order and to past
        // sales.
        const ZeltoCustomer customer = valid.customer(editing ? *editing : ZeltoLocalText::newIdentifier());
        if (editing) {
            const auto stored = std::find_if(state.customers.begin(), state.customers.end(),
                                             [&](const ZeltoCustomer& c) { return c.id == *editing; });
            if (stored == state.customers.end())
                fail(u"No se encontró el cliente que intentas editar.");
            *stored = customer;
        } else {
            state.customers.push_back(customer);
        }
        // Saving a customer hands her to no sale: only choosing her for the
        // order does. An order already hers carries her new details.
        if (state.order.customer.id == customer.id)
            state.order.customer = customer;
        return customer;
    });
}

// Sales are matched by customer id, so those made before her details were edited are found too.
// They come in stored order, cancelled ones included, and the result is empty if there are none.
std::vector<ZeltoSale> ZeltoDemoRegister::purchaseHistory(const ZeltoCustomer& customer) const
{
    std::vector<ZeltoSale> purchases;
    for (const ZeltoSale& sale : m_state.sales)
        if (sale.order.customer.id == customer.id)
            purchases.push_back(sale);
    return purchases;
}
