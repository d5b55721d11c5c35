#pragma once

#include <QByteArray>

#include "support/FakeServiceMigrationJobs.h"

class FakeServiceShop;

// What a FakeServiceShop keeps of a free local business once its migration
// completed, from the archive its parts make (the migration file, whose
// business document travels as text): its catalog (a product whose SKU the
// shop already sells is that article; its photo kept once by content and
// served back), its customers but the walk-in one, its sales as orders of
// the branch marked as imported (their local folio and tax as sold there,
// nothing taken out of stock, counted by no shift of the shop), its closed
// shifts as imported closes, and what it held besides (held and current
// orders with the shop's ids of their articles and customer, its settings,
// its cash controls, its audit, its stock adjustments) as the imported
// records a register may browse. Every record is listed once in the shop's
// `migrated`, by the id it had in the local business.
namespace FakeServiceShopImport {

// Throws std::runtime_error when the archive is not a migration file.
void take(FakeServiceShop& shop, const FakeServiceMigrationJobs::Job& job, const QByteArray& archive);

}  // namespace FakeServiceShopImport
