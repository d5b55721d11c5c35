#include "e2e/ShopDayCheck.h"

#include <algorithm>

#include "domain/ZeltoMoney.h"

namespace {

const JsonValue::Array& list(const JsonValue& object, std::string_view key)
{
    static const JsonValue::Array none;
    const JsonValue* found = object.find(key);
    return found && found->isArray() ? found->array() : none;
}

QString text(const JsonValue& object, std::string_view key)
{
    const JsonValue* found = object.find(key);
    return found && found->isString() ? found->toQString() : QString();
}

// An amount of the dump as the screens print it; "-" for none.
QString money(const JsonValue& object, std::string_view key)
{
    const JsonValue* found = object.find(key);
    const std::optional<int64_t> cents = found && found->isNumber() ? found->exactInteger() : std::nullopt;
    return cents ? ZeltoMoney::formatted(*cents) : QStringLiteral("-");
}

// An amount as the screens print it ("$1,234.50"), in cents; 0 for none.
int64_t centsShown(QString shown)
{
    shown.remove(QLatin1Char('$')).remove(QLatin1Char(','));
    return ZeltoMoney::cents(shown).value_or(0);
}

const JsonValue* orderOf(const JsonValue& state, const QString& folio)
{
    for (const JsonValue& order : list(state, "orders"))
        if (text(order, "folio") == folio)
            return &order;
    return nullptr;
}

// The checkout's methods as the service names its payments.
QString serviceMethod(const QString& shown)
{
    if (shown == QLatin1String("card"))
        return QStringLiteral("credit_card");
    if (shown == QLatin1String("credit"))
        return QStringLiteral("store_credit");
    return shown;
}

}  // namespace

