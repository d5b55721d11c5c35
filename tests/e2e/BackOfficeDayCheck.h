#pragma once

#include <QStringList>

#include "platform/JsonValue.h"

// Holds what the program's screens showed during a back-office day against
// what the fake service holds at the end (its dump), and names every
// difference, every double the service counted by content and every part of
// a migration's copy it received twice.
//
// `shown` are the program's "shown WHAT VALUE..." lines:
//   category CATEGORY SUBCATEGORY | tax CODE PERCENT | operator EMAIL ROLE |
//   logo PRIMARY SECONDARY | stock SKU entry|exit QUANTITY BEFORE AFTER |
//   article SKU PRICE | customer FIRST LAST EMAIL | ticket TITLE... |
//   ticket-description TEXT... | ticket-file NAME SHA256 |
//   sale FOLIO METHOD TOTAL CHANGE OWED | local-business PRODUCTS CUSTOMERS SALES CLOSES |
//   migration RECEIPT UPLOADED / CHUNKS | imported-records ROWS PAGES
// with amounts as the screens print them ("$45.50"); a name of several
// words is a single value only where it comes last.
namespace BackOfficeDayCheck {

QStringList faults(const JsonValue& dump, const QStringList& shown);

}  // namespace BackOfficeDayCheck
