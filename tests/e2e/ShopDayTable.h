#pragma once

#include <QStringList>

// A table of "Mesas de Vivid" split by its guests and paid at the register:
// each guest's part is priced on the table screen, handed to the sale and
// paid in cash, told as the register's "sale ..." line; then the table as
// the screen shows it once paid: "table NAME PARTS PAID LEFT", the sum of
// the guests' parts priced, and the account's paid and still pending
// amounts (NAME with "_" for its spaces).
class QWidget;

namespace ShopDayTable {

// "Mesas de Vivid" from the register, with `table` chosen in its list: the
// window of the tables.
QWidget& openTable(const QString& table);


// Guest n of `table` ("Comensal n") pays with received[n - 1].
void payByGuests(const QString& table, const QStringList& received);

}  // namespace ShopDayTable
