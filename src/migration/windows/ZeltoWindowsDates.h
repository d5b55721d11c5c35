#pragma once

#include <QString>

#include "platform/ZeltoClock.h"

// The two readings of the dates of a Windows edition file.
namespace ZeltoWindowsDates {

// An ISO 8601 moment of 20 to 35 bytes: date, "T", time with or without a
// fraction of the second, and "Z" or an offset written without a colon
// ("+0530"). Kept to the millisecond, as every local date is. Failure "Una
// fecha original no tiene el formato esperado." otherwise.
ZeltoDate date(const QString& text);

// A moment as date() reads it, else a Mexico City wall-clock time written
// "yyyy-MM-ddTHH:mm" (16 bytes) or "yyyy-MM-ddTHH:mm:ss" that writes back to
// the same text: a time the clocks skipped never does. Failure "La fecha de
// venta original no tiene el formato esperado." otherwise.
ZeltoDate userSaleDate(const QString& text);

}  // namespace ZeltoWindowsDates
