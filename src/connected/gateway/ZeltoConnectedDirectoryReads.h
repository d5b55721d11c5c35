#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include "connected/catalog/ZeltoConnectedStockAvailability.h"
#include "connected/sale/wire/ZeltoConnectedServiceStaffOptions.h"
#include "connected/sale/wire/ZeltoConnectedTransferAttachment.h"
#include "connected/session/ZeltoConnectedAccount.h"

// What the register asks beside the catalog while an order is put together
// and charged: service staff, live stock, customers, and the upload of a
// file.
namespace ZeltoConnectedDirectoryReads {

// The staff the owner's user may name on a service line, in the service's
// order.
QCoro::Task<std::vector<ZeltoConnectedServiceStaff>> saleServiceStaff(ZeltoConnectedAccount& account,
                                                                      ZeltoConnectedOwner owner,
                                                                      ZeltoCancelToken cancel = {});

// The live stock of up to 500 articles, by product id; invalidScope (nothing
// sent) when `owner` is not the selling owner.
QCoro::Task<std::map<QString, ZeltoConnectedStockAvailability>> saleStock(ZeltoConnectedAccount& account,
                                                                          QStringList ids, ZeltoConnectedOwner owner,
                                                                          ZeltoCancelToken cancel = {});

// The branch's customers that match `query` (trimmed, at most 150
// characters); the register's own customer list when the directory answers
// 403.
QCoro::Task<QByteArray> saleCustomers(ZeltoConnectedAccount& account, QString query, ZeltoConnectedOwner owner,
                                      ZeltoCancelToken cancel = {});

// One customer with its last orders; invalidResponse for an id that is no
// service id, nothing sent.
QCoro::Task<QByteArray> saleCustomer(ZeltoConnectedAccount& account, QString id, ZeltoConnectedOwner owner,
                                     ZeltoCancelToken cancel = {});

// Uploads one transfer proof, already read and checked (60 s), and returns
// the service's asset id.
QCoro::Task<int64_t> saleUploadAttachment(ZeltoConnectedAccount& account, ZeltoConnectedTransferAttachment attachment,
                                          ZeltoConnectedOwner owner, ZeltoCancelToken cancel = {});

}  // namespace ZeltoConnectedDirectoryReads
