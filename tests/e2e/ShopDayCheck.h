#pragma once

#include <QStringList>

#include "platform/JsonValue.h"

// Holds what the program's screens showed during a day against what the
// fake service says it holds at the end (its dump), and names every
// difference and every double: a sale, payment, movement … that repeats the
// content of an earlier one, whatever its idempotency key.
//
// `shown` are the program's "shown WHAT VALUE..." lines:
//   shift-opened FUND | sale FOLIO METHOD TOTAL CHANGE OWED | withdrawal AMOUNT |
//   recovered FOLIO TOTAL | order-paid FOLIO TOTAL | listed FOLIO TOTAL | close EXPECTED COUNTED |
//   deposit AMOUNT | customer-payment AMOUNT CHANGE | inbox approvals|delivery empty|listed |
//   table NAME PARTS PAID LEFT | invoice-issuing|issued FOLIO TOTAL | invoice-cancelled FOLIO |
//   invoice-listed FOLIO TOTAL STATUS | invoice-recovery-offered FOLIO |
//   operator NAME ROLE | discount-requested AMOUNT | discount-approved ID | ticket FOLIO |
//   left-in-doubt FOLIO OWED | order-payment FOLIO AMOUNT
// with amounts as the screens print them ("$94.00"), invoice folios in
// their short form ("ZL-1A2B3C4D") and names with "_" for blanks.
namespace ShopDayCheck {

QStringList faults(const JsonValue& dump, const QStringList& shown);

// The ticket of the sale the screens printed ("ticket FOLIO"), as the
// receipt printer received it (`printed`, ESC/POS), against the service's
// order and the sale the screen showed: its folio, every line (name, SKU,
// quantity, unit price and amount), the total, the payments with what was
// received and the change, and the company's receipt logo dot for dot.
QStringList ticketFaults(const JsonValue& dump, const QStringList& shown, const QByteArray& printed);

// The ticket of the day's close as the receipt printer received it
// (`printed`), row by row against the service's last closed shift (a
// migrated one aside): each amount
// the service's, the sales, the customer credit and what was owed at the
// close as the day's orders add up, the rows adding up to "Ventas del
// turno" and to "Efectivo esperado", and the expected and counted cash the
// close's screen showed ("close EXPECTED COUNTED").
QStringList closeTicketFaults(const JsonValue& dump, const QStringList& shown, const QByteArray& printed);

}  // namespace ShopDayCheck
