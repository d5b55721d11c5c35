#pragma once

#include <optional>

#include <QString>

#include "domain/ZeltoLocalOperationPreferences.h"
#include "domain/ZeltoSale.h"
#include "migration/windows/ZeltoWindowsPictures.h"
#include "migration/windows/ZeltoWindowsSnapshot.h"

// Sales of a Windows edition file as local sales: a local order charged in
// one confirmed tender, whose every stated amount the local pricing gives
// again to the cent. The figures kept are always the local ones.
namespace ZeltoWindowsSales {

// Whether the file's totals agree exactly with those computed for `order`.
bool totalsMatch(const ZeltoWindowsBackup::Sale::Totals& totals, const ZeltoOrder& order,
                 const ZeltoTotals& calculated);

ZeltoSale sale(const ZeltoWindowsBackup::Sale& record, const ZeltoWindowsPictures::AssetTable& assets,
               const ZeltoLocalOperationPreferences& preferences, const std::optional<QString>& operatorName);

}  // namespace ZeltoWindowsSales
