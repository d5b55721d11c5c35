#pragma once

#include <QString>

class QWidget;

// What the every-screen walks of the sections do not find in the shops as
// they start: a payment method chosen in "Cobrar", a drawer counted by its
// notes and coins, a shift closed and its report, a customer who owes, a
// table's pre-check, a card charge waiting on the terminal. Each is made in
// the program as a person makes it and walked as a screen of its own, from
// wherever the walk left the program; no walk presses what would end the
// state it walks (closing the shift it counts).
namespace EveryScreenStates {

// A new free business sells nothing yet: a shift opened with a fund and two
// articles made in its inventory (their codes PAP-001 and PAP-002), as its
// owner does; then back to selling.
void openForBusiness();
// The two articles alone, in a business whose shift is open.
void stockTwoArticles();

// An order of two articles in the selling section, when it has none: the
// sheets of an order (checkout, line, discount) open only over one. `empty`
// names what an empty order shows, `add` the catalog's add buttons.
void orderOfTwo(const char* empty, const char* add);

// The local register of `window` (the demonstration or the free edition),
// its shift open: "Cobrar" with each method but cash chosen and the close
// counted by denominations; then, with a sale in cash and the shift closed,
// the sales and the history of closes with its report.
void walkLocal(QWidget& window, const QString& where);

// The connected register of `window`, signed in to a seeded shop with
// "Mesa 2" seated: "Cobrar" with card and with mixed payment chosen, the
// close counted by denominations, a customer's statement once she owes, the
// table and its pre-check; then, with the shift closed, its report.
void walkConnected(QWidget& window, const QString& where);

// The connected register while a card charge waits on the terminal (a
// service whose terminal never answers).
void walkCardWait(const QString& where);

}  // namespace EveryScreenStates
