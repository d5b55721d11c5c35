/*
 * Holds what the screens told during a day, the "shown …" lines, against the dump of the service,
 * and the printed tickets against both. Each disagreement becomes one sentence in the returned
 * list, and an empty list means agreement. The day's check reads the lines once to compare them
 * one by one and to gather counts, shift openings and withdrawals, then again to gather the sales'
 * folios and totals, which the table and invoice checks need. Only after that does it compare the
 * counts and the gathered lists. The two ticket checks stand apart and decode the printed bytes
 * first.
 */
#include "e2e/ShopDayCheck.h"

#include <algorithm>
#include <map>

#include <QImage>

#include "connected/invoicing/ZeltoConnectedInvoiceSummary.h"
#include "domain/ZeltoMoney.h"
#include "e2e/DayDump.h"
#include "printing/ZeltoThermalCashClose.h"
#include "support/EscPosDecoder.h"

using namespace DayDump;

namespace {

// An amount of the dump as the screens print it; "-" for none.
QString money(const JsonValue& object, std::string_view key)
{
    // A missing, non-numeric or fractional amount ends as "-", which differs from a printed amount
    // and so shows up as a fault in the comparisons below. Zero is a value of its own and is
    // printed as an amount.
    const JsonValue* found = object.find(key);
    const std::optional<int64_t> cents = found && found->isNumber() ? found->exactInteger() : std::nullopt;
    return cents ? ZeltoMoney::formatted(*cents) : QStringLiteral("-");
}

// The result points into `state` and is null when no order has the folio, so callers test it
// before reading. The first match wins.
const JsonValue* orderOf(const JsonValue& state, const QString& folio)
{
    for (const JsonValue& order : rows(state, "orders"))
        if (text(order, "folio") == folio)
            return &order;
    return nullptr;
}

// The checkout's methods as the service names its payments.
QString serviceMethod(const QString& shown)
{
    // Only these two names differ between the two sides; the others, such as "cash", pass through
    // unchanged.
    if (shown == QLatin1String("card"))
        return QStringLiteral("credit_card");
    if (shown == QLatin1String("credit"))
        return QStringLiteral("store_credit");
    return shown;
}

// The service's invoices whose folio reads as `shown` on the screens.
std::vector<const JsonValue*> invoicesOf(const JsonValue& state, const QString& shown)
{
    // All matches are gathered because the caller counts them: none, one and several mean
    // different things to it.
    std::vector<const JsonValue*> found;
    for (const JsonValue& invoice : rows(state, "invoices"))
        if (ZeltoConnectedInvoiceSummary::readableFolio(text(invoice, "folio")) == shown)
            found.push_back(&invoice);
    return found;
}

// A table the screens showed paid, "table NAME PARTS PAID LEFT", against the
// service's account: paid in full, each centavo once, by the sales shown.
QStringList tableFaults(const JsonValue& state, const QStringList& word, const QStringList& folios)
{
    // The line carries the name as one word, so "Mesa_4" is turned back into "Mesa 4" before the
    // lookup.
    const QString name = QString(word[2]).replace(QLatin1Char('_'), QLatin1Char(' '));
    const JsonValue* account = nullptr;
    // The loop does not stop at a match, so with two tables of one name the later is the one
    // checked.
    for (const JsonValue& table : rows(state, "tables"))
        account = text(table, "tableName") == name ? &table : account;
    if (!account)
        return {QStringLiteral("%1: no such table at the service").arg(name)};
    // Ordered and left are summed unit by unit through rounds and lines; paid comes from the
    // receipts. Being separate sources, they can be held against each other.
    QStringList found;
    int64_t ordered = 0;
    int64_t left = 0;
    for (const JsonValue& round : rows(*account, "rounds"))
        for (const JsonValue& line : rows(round, "lines"))
            for (const JsonValue& unit : rows(line, "units")) {
                ordered += whole(unit, "originalCents");
                left += whole(unit, "remainingCents");
            }
    int64_t paid = 0;
    QStringList orders;
    for (const JsonValue& receipt : rows(*account, "receipts")) {
        paid += whole(receipt, "paidCents");
        // An order may settle a table once. The document id is compared here, while the folio
        // below is what the screens could show.
        if (orders.contains(text(receipt, "orderDocumentId")))
            found << QStringLiteral("%1: order %2 paid it twice").arg(name, text(receipt, "orderDocumentId"));
        orders << text(receipt, "orderDocumentId");
        if (!folios.contains(text(receipt, "orderNumber")))
            found << QStringLiteral("%1: paid by %2, a sale no screen showed").arg(name, text(receipt, "orderNumber"));
    }
    // The sum of the parts, the amount paid on the screen, the receipts and the units ordered must
    // all be one amount. With 30000 cents ordered and two receipts of 15000, `paid` is 30000 and
    // `left` 0, and the screen must print 30000 cents for both parts and paid. Because `left` has
    // to be 0, the last word must be a printed zero.
    if (word[3] != word[4] || ZeltoMoney::formatted(paid) != word[4] || paid != ordered || left != 0
        || ZeltoMoney::formatted(left) != word[5])
        found << QStringLiteral("%1: parts of %2, %3 paid and %4 left on the screen; %5 ordered, %6 paid and %7 left at the service")
                     .arg(name, word[3], word[4], word[5], ZeltoMoney::formatted(ordered), ZeltoMoney::formatted(paid),
                          ZeltoMoney::formatted(left));
    return found;
}

// The invoices the screens showed ("invoice-…" lines) against the
// service's: each issue made at most once, as priced, for one of the day's
// sales; a cancellation done; the list as the service holds it.
QStringList invoiceFaults(const JsonValue& state, const QStringList& shown, const QStringList& totals)
{
    QStringList found;
    // Folios gathered from the screens' lines, for the way back after the loop: from the service's
    // invoices to the screens.
    QStringList issuing;
    QStringList listed;
    for (const QString& line : shown) {
        const QStringList word = line.split(QLatin1Char(' '));
        if (word.size() < 3 || word[0] != QLatin1String("shown") || !word[1].startsWith(QLatin1String("invoice-")))
            continue;
        const QString& what = word[1];
        const QString& folio = word[2];
        const std::vector<const JsonValue*> held = invoicesOf(state, folio);
        // An issue that left no invoice is accepted here; two or more for one folio are not. The
        // total is compared as text with the totals of the day's sales, since the invoice itself
        // may not exist.
        if (what == QLatin1String("invoice-issuing") && word.size() == 4) {
            issuing << folio;
            if (held.size() > 1)
                found << QStringLiteral("%1: %2 invoices at the service").arg(folio).arg(held.size());
            if (!totals.contains(word[3]))
                found << QStringLiteral("%1: a total of %2, which no sale of the day had").arg(folio, word[3]);
        } else if (what == QLatin1String("invoice-recovery-offered")) {
            // An offer to recover says nothing about how many invoices there are, so the line is
            // passed over before the count below is demanded.
            continue;
        } else if (held.size() != 1) {
            // Every remaining kind of line needs exactly one invoice. The branches after this one
            // rely on that when they call `held.front()`.
            found << QStringLiteral("%1: %2 shown, %3 invoices at the service").arg(folio, what).arg(held.size());
        } else if ((what == QLatin1String("invoice-issued") || what == QLatin1String("invoice-listed")) && word.size() >= 4
                   && money(*held.front(), "totalCents") != word[3]) {
            // A wrong total ends the checks of its line, so the state is compared only when the
            // total agrees. The next branch compares two yes-or-no answers, cancelled on the
            // screen and cancelled at the service, so it catches a difference in either direction.
            // An "invoice-cancelled" line counts as cancelled by itself, a listed one only if its
            // fifth word is "Cancelada".
            found << QStringLiteral("%1: a total of %2 on the screen, %3 at the service")
                         .arg(folio, word[3], money(*held.front(), "totalCents"));
        } else if ((what == QLatin1String("invoice-cancelled") || what == QLatin1String("invoice-listed"))
                   && (what == QLatin1String("invoice-cancelled") || word.value(4) == QLatin1String("Cancelada"))
                          != (text(*held.front(), "status") == QLatin1String("cancelled"))) {
            // The day ends with what the screens showed last: a cancelled
            // invoice is cancelled at the service, a listed one as listed.
            found << QStringLiteral("%1: shown %2, %3 at the service")
                         .arg(folio, word.value(4, QStringLiteral("Cancelada")), text(*held.front(), "status"));
        }
        // Noted even when the line had a fault, so a wrong entry is not also reported as one
        // missing from the list.
        if (what == QLatin1String("invoice-listed"))
            listed << folio;
    }
    // The way back: an invoice that the service holds must have been issued from some screen,
    // which the loop over the shown lines cannot find out.
    for (const JsonValue& invoice : rows(state, "invoices")) {
        const QString folio = ZeltoConnectedInvoiceSummary::readableFolio(text(invoice, "folio"));
        if (!issuing.contains(folio))
            found << QStringLiteral("%1: at the service, issued from no screen").arg(folio);
        // An empty `listed` means no list was shown that day, and then nothing is asked of it.
        // Once a list was shown, a folio must be on it exactly once: 0 is an omission, 2 a
        // repetition.
        if (!listed.isEmpty() && listed.count(folio) != 1)
            found << QStringLiteral("%1: listed %2 times").arg(folio).arg(listed.count(folio));
    }
    return found;
}

// A discount a manager authorised on the screen ("discount-approved ID"):
// asked by the operator of the sales role the screens named, for the amount
// she asked, authorised, and used by exactly one sale.
QStringList approvalFaults(const JsonValue& state, const QStringList& shown, const QString& id)
{
    const JsonValue* approval = nullptr;
    for (const JsonValue& each : rows(state, "approvals"))
        approval = text(each, "documentId") == id ? &each : approval;
    // Without the request there is nothing to compare, so this one fault stands for the rest.
    if (!approval)
        return {QStringLiteral("%1: no such discount request at the service").arg(id)};
    QStringList found;
    QString cashier;
    QString asked;
    // Later lines replace earlier ones, so the last sales operator and the last amount asked are
    // what count. `value` gives an empty word past the end, which lets short lines through without
    // a size check.
    for (const QString& line : shown) {
        const QStringList word = line.split(QLatin1Char(' '));
        if (word.value(1) == QLatin1String("operator") && word.value(3) == QLatin1String("ventas"))
            cashier = QString(word.value(2)).replace(QLatin1Char('_'), QLatin1Char(' '));
        if (word.value(1) == QLatin1String("discount-requested"))
            asked = word.value(2);
    }
    const JsonValue* requester = approval->find("requester");
    // With no sales operator on the screens the request cannot be matched to anyone, and that is a
    // fault even if the service names a requester.
    if (cashier.isEmpty() || !requester || text(*requester, "name") != cashier)
        found << QStringLiteral("%1: asked by %2 at the service, the cashier on the screen was %3")
                     .arg(id, requester ? text(*requester, "name") : QStringLiteral("nobody"), cashier);
    if (money(*approval, "discountCents") != asked)
        found << QStringLiteral("%1: %2 asked on the screen, %3 at the service").arg(id, asked, money(*approval, "discountCents"));
    // Authorised is not enough: the status has to have moved on to "consumed", which the count of
    // orders below then confirms from the other side.
    if (text(*approval, "status") != QLatin1String("consumed"))
        found << QStringLiteral("%1: %2 at the service, not used by its sale").arg(id, text(*approval, "status"));
    // Counted over all orders so that both a discount nobody used and one used twice are found.
    // The trailing underscore keeps the name apart from the keyword `using`.
    int64_t using_ = 0;
    for (const JsonValue& order : rows(state, "orders"))
        using_ += text(order, "discountApproval") == id ? 1 : 0;
    if (using_ != 1)
        found << QStringLiteral("%1: used by %2 sales at the service").arg(id, QString::number(using_));
    return found;
}

// What the screens showed paid on account of the order `folio` from its
// sheet ("order-payment FOLIO AMOUNT"), in cents.
int64_t paidOnItsSheet(const QStringList& shown, const QString& folio)
{
    int64_t paid = 0;
    // The blank after the folio keeps "12" from also matching "123". Split at blanks, the line has
    // the amount in field 3, counted from 0, and several payments add up.
    for (const QString& line : shown.filter(QStringLiteral("shown order-payment ") + folio + QLatin1Char(' ')))
        paid += printedCents(line.section(QLatin1Char(' '), 3, 3)).value_or(0);
    return paid;
}

// A payment on account the screens showed made from an order's sheet: the
// service holds it on that order, as a payment on account.
QStringList orderPaymentFaults(const JsonValue& state, const QStringList& word)
{
    const JsonValue* order = orderOf(state, word[2]);
    bool held = false;
    // A missing order gives an empty list of payments, so it ends in the same fault as a missing
    // payment.
    for (const JsonValue& payment : order ? rows(*order, "payments") : JsonValue::Array{})
        held = held || (text(payment, "purpose") == QLatin1String("credit_settlement") && money(payment, "amountCents") == word[3]);
    if (held)
        return {};
    return {QStringLiteral("%1: %2 paid on account on the screen, not at the service").arg(word[2], word[3])};
}

}  // namespace