namespace ShopDayCheck {

QStringList faults(const JsonValue& dump, const QStringList& shown)
{
    QStringList found;
    if (const JsonValue* doubles = dump.find("doubles"); doubles && doubles->isObject())
        for (const auto& [kind, count] : doubles->object())
            if (count.exactInteger().value_or(0) != 0)
                found << QStringLiteral("double %1: %2").arg(QString::fromStdString(kind)).arg(*count.exactInteger());
    for (const JsonValue& missed : list(dump, "unanswered"))
        found << QStringLiteral("unanswered: ") + missed.toQString();

    const JsonValue* state = dump.find("state");
    if (!state)
        return found << QStringLiteral("the dump holds no state");
    // Payments on account settle the oldest sales owed first.
    int64_t paidOnAccount = 0;
    for (const QString& line : shown)
        if (line.startsWith(QLatin1String("shown customer-payment ")))
            paidOnAccount += centsShown(line.split(QLatin1Char(' ')).value(2));
    int sales = 0;
    QStringList openings;
    QStringList withdrawals;
    for (const QString& line : shown) {
        const QStringList word = line.split(QLatin1Char(' '));
        if (word.size() < 3 || word[0] != QLatin1String("shown"))
            continue;
        const QString& what = word[1];
        if ((what == QLatin1String("sale") && word.size() == 7)
            || ((what == QLatin1String("recovered") || what == QLatin1String("order-paid")) && word.size() == 4)) {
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
            if (const int64_t due = centsShown(owed); due > 0 && paidOnAccount > 0) {
                const int64_t settled = std::min(due, paidOnAccount);
                paidOnAccount -= settled;
                owed = ZeltoMoney::formatted(due - settled);
            }
            const bool paid = owed == ZeltoMoney::formatted(0);
            if (money(*order, "remainingCents") != owed || (paid && text(*order, "status") != QLatin1String("complete")))
                found << QStringLiteral("%1: %2 left to pay on the screen, %3 with %4 at the service")
                             .arg(folio, owed, text(*order, "status"), money(*order, "remainingCents"));
            // A sale on a customer's account names her.
            if (what == QLatin1String("sale") && word[3] == QLatin1String("credit") && text(*order, "customer").isEmpty())
                found << QStringLiteral("%1: on account of no customer at the service").arg(folio);
            if (what == QLatin1String("sale")) {
                QStringList methods;
                for (const JsonValue& payment : list(*order, "payments"))
                    methods << text(payment, "method");
                // A sale on account may be paid on account later; its own
                // payment is the first.
                const bool onAccount = word[3] == QLatin1String("credit");
                if (methods.value(0) != serviceMethod(word[3]) || (!onAccount && methods.size() != 1))
                    found << QStringLiteral("%1: paid %2 on the screen, %3 at the service")
                                 .arg(folio, word[3], methods.join(QLatin1Char(',')));
            }
        } else if (what == QLatin1String("listed") && word.size() == 4) {
            const JsonValue* order = orderOf(*state, word[2]);
            if (!order || money(*order, "totalCents") != word[3])
                found << QStringLiteral("%1: listed with %2, the service holds %3")
                             .arg(word[2], word[3], order ? money(*order, "totalCents") : QStringLiteral("nothing"));
        } else if (what == QLatin1String("inbox") && word.size() == 4) {
            const bool empty = list(*state, word[2] == QLatin1String("approvals") ? "approvals" : "delivery").empty();
            if (empty != (word[3] == QLatin1String("empty")))
                found << QStringLiteral("the %1 inbox showed %2, the service holds %3")
                             .arg(word[2], word[3], empty ? QStringLiteral("none") : QStringLiteral("some"));
        } else if (what == QLatin1String("customer-payment")) {
            // The service's own line for it: "customer-payment ID: 20.00 from cus-1 …".
            const QString amount = QStringLiteral(": %1 from ").arg(ZeltoMoney::input(centsShown(word[2])));
            bool matched = false;
            for (const JsonValue& write : list(dump, "writes"))
                matched = matched || (write.toQString().startsWith(QLatin1String("customer-payment ")) && write.toQString().contains(amount));
            if (!matched)
                found << QStringLiteral("no payment on account of %1 at the service").arg(word[2]);
        } else if (what == QLatin1String("shift-opened")) {
            openings << word[2];
        } else if (what == QLatin1String("withdrawal")) {
            withdrawals << word[2];
        } else if (what == QLatin1String("deposit")) {
            bool matched = false;
            for (const JsonValue& shift : list(*state, "cashShifts"))
                matched = matched || money(shift, "depositCents") == word[2];
            if (!matched)
                found << QStringLiteral("no close declared a deposit of %1 at the service").arg(word[2]);
        } else if (what == QLatin1String("close") && word.size() == 4) {
            bool matched = false;
            for (const JsonValue& shift : list(*state, "cashShifts"))
                matched = matched || (text(shift, "status") == QLatin1String("closed") && money(shift, "expectedCents") == word[2]
                                      && money(shift, "countedCents") == word[3]);
            if (!matched)
                found << QStringLiteral("no closed shift expected %1 and counted %2 at the service").arg(word[2], word[3]);
        }
    }
    if (const qsizetype orders = list(*state, "orders").size(); orders != sales)
        found << QStringLiteral("%1 sales shown, %2 orders at the service").arg(sales).arg(orders);

    QStringList opened;
    QStringList withdrawn;
    for (const JsonValue& shift : list(*state, "cashShifts")) {
        opened << money(shift, "openingCents");
        for (const JsonValue& movement : list(shift, "movements"))
            if (text(movement, "kind") == QLatin1String("withdraw"))
                withdrawn << money(movement, "cents");
    }
    if (opened != openings)
        found << QStringLiteral("shifts opened with %1 on the screen, %2 at the service")
                     .arg(openings.join(QLatin1Char(',')), opened.join(QLatin1Char(',')));
    if (withdrawn != withdrawals)
        found << QStringLiteral("withdrawals of %1 on the screen, %2 at the service")
                     .arg(withdrawals.join(QLatin1Char(',')), withdrawn.join(QLatin1Char(',')));
    return found;
}

}  // namespace ShopDayCheck
