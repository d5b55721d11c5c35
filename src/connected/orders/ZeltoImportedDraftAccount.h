#pragma once

#include <vector>

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

#include "admin/ZeltoSettingsRequest.h"
#include "connected/sale/wire/ZeltoConnectedServiceStaffOptions.h"
#include "connected/session/ZeltoConnectedOwner.h"
#include "connected/session/ZeltoConnectedRequest.h"
#include "connected/session/ZeltoConnectedScope.h"

// What the adoption of an imported record asks of the connected account;
// the gateway fulfils it for the program, a test may stand in for it.
// Every operation acts only for `owner` and refuses any other identity.
class ZeltoImportedDraftAccount {
public:
    virtual ~ZeltoImportedDraftAccount() = default;

    // The operator selling in `scope`.
    virtual ZeltoConnectedOwner saleOwner(const ZeltoConnectedScope& scope) const = 0;
    // {"data": customer} of one customer; status(code) when refused.
    virtual QCoro::Task<QByteArray> saleCustomer(QString id, ZeltoConnectedOwner owner) = 0;
    // {"data": [customers]} of a search of the branch's customers.
    virtual QCoro::Task<QByteArray> saleCustomers(QString query, ZeltoConnectedOwner owner) = 0;
    // The staff members `owner` may name on service lines.
    virtual QCoro::Task<std::vector<ZeltoConnectedServiceStaff>> saleServiceStaff(ZeltoConnectedOwner owner) = 0;
    // One request of the settings allow-list; every status comes back with
    // its bytes. ZeltoConnectedSaleError::notSent when nothing of a write left.
    virtual QCoro::Task<ZeltoConnectedResponse> settingsRequest(ZeltoSettingsRequest request,
                                                                ZeltoConnectedOwner owner) = 0;
};