namespace ShopDayCheck {

QStringList faults(const JsonValue& dump, const QStringList& shown)
{
    // Taken first, so that what the dump reports by itself is kept even when it holds no state and
    // the comparison stops early.
    QStringList found = serviceFaults(dump);

    const JsonValue* state = dump.find("state");
    if (!state)
        return found << QStringLiteral("the dump holds no state");
    // Payments on account settle the oldest sales owed first.
    int64_t paidOnAccount = 0;
    // The whole day's payments on account are summed before any sale is looked at, because a
    // payment is shown after the sales it settles. An amount that cannot be read adds 0 here.
    for (const QString& line : shown)
        if (line.startsWith(QLatin1String("shown customer-payment ")))
            paidOnAccount += printedCents(line.split(QLatin1Char(' ')).value(2)).value_or(0);
    int sales = 0;
    QStringList openings;
    QStringList withdrawals;
    for (const QString& line : shown) {
        const QStringList word = line.split(QLatin1Char(' '));
        if (word.size() < 3 || word[0] != QLatin1String("shown"))
            continue;
        const QString& what = word[1];
        // A sale line has seven words: "shown", "sale", folio, method, total, change and what is
        // left to pay. The other two kinds have four, with the total right after the folio, and
        // are taken as fully paid.
        if ((what == QLatin1String("sale") && word.size() == 7)
            || ((what == QLatin1String("recovered") || what == QLatin1String("order-paid")) && word.size() == 4)) {
            // Counted before the order is looked up, so that the number stands for what the
            // screens showed and not for what was found.
            ++sales;
            const QString& folio = word[2];
            const JsonValue* order = orderOf(*state, folio);
            if (!order) {
                found << QStringLiteral("%1: no such order at the service").arg(folio);
                continue;
            }
            const QString total = what == QLatin1String("sale") ? word[4] : word[3];
            if (money(*order, "totalCents") != total)
                found << QStringLiteral("%1: the screen showed a total of %2, the service holds %3")
                             .arg(folio, total, money(*order, "totalCents"));
            // What is left to pay: the receipt's "Saldo por cobrar"; none
            // left, the order is complete.
            QString owed = what == QLatin1String("sale") ? word[6] : ZeltoMoney::formatted(0);
            // The sum is used up sale by sale in the order shown, which has to be oldest first.
            // With 5000 paid on account, a sale owing 3000 takes 3000 and owes nothing; a next one
            // owing 4000 takes the remaining 2000 and still owes 2000.
            if (const int64_t due = printedCents(owed).value_or(0); due > 0 && paidOnAccount > 0) {
                const int64_t settled = std::min(due, paidOnAccount);
                paidOnAccount -= settled;
                owed = ZeltoMoney::formatted(due - settled);
            }
            // Decided after the settlement above, so a credit sale paid off later must be complete
            // as well. While something is owed, the status is not checked.
            const bool paid = owed == ZeltoMoney::formatted(0);
            if (money(*order, "remainingCents") != owed || (paid && text(*order, "status") != QLatin1String("complete")))
                found << QStringLiteral("%1: %2 left to pay on the screen, %3 with %4 at the service")
                             .arg(folio, owed, text(*order, "status"), money(*order, "remainingCents"));
            // A sale on a customer's account names her.
            if (what == QLatin1String("sale") && word[3] == QLatin1String("credit") && text(*order, "customer").isEmpty())
                found << QStringLiteral("%1: on account of no customer at the service").arg(folio);
            if (what == QLatin1String("sale")) {
                QStringList methods;
                for (const JsonValue& payment : rows(*order, "payments"))
                    methods << text(payment, "method");
                // A sale on account may be paid on account later; its own
                // payment is the first.
                const bool onAccount = word[3] == QLatin1String("credit");
                // A mixed payment is two payments or more, of its tenders.
                const bool mixed = word[3] == QLatin1String("mixed");
                // A mixed sale needs two payments or more and their methods are not compared.
                // Otherwise the first payment has to be of the shown method, and it must be the
                // only one unless the sale was on account. A "credit" sale with "store_credit"
                // followed by "cash" therefore passes, and a "card" sale with the same second
                // payment does not.
                if (mixed ? methods.size() < 2
                          : methods.value(0) != serviceMethod(word[3]) || (!onAccount && methods.size() != 1))
                    found << QStringLiteral("%1: paid %2 on the screen, %3 at the service")
                                 .arg(folio, word[3], methods.join(QLatin1Char(',')));
            }
        } else if (what == QLatin1String("left-in-doubt") && word.size() == 4) {
            // A card charge left in doubt: its order stays owing the card
            // part, which no payment of the service covers.
            ++sales;
            // May be null; the lines below then work with no payments, and the condition reports
            // the missing order.
            const JsonValue* order = orderOf(*state, word[2]);
            QStringList methods;
            for (const JsonValue& payment : order ? rows(*order, "payments") : JsonValue::Array{})
                methods << text(payment, "method");
            // Less what was paid on account from its sheet since.
            const QString owed =
                ZeltoMoney::formatted(printedCents(word[3]).value_or(0) - paidOnItsSheet(shown, word[2]));
            // If 10000 was left in doubt and 4000 was since paid from the sheet, the service must
            // hold 6000. Any card payment on the order is a fault, because it would mean that the
            // charge was settled after all.
            if (!order || money(*order, "remainingCents") != owed || methods.contains(QStringLiteral("credit_card")))
                found << QStringLiteral("%1: left owing %2 on the screen; at the service %3 owed, paid by %4")
                             .arg(word[2], owed, order ? money(*order, "remainingCents") : QStringLiteral("nothing"),
                                  methods.isEmpty() ? QStringLiteral("nothing") : methods.join(QLatin1Char(',')));
        } else if (what == QLatin1String("order-payment") && word.size() == 4) {
            found << orderPaymentFaults(*state, word);
        } else if (what == QLatin1String("quoted-order") || what == QLatin1String("quoted-charge-asked")) {
            // The counter's order names the order its quote became.
            if (shown.filter(QStringLiteral("shown order-paid ") + word[2] + QLatin1Char(' ')).isEmpty())
                found << QStringLiteral("%1: named by the counter's order, no quote became it").arg(word[2]);
        } else if (what == QLatin1String("listed") && word.size() == 4) {
            // The list is checked by total alone; a missing order and a wrong total give the same
            // fault.
            const JsonValue* order = orderOf(*state, word[2]);
            if (!order || money(*order, "totalCents") != word[3])
                found << QStringLiteral("%1: listed with %2, the service holds %3")
                             .arg(word[2], word[3], order ? money(*order, "totalCents") : QStringLiteral("nothing"));
        } else if (what == QLatin1String("inbox") && word.size() == 4) {
            // A manager's inbox lists the requests waiting for a decision.
            bool empty = rows(*state, "delivery").empty();
            // Other inboxes are judged by whether there are deliveries at all. For approvals the
            // list may hold decided requests, so only a pending one makes the inbox count as not
            // empty.
            if (word[2] == QLatin1String("approvals")) {
                empty = true;
                for (const JsonValue& approval : rows(*state, "approvals"))
                    empty = empty && text(approval, "status") != QLatin1String("pending");
            }
            // Compares two yes-or-no answers, so an inbox shown empty over waiting requests and
            // one shown full over none are both found.
            if (empty != (word[3] == QLatin1String("empty")))
                found << QStringLiteral("the %1 inbox showed %2, the service holds %3")
                             .arg(word[2], word[3], empty ? QStringLiteral("none") : QStringLiteral("some"));
        } else if (what == QLatin1String("customer-payment")) {
            // The service's own line for it: "customer-payment ID: 20.00 from cus-1 …".
            const QString amount = QStringLiteral(": %1 from ").arg(ZeltoMoney::input(printedCents(word[2]).value_or(0)));
            // The service's writes are lines of text, so the amount is searched with its
            // surroundings: ": 20.00 from " does not match inside ": 120.00 from ".
            bool matched = false;
            for (const JsonValue& write : rows(dump, "writes"))
                matched = matched || (write.toQString().startsWith(QLatin1String("customer-payment ")) && write.toQString().contains(amount));
            if (!matched)
                found << QStringLiteral("no payment on account of %1 at the service").arg(word[2]);
        } else if (what == QLatin1String("shift-opened")) {
            // Only gathered here. The order of the openings matters, as it does for the
            // withdrawals, since both lists are compared whole once all lines are read.
            openings << word[2];
        } else if (what == QLatin1String("withdrawal")) {
            withdrawals << word[2];
        } else if (what == QLatin1String("deposit")) {
            // One shift with this deposit is enough; the line does not say which shift it belongs
            // to.
            bool matched = false;
            for (const JsonValue& shift : rows(*state, "cashShifts"))
                matched = matched || money(shift, "depositCents") == word[2];
            if (!matched)
                found << QStringLiteral("no close declared a deposit of %1 at the service").arg(word[2]);
        } else if (what == QLatin1String("discount-approved") && word.size() == 3) {
            found << approvalFaults(*state, shown, word[2]);
        } else if (what == QLatin1String("close") && word.size() == 4) {
            // Status, expected and counted must match on one and the same shift. Amounts found on
            // two different shifts do not make a match.
            bool matched = false;
            for (const JsonValue& shift : rows(*state, "cashShifts"))
                matched = matched || (text(shift, "status") == QLatin1String("closed") && money(shift, "expectedCents") == word[2]
                                      && money(shift, "countedCents") == word[3]);
            if (!matched)
                found << QStringLiteral("no closed shift expected %1 and counted %2 at the service").arg(word[2], word[3]);
        }
    }
    // The day's sales as the screens showed them: their folios and totals.
    QStringList folios;
    QStringList totals;
    // A second reading, because tables and invoices may be shown before the sales they refer to.
    // Charges left in doubt are left out, so their folios and totals cannot vouch for a table or
    // an invoice.
    for (const QString& line : shown) {
        const QStringList word = line.split(QLatin1Char(' '));
        if (word.size() >= 4 && (word[1] == QLatin1String("sale") || word[1] == QLatin1String("recovered")
                                 || word[1] == QLatin1String("order-paid"))) {
            folios << word[2];
            // The total is the fifth word of a sale, after its method, and the fourth word of the
            // other two kinds.
            totals << (word[1] == QLatin1String("sale") ? word.value(4) : word[3]);
        }
    }
    // Five blanks make six words, which is what the table check needs to read up to index 5.
    for (const QString& line : shown)
        if (line.startsWith(QLatin1String("shown table ")) && line.count(QLatin1Char(' ')) == 5)
            found << tableFaults(*state, line.split(QLatin1Char(' ')), folios);
    found << invoiceFaults(*state, shown, totals);
    // Finds orders that no screen showed, which the checks line by line cannot see.
    if (const qsizetype orders = rows(*state, "orders").size(); orders != sales)
        found << QStringLiteral("%1 sales shown, %2 orders at the service").arg(sales).arg(orders);

    QStringList opened;
    QStringList withdrawn;
    // Shifts and movements are gathered in the dump's order, amounts as printed, to match the
    // lists built from the screens.
    for (const JsonValue& shift : rows(*state, "cashShifts")) {
        opened << money(shift, "openingCents");
        for (const JsonValue& movement : rows(shift, "movements"))
            if (text(movement, "kind") == QLatin1String("withdraw"))
                withdrawn << money(movement, "cents");
    }
    // List equality includes order and number, so a swapped, repeated or missing opening is a
    // fault even if the sums agree.
    if (opened != openings)
        found << QStringLiteral("shifts opened with %1 on the screen, %2 at the service")
                     .arg(openings.join(QLatin1Char(',')), opened.join(QLatin1Char(',')));
    if (withdrawn != withdrawals)
        found << QStringLiteral("withdrawals of %1 on the screen, %2 at the service")
                     .arg(withdrawals.join(QLatin1Char(',')), withdrawn.join(QLatin1Char(',')));
    return found;
}

}  // namespace ShopDayCheck

