#pragma once

#include <optional>

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

#include "connected/reports/ZeltoConnectedSaleSummary.h"
#include "connected/session/ZeltoConnectedAccount.h"
#include "support/tickets/wire/ZeltoConnectedSupportRoute.h"


// Reads whose query comes from what the user types: past sales, the help
// centre and the contact channels.
namespace ZeltoConnectedHistoryReads {

// One page of 30 of the branch's sales, searched and optionally filtered by
// status. invalidScope (nothing sent) for a trimmed search over 240 bytes,
// a page below 1 or the filter `unknown`.
QCoro::Task<QByteArray> saleHistory(ZeltoConnectedAccount& account, QString query, int64_t page,
                                    std::optional<ZeltoConnectedSaleSummary::Status> status, ZeltoConnectedScope scope,
                                    ZeltoCancelToken cancel = {});

// The help centre searched by `query`, or the contact channels, for the
// company and branch of the loaded context (invalidScope without one).
QCoro::Task<QByteArray> support(ZeltoConnectedAccount& account, ZeltoConnectedSupportRoute route, QString query,
                                ZeltoCancelToken cancel = {});

}  // namespace ZeltoConnectedHistoryReads
