#pragma once

#include "domain/ZeltoLocalOperationPreferences.h"
#include "domain/ZeltoOrder.h"
#include "migration/windows/ZeltoWindowsPictures.h"
#include "migration/windows/ZeltoWindowsSnapshot.h"

// Orders of a Windows edition file as local orders: only an ordinary order
// of the local register, whose lines carry no staff or appointments, is
// kept; the result has passed ZeltoOrder::validate().
namespace ZeltoWindowsOrders {

// A line whose base price differs from the price charged keeps the base
// price on its product and the charged one as its override.
ZeltoOrderLine line(const ZeltoWindowsBackup::Line& record, const ZeltoWindowsPictures::AssetTable& assets);

ZeltoOrder order(const ZeltoWindowsBackup::Order& record, const ZeltoWindowsPictures::AssetTable& assets,
                 const ZeltoLocalOperationPreferences& preferences);

}  // namespace ZeltoWindowsOrders