namespace ShopDayCheck {

QStringList ticketFaults(const JsonValue& dump, const QStringList& shown, const QByteArray& printed)
{
    QString folio;
    QStringList sale;
    // The last ticket line wins, so `printed` has to be the bytes of that last ticket.
    for (const QString& line : shown)
        if (line.startsWith(QLatin1String("shown ticket ")))
            folio = line.section(QLatin1Char(' '), 2, 2);
    for (const QString& line : shown)
        if (line.startsWith(QLatin1String("shown sale ") + folio + QLatin1Char(' ')))
            sale = line.split(QLatin1Char(' '));
    const JsonValue* state = dump.find("state");
    const JsonValue* order = state && !folio.isEmpty() ? orderOf(*state, folio) : nullptr;
    // The size check also protects `sale[4]` and `sale[5]`, read further down. Past this point
    // `state` is known not to be null, since an order was found in it.
    if (!order || sale.size() != 7)
        return {QStringLiteral("no ticket of a sale the screens showed and the service holds (%1)").arg(folio)};
    EscPosTicket ticket;
    try {
        // A ticket that cannot be decoded becomes a fault in the list, so the exception does not
        // end the caller's run.
        ticket = decodeEscPos(printed);
    } catch (const EscPosError& error) {
        return {QStringLiteral("the printed ticket does not decode: %1").arg(QString::fromUtf8(error.what()))};
    }
    // Rows as read, their aligning blanks folded.
    QStringList rowsRead;
    // Amounts are pushed to the right with blanks, so "TOTAL" and its amount are brought back to a
    // single blank between them before rows are compared.
    for (const QString& row : ticket.lines())
        rowsRead << row.simplified();
    // The rows the ticket must have, built from the service's order. They are looked up one by
    // one, so neither their order on the paper nor extra rows matter.
    QStringList wanted{QStringLiteral("Orden ") + folio};
    for (const JsonValue& line : rows(*order, "lines")) {
        // Two units at 1500 cents give the row "2 x" with 1500 and then 3000 printed as amounts.
        // The line's total is worked out here and not read from the dump, so the ticket's
        // multiplication is checked too.
        const int64_t quantity = whole(line, "qty");
        wanted << text(line, "name") << QStringLiteral("SKU: ") + text(line, "sku")
               << QStringLiteral("%1 x %2 %3")
                      .arg(QString::number(quantity), money(line, "priceCents"),
                           ZeltoMoney::formatted(quantity * whole(line, "priceCents")));
    }
    wanted << QStringLiteral("TOTAL ") + money(*order, "totalCents") << QStringLiteral("Pagos");
    for (const JsonValue& payment : rows(*order, "payments")) {
        // Stops the whole check at once, because the rows for what was received and given back
        // below make sense for cash alone.
        if (text(payment, "method") != QLatin1String("cash"))
            return {QStringLiteral("%1: a payment in %2, which this check cannot read").arg(folio, text(payment, "method"))};
        wanted << QStringLiteral("Efectivo ") + money(payment, "amountCents");
    }
    // What the customer handed over, as the sale's screen showed it.
    const std::optional<int64_t> total = printedCents(sale[4]);
    // A total of 8500 and a change of 1500 mean that 10000 was handed over, and that is the amount
    // the "Recibido" row must print.
    const std::optional<int64_t> change = printedCents(sale[5]);
    wanted << QStringLiteral("Recibido ") + ZeltoMoney::formatted(total.value_or(0) + change.value_or(0))
           << QStringLiteral("Cambio ") + sale[5];
    QStringList found;
    for (const QString& row : wanted)
        if (!rowsRead.contains(row))
            found << QStringLiteral("%1: the ticket has no row «%2»").arg(folio, row);

    // The logo, a picture of black and white only, printed dot for dot.
    const JsonValue* brand = state->find("branding");
    // What follows the first comma is the base64 text; the part before it is the header of a data
    // URL. Without a comma nothing is left to decode, and the picture is null.
    const QString logo = brand ? text(*brand, "logo_thermal_base64") : QString();
    const QImage picture = QImage::fromData(QByteArray::fromBase64(logo.section(QLatin1Char(','), 1).toLatin1()));
    const EscPosItem* raster = ticket.first(EscPosItem::Kind::raster);
    // Either lack ends the check, since there would be nothing to compare dot by dot. When both
    // are missing, the ticket's is the one told.
    if (picture.isNull() || !raster) {
        found << QStringLiteral("%1: %2").arg(folio, raster ? QStringLiteral("the service holds no receipt logo")
                                                            : QStringLiteral("the ticket has no logo"));
        return found;
    }
    // The raster's width is in bytes of eight dots, rounded up: a picture 100 dots wide needs (100
    // + 7) / 8 = 13 bytes, or 104 dots. The sizes must agree before the loop below, which indexes
    // the raster by the picture's coordinates.
    if (raster->value != (picture.width() + 7) / 8 || raster->rows != picture.height()) {
        found << QStringLiteral("%1: a logo of %2 × %3 dots printed, the company's is %4 × %5")
                     .arg(folio)
                     .arg(raster->value * 8)
                     .arg(raster->rows)
                     .arg(picture.width())
                     .arg(picture.height());
        return found;
    }
    int64_t differing = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            // The threshold splits the 256 grey levels in half, so each pixel is either dark or
            // not, like a printed dot.
            const bool dark = qGray(picture.pixel(x, y)) < 128;
            // The leftmost dot is the highest bit of its byte. For x = 10 the byte is number 1 of
            // the row and the mask 0x80 >> 2, which is 0x20. Dots that merely fill up a row's last
            // byte are not compared.
            const bool dot = uchar(raster->bytes.at(y * raster->value + x / 8)) & (0x80 >> (x % 8));
            differing += dark != dot ? 1 : 0;
        }
    if (differing > 0)
        found << QStringLiteral("%1: %2 dots of the logo differ from the company's").arg(folio, QString::number(differing));
    return found;
}

