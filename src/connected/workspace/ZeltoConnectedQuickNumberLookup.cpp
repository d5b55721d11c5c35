/*
 * Turns a quick number into an item with a name, a formatted price and an add callback. validate
 * runs before the catalog read, after it and again when the item is added, because the scope, the
 * user or the order can change in each gap. Failures leave as exceptions.
 */
#include "connected/workspace/ZeltoConnectedQuickNumberLookup.h"

#include "connected/catalog/ZeltoConnectedCatalogClient.h"
#include "connected/sale/ZeltoConnectedSaleModel.h"
#include "connected/session/ZeltoCancelled.h"
#include "connected/session/ZeltoConnectedAccount.h"
#include "connected/session/ZeltoConnectedError.h"
#include "domain/ZeltoError.h"
#include "domain/ZeltoMoney.h"
#include "entry/store/ZeltoQuickNumberScope.h"
#include "entry/store/ZeltoQuickNumbers.h"

// The null test comes first because the later checks dereference both pointers.
void ZeltoConnectedQuickNumberLookup::validate(const QUuid& orderID) const
{
    if (!account || !sale)
        throw ZeltoCancelled();
    if (account->scope() != scope)
        throw ZeltoConnectedError::scopeChanged();
    const std::optional<ZeltoConnectedContext>& current = account->state().context;
    if (!current || current->user.id != context.user.id)
        throw ZeltoConnectedError::scopeChanged();
    if (sale->draftID() != orderID)
        throw ZeltoError::invalid(QStringLiteral("Cambió la orden. Abre de nuevo Agregar por número."));
}

// self is taken by value, so the coroutine keeps its own copy across the await.
QCoro::Task<ZeltoQuickNumberItem> ZeltoConnectedQuickNumberLookup::lookup(ZeltoConnectedQuickNumberLookup self,
                                                                         int64_t number, QUuid orderID)
{
    self.validate(orderID);
    if (!self.quickNumbers)
        throw ZeltoError::storage(QString::fromUtf8(ZeltoQuickNumbers::kUnreadable));
    const QString productID = self.quickNumbers->productID(
        number, ZeltoQuickNumberScope::connected(self.scope.tenantDocumentID, self.scope.branchID));

    ZeltoConnectedProduct product;
    try {
        const ZeltoConnectedCatalogClient client = ZeltoConnectedCatalogClient::over(*self.account);
        auto reading = client.product(self.scope, productID);
        product = co_await reading;
    } catch (const ZeltoConnectedError& error) {
        // Only a 404 gets its own text; other errors go on unchanged.
        if (error == ZeltoConnectedError::status(404))
            throw ZeltoError::invalid(QStringLiteral("El artículo asignado a ese número ya no está en el catálogo."));
        throw;
    }
    // The read took time: the order may have changed meanwhile.
    self.validate(orderID);

    // The price the order would charge: an edited price of the article's
    // line wins over the catalog's.
    int64_t priceCents = product.priceCents;
    // The first line with this id decides: with a catalog price of 5000, a line price of 4500
    // gives 4500, and a line without one leaves 5000.
    for (const ZeltoConnectedSaleLine& line : self.sale->catalogLines()) {
        if (line.id != productID)
            continue;
        if (line.unitPriceCents)
            priceCents = *line.unitPriceCents;
        break;
    }
    ZeltoQuickNumberItem item;
    item.name = product.name;
    item.price = ZeltoMoney::formatted(priceCents, self.context.tenant.currencyCode, self.context.tenant.locale);
    // The callback owns its copies and so works after the coroutine ends. It adds the product as
    // read; priceCents serves only the shown price.
    item.add = [self, product, orderID](int64_t quantity) {
        self.validate(orderID);
        self.sale->add(product, quantity);
    };
    co_return item;
}
