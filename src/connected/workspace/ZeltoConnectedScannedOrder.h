#pragma once

#include <optional>
#include <vector>

#include <QString>

#include <qcoro/qcorotask.h>

#include "connected/reports/ZeltoConnectedSaleSummary.h"
#include "connected/session/ZeltoConnectedScope.h"

class ZeltoConnectedAccount;

// Finding an already sold order of the branch by the folio or document id
// that a scanner or a cashier typed.
namespace ZeltoConnectedScannedOrder {

// The code as the history is searched for it: white space, line breaks and
// "#" gone from both ends; none when nothing is left or more than 200 bytes
// of UTF-8 remain.
std::optional<QString> searchText(const QString& code);

// The first sale whose id is `text` exactly or whose folio is `text`
// ignoring case. Never a sale that merely came up in the search: an
// unrelated order must not open at the counter.
std::optional<QString> pick(const QString& text, const std::vector<ZeltoConnectedSaleSummary>& sales);

// The id of the sale `code` names, read from the first page of the
// branch's sales history; none, without a request, for a code that cannot
// be one. Failures of the read or of its reply are thrown.
QCoro::Task<std::optional<QString>> find(ZeltoConnectedAccount& account, ZeltoConnectedScope scope, QString code);

}  // namespace ZeltoConnectedScannedOrder
