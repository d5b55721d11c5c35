#pragma once

#include <cstdint>

#include <QPointer>
#include <QUuid>

#include <qcoro/qcorotask.h>

#include "connected/session/ZeltoConnectedContext.h"
#include "connected/session/ZeltoConnectedScope.h"
#include "entry/store/ZeltoQuickNumberItem.h"

class ZeltoConnectedAccount;
class ZeltoConnectedSaleModel;
class ZeltoQuickNumbers;

// What "Agregar por número" asks of one open register: the article a quick
// number names in the branch's numbers, priced as the order would charge
// it, and the action that adds it to the order the bar was opened for. Every
// step checks again that the register, the operator and the order are still
// those of the bar, so that nothing lands in another order.
struct ZeltoConnectedQuickNumberLookup {
    QPointer<ZeltoConnectedAccount> account;
    ZeltoConnectedScope scope;
    ZeltoConnectedContext context;
    QPointer<ZeltoConnectedSaleModel> sale;
    QPointer<ZeltoQuickNumbers> quickNumbers;

    // Throws ZeltoConnectedError (scope changed) or ZeltoError (order changed).
    void validate(const QUuid& orderID) const;

    // The article holding `number`. Throws the store's, the service's and
    // validate()'s failures; a product gone from the catalog has its own
    // message. Takes the lookup by value: the bar's task may outlive the
    // register that made it.
    static QCoro::Task<ZeltoQuickNumberItem> lookup(ZeltoConnectedQuickNumberLookup self, int64_t number,
                                                    QUuid orderID);
};
