#pragma once

#include <QStringList>

#include "platform/JsonValue.h"

// Holds what the free local register's screens showed during a day against
// the business document as it was read from the stored file (FreeLocalFile),
// and names every difference: a sale confirmed on a screen that the file
// lacks or holds twice, a folio given to two sales (even to one a restore
// took back), a cancellation or a withdrawal the file does not hold, and a
// close whose expected cash is not what the screen said or not what the
// shift's own records add up to (its fund, the cash its sales took, cancelled
// or not, and its movements in and out).
//
// `shown` are the program's "shown WHAT VALUE..." lines, in order:
//   free-sale FOLIO METHOD TOTAL | free-cancelled FOLIO | free-withdrawal AMOUNT |
//   free-backup | free-restored | free-close EXPECTED COUNTED
// with amounts as the screens print them ("$94.00"). A sale shown after a
// backup and before the restore of that backup was taken back with it.
namespace FreeLocalDayCheck {

QStringList faults(const JsonValue& document, const QStringList& shown);

// The business of `document` as the fake service's dump holds it after its
// migration: one job, completed, no part uploaded twice; every article,
// customer (the walk-in one is every shop's), sale and closed shift of the
// file imported exactly once, by its id in the file; and `photos` distinct
// pictures, each kept once, the articles of one picture sharing it.
QStringList migrationFaults(const JsonValue& document, const JsonValue& dump, int photos);

}  // namespace FreeLocalDayCheck
