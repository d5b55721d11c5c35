#pragma once

#include <optional>
#include <unordered_map>
#include <deque>
#include <vector>

#include <QHash>
#include <QString>
#include <QUuid>

#include "domain/ZeltoInventoryMovement.h"
#include "domain/ZeltoSale.h"
#include "domain/ZeltoShift.h"
#include "migration/windows/ZeltoWindowsSnapshot.h"

// The cash and stock side of a Windows edition file: the cash-control audit,
// the open and closed shifts, whose expected cash must reconcile exactly
// with the close the file states, and the manual stock movements.
namespace ZeltoWindowsCash {

// The cash each shift kept from its sales, in sale order: the sales are
// grouped once, not scanned again per shift.
using ShiftCash = QHash<QUuid, std::vector<int64_t>>;
ShiftCash cashBySales(const std::deque<ZeltoSale>& sales);

// The controls by shift; a key that is no UUID, names no shift of the file
// or repeats one in another letter case is refused.
QHash<QUuid, const ZeltoWindowsBackup::CashControl*> controls(const ZeltoWindowsBackup::Snapshot& snapshot);

ZeltoCashMovement movement(const ZeltoWindowsBackup::Shift::Movement& record);

ZeltoShift shift(const ZeltoWindowsBackup::Shift& record, const ZeltoWindowsBackup::CashControl* control,
                 const ShiftCash& cash, bool isClosed);

// `names` gives the product's name by id; an unknown product keeps its id.
ZeltoInventoryMovement stockMovement(const ZeltoWindowsBackup::StockMovement& record,
                                     const QHash<QString, QString>& names);

}  // namespace ZeltoWindowsCash