QStringList closeTicketFaults(const JsonValue& dump, const QStringList& shown, const QByteArray& printed)
{
    const JsonValue* state = dump.find("state");
    const JsonValue* shift = nullptr;
    // No early exit, so the last closed shift in the dump is the one checked. Imported shifts are
    // passed over.
    if (state)
        for (const JsonValue& each : rows(*state, "cashShifts"))
            if (text(each, "status") == QLatin1String("closed") && !(each.find("imported") && each.find("imported")->toBool()))
                shift = &each;
    if (!shift)
        return {QStringLiteral("the close's ticket: no closed shift at the service")};
    EscPosTicket ticket;
    try {
        ticket = decodeEscPos(printed);
    } catch (const EscPosError& error) {
        return {QStringLiteral("the close's ticket does not decode: %1").arg(QString::fromUtf8(error.what()))};
    }
    QStringList rowsRead;
    for (const QString& row : ticket.lines())
        rowsRead << row.simplified();
    // Without this heading the paper is not a close, and going on would only add one missing row
    // after another.
    if (!rowsRead.contains(QStringLiteral("CIERRE DE CAJA")))
        return {QStringLiteral("the close's ticket: no «CIERRE DE CAJA» among %1 rows").arg(rowsRead.size())};
    QStringList found;
    // The amount of the row `label`, read as printed.
    const auto printedRow = [&](const QString& label) -> std::optional<int64_t> {
        // The blank after the label is not enough to tell "Efectivo" from "Efectivo esperado",
        // which begins the same way. There the rest starts with another word; when `printedCents`
        // reads no amount from it, the loop goes on to the next row.
        for (const QString& row : rowsRead) {
            if (!row.startsWith(label + u' ') || row.count(u'$') != 1)
                continue;
            const QString amount = row.mid(label.size() + 1);
            // The sign is taken off before the amount is read and put back on the result, as the
            // difference and the net movements can be below zero.
            const bool negative = amount.startsWith(u'-');
            if (const std::optional<int64_t> cents = printedCents(negative ? amount.mid(1) : amount))
                return negative ? -*cents : *cents;
        }
        // The fault is recorded here, so the caller only has to skip an empty result.
        found << QStringLiteral("the close's ticket has no row «%1»").arg(label);
        return std::nullopt;
    };
    const JsonValue* sales = shift->find("sales");
    // A shift without a "sales" object counts as zero in each of these figures, and the ticket
    // must then print zeros.
    const auto figure = [&](std::string_view key) { return sales ? whole(*sales, key) : int64_t(0); };
    // A net sum: withdrawals count as negative and every other kind as positive, so 5000 put in
    // and 2000 taken out give 3000.
    int64_t movements = 0;
    for (const JsonValue& movement : rows(*shift, "movements"))
        movements += (text(movement, "kind") == QLatin1String("withdraw") ? -1 : 1) * whole(movement, "cents");

    // What the shift's orders hold: their totals, what they charged to
    // customer credit, and what those paid otherwise still owe.
    const QDateTime opened = QDateTime::fromString(text(*shift, "openedAt"), Qt::ISODateWithMs);
    const QDateTime closed = QDateTime::fromString(text(*shift, "closedAt"), Qt::ISODateWithMs);
    int64_t sold = 0;
    int64_t credit = 0;
    int64_t owed = 0;
    for (const JsonValue& order : rows(*state, "orders")) {
        const QDateTime at = QDateTime::fromString(text(order, "createdAt"), Qt::ISODateWithMs);
        // Both ends of the shift belong to it. Canceled orders are left out of all three sums.
        if (at < opened || at > closed || text(order, "status") == QLatin1String("canceled"))
            continue;
        sold += whole(order, "totalCents");
        int64_t charged = 0;
        for (const JsonValue& payment : rows(order, "payments"))
            if (text(payment, "method") == QLatin1String("store_credit"))
                charged += whole(payment, "amountCents");
        credit += charged;
        // An order with any store credit adds nothing here, because its debt is already in
        // `credit`. An order of 10000 charged wholly to credit and still unpaid gives credit 10000
        // and owed 0, so the two rows do not count it twice.
        if (charged == 0)
            owed += whole(order, "remainingCents");
    }

    // One row of the ticket with the amount the service gives for it and, where the orders allow
    // it, a second amount worked out from them.
    struct Row {
        const char* label;
        int64_t service;
        std::optional<int64_t> orders;
    };
    const int64_t expected = whole(*shift, "expectedCents");
    const int64_t counted = whole(*shift, "countedCents");
    // Three rows are also held against the orders, so a wrong figure that service and ticket share
    // is still found there. The difference is counted less expected: 9800 counted against 10000
    // expected is -200, a shortage.
    const Row wanted[] = {
        {"Fondo inicial", whole(*shift, "openingCents"), std::nullopt},
        {"Ventas del turno", figure("salesCents"), sold},
        {"Efectivo", figure("cashCents"), std::nullopt},
        {"Tarjeta débito", figure("debitCents"), std::nullopt},
        {"Tarjeta crédito", figure("creditCents"), std::nullopt},
        {"Transferencia", figure("transferCents"), std::nullopt},
        {"Crédito emitido", figure("storeCreditCents"), credit},
        {ZeltoThermalCashClose::kOwedRow, figure("onAccountCents"), owed},
        {"Abonos en efectivo", figure("cashOnAccountCents"), std::nullopt},
        {"Movimientos netos", movements, std::nullopt},
        {"Efectivo esperado", expected, std::nullopt},
        {"Efectivo contado", counted, std::nullopt},
        {"DIFERENCIA", counted - expected, std::nullopt},
    };
    std::map<QString, int64_t> read;
    for (const Row& row : wanted) {
        const QString label = QString::fromUtf8(row.label);
        const std::optional<int64_t> cents = printedRow(label);
        if (!cents)
            continue;
        // Kept even when the amount is wrong; what matters for the sums below is that the row was
        // read.
        read[label] = *cents;
        if (*cents != row.service)
            found << QStringLiteral("the close's ticket: «%1» %2, the service's %3")
                         .arg(label, ZeltoMoney::formatted(*cents), ZeltoMoney::formatted(row.service));
        if (row.orders && *cents != *row.orders)
            found << QStringLiteral("the close's ticket: «%1» %2, the shift's orders hold %3")
                         .arg(label, ZeltoMoney::formatted(*cents), ZeltoMoney::formatted(*row.orders));
    }
    // The sums need every row to be there and right. Reading a missing label with `[]` would
    // quietly add it as 0 and give a second, misleading fault.
    if (!found.isEmpty())
        return found;
    // By now each row equals the service's figure, so this asks whether those figures agree among
    // themselves. The six ways of paying or owing must make up the shift's sales, with nothing
    // counted twice or left out.
    const int64_t salesRows = read["Efectivo"] + read["Tarjeta débito"] + read["Tarjeta crédito"] + read["Transferencia"]
                              + read["Crédito emitido"] + read[QString::fromUtf8(ZeltoThermalCashClose::kOwedRow)];
    if (salesRows != read["Ventas del turno"])
        found << QStringLiteral("the close's ticket: its sales rows add up to %1, «Ventas del turno» is %2")
                     .arg(ZeltoMoney::formatted(salesRows), ZeltoMoney::formatted(read["Ventas del turno"]));
    // Only what passes through the drawer counts, so cards, transfers and credit stay out. An
    // opening of 10000, cash sales of 5000, 2000 paid on account and net movements of -3000 must
    // give 14000 expected.
    const int64_t drawer = read["Fondo inicial"] + read["Efectivo"] + read["Abonos en efectivo"] + read["Movimientos netos"];
    if (drawer != read["Efectivo esperado"])
        found << QStringLiteral("the close's ticket: its cash rows add up to %1, «Efectivo esperado» is %2")
                     .arg(ZeltoMoney::formatted(drawer), ZeltoMoney::formatted(read["Efectivo esperado"]));
    // Exactly one close may have been shown. Its words 2 and 3 are the expected and the counted
    // amount, compared as printed. With none shown, `value` gives empty words and the fault is
    // reported without reading out of range.
    const QStringList close = shown.filter(QStringLiteral("shown close "));
    const QStringList word = close.value(0).split(u' ');
    if (close.size() != 1 || word.value(2) != ZeltoMoney::formatted(read["Efectivo esperado"])
        || word.value(3) != ZeltoMoney::formatted(read["Efectivo contado"]))
        found << QStringLiteral("the close's ticket: expected %1 and counted %2, the close showed «%3»")
                     .arg(ZeltoMoney::formatted(read["Efectivo esperado"]), ZeltoMoney::formatted(read["Efectivo contado"]),
                          close.join(u';'));
    return found;
}

}  // namespace ShopDayCheck
