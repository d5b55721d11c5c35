/*
 * Turns the texts and choices of one checkout into payment parts in whole cents, or throws one
 * message for the cashier. input() settles the range of the total and the zero total,
 * paymentAmounts() splits the rest by method and checks the split, and input() then adds to each
 * part what its tender needs: cash received, a reference or a credit check. Typed amounts are all
 * read by cents(), so no floating point is involved here. Nothing is kept between calls; options,
 * customer and card route come in as arguments.
 */
#include "connected/sale/checkout/ZeltoConnectedCheckoutForm.h"

#include <QRegularExpression>

#include "connected/sale/wire/ZeltoConnectedSaleWire.h"
#include "domain/ZeltoError.h"
#include "domain/ZeltoMoney.h"

using Tender = ZeltoConnectedCheckoutTender;
using Method = ZeltoConnectedCheckoutMethod;

namespace {

// The limit itself is accepted: both checks against it refuse only what is above.
constexpr int64_t kLargestCents = 1'000'000'000'000;

// noreturn lets callers dereference an optional right after the check that may call this.
[[noreturn]] void failCheckoutForm(const char* message)
{
    throw ZeltoError::invalid(QString::fromUtf8(message));
}

// The options' flag of the tender alone.
bool enabled(const ZeltoConnectedCheckoutOptions& options, Tender tender)
{
    switch (tender) {
    case Tender::cash:
        return options.cashEnabled;
    case Tender::card:
        return options.cardEnabled;
    case Tender::transfer:
        return options.transferEnabled;
    case Tender::credit:
        return options.creditEnabled;
    }
    return false;
}

// The method's own tender, for the three single-tender methods.
std::optional<Tender> ownTender(Method method)
{
    switch (method) {
    case Method::cash:
        return Tender::cash;
    case Method::card:
        return Tender::card;
    case Method::transfer:
        return Tender::transfer;
    // These three have no fixed tender. Callers take the empty answer as the sign to look at the
    // typed allocations or at the advance instead.
    case Method::mixed:
    case Method::cod:
    case Method::credit:
        break;
    }
    return std::nullopt;
}

}  // namespace

QString ZeltoConnectedCheckoutForm::title(Tender tender)
{
    switch (tender) {
    case Tender::cash:
        return QStringLiteral("Efectivo");
    case Tender::card:
        return QStringLiteral("Tarjeta");
    case Tender::transfer:
        return QStringLiteral("Transferencia");
    case Tender::credit:
        return QStringLiteral("Crédito");
    }
    return {};
}

bool ZeltoConnectedCheckoutForm::allows(Tender tender, const ZeltoConnectedCheckoutOptions& options,
                                        const std::optional<ZeltoConnectedCheckoutCustomer>& customer)
{
    return enabled(options, tender) && (tender != Tender::credit || canUseCredit(customer));
}

bool ZeltoConnectedCheckoutForm::canUseCredit(const std::optional<ZeltoConnectedCheckoutCustomer>& customer)
{
    // Says only that credit may be tried; creditAvailable() sets how much.
    return customer && (customer->creditEnabled || customer->creditLimitCents >= 1);
}

int64_t ZeltoConnectedCheckoutForm::creditAvailable(const ZeltoConnectedCheckoutCustomer& customer)
{
    // A balance above the limit, say 62000 against 50000, gives 0 and not -12000.
    return std::max<int64_t>(0, customer.creditLimitCents - customer.creditBalanceCents);
}

std::optional<int64_t> ZeltoConnectedCheckoutForm::cents(const QString& text, bool blankIsZero)
{
    QString plain = text.trimmed();
    // The comma is a decimal sign here, not a thousands separator: "12,50" is read as 12.50.
    plain.replace(QLatin1Char(','), QLatin1Char('.'));
    if (blankIsZero && plain.isEmpty())
        return 0;
    // An answer from ZeltoMoney stands as it is; the code below sees only what it could not read.
    if (const auto small = ZeltoMoney::cents(plain))
        return small;
    // The anchors make the whole text count. At most eleven whole digits keep toLongLong() and the
    // multiplication by 100 far from overflow.
    static const QRegularExpression large(QStringLiteral("\\A[0-9]{10,11}(\\.[0-9]{0,2})?\\z"));
    if (!large.match(plain).hasMatch())
        return std::nullopt;
    // Whole digits and cents apart, so no binary fraction creeps in.
    const qsizetype dot = plain.indexOf(QLatin1Char('.'));
    const QString whole = dot < 0 ? plain : plain.left(dot);
    // Padding on the right gives a single decimal its weight: in "1234567890.5" the "5" becomes
    // "50" and the value is 123456789050. A final dot without digits pads to "00".
    const QString fraction = dot < 0 ? QString() : plain.mid(dot + 1).leftJustified(2, QLatin1Char('0'));
    const int64_t value = whole.toLongLong() * 100 + (fraction.isEmpty() ? 0 : fraction.toLongLong());
    // Eleven digits can pass the limit: 10000000000.00 is accepted, 10000000000.01 is not.
    if (value > kLargestCents)
        return std::nullopt;
    return value;
}

int64_t ZeltoConnectedCheckoutForm::allocation(Tender tender) const
{
    const auto typed = allocations.find(tender);
    // Unreadable text becomes 0 here, whereas paymentAmounts() throws for it, so this answer does
    // not validate the amount.
    return cents(typed == allocations.end() ? QString() : typed->second, true).value_or(0);
}

bool ZeltoConnectedCheckoutForm::includes(Tender tender) const
{
    if (const auto own = ownTender(method))
        return tender == *own;
    if (method == Method::mixed)
        return allocation(tender) > 0;
    // Cash on delivery and credit take money now only through the advance; the part left on credit
    // is not reported here.
    return tender == depositMethod && cents(deposit, true).value_or(0) > 0;
}

std::vector<std::pair<Tender, int64_t>> ZeltoConnectedCheckoutForm::paymentAmounts(
    int64_t total, const ZeltoConnectedCheckoutOptions& options,
    const std::optional<ZeltoConnectedCheckoutCustomer>& customer) const
{
    std::vector<std::pair<Tender, int64_t>> amounts;
    if (const auto own = ownTender(method)) {
        amounts.emplace_back(*own, total);
    } else if (method == Method::mixed) {
        for (const Tender tender : ZeltoConnectedCheckoutTenders::allCases) {
            // A tender that cannot be used is never read, even when unreadable.
            if (!allows(tender, options, customer))
                continue;
            const auto typed = allocations.find(tender);
            const auto amount = cents(typed == allocations.end() ? QString() : typed->second, true);
            if (!amount)
                throw ZeltoError::invalid(QStringLiteral("Revisa el importe de %1.").arg(title(tender).toLower()));
            // Blank and zero amounts drop out, so the count below is of tenders that carry money.
            if (*amount >= 1)
                amounts.emplace_back(tender, *amount);
        }
        if (amounts.size() < 2)
            failCheckoutForm("Elige dos o más métodos para el pago mixto.");
        int64_t sum = 0;
        for (const auto& [tender, amount] : amounts)
            sum += amount;
        // The sum must match to the cent: for a total of 10000, 6000 in cash and 4000 by card
        // pass, 6000 and 3999 do not.
        if (sum != total)
            failCheckoutForm("Los importes del pago mixto deben sumar el total.");
    } else {
        const bool credit = method == Method::credit;
        if (credit ? !options.creditEnabled || !canUseCredit(customer) : !options.codEnabled)
            failCheckoutForm("Este método de pago no está habilitado.");
        const auto advance = cents(deposit, true);
        if (!advance || *advance > total)
            failCheckoutForm("El anticipo debe ser de hasta el total de la orden.");
        // An advance equal to the total would leave a credit part of 0; past this check that part
        // is at least 1 cent.
        if (credit && *advance == total)
            failCheckoutForm("Si el anticipo cubre el total, elige el método del pago recibido.");
        if (*advance >= 1)
            amounts.emplace_back(depositMethod, *advance);
        // A total of 10000 with an advance of 3000 gives 3000 in the advance's tender and 7000 on
        // credit. On cash on delivery the remaining 7000 gets no part.
        if (credit)
            amounts.emplace_back(Tender::credit, total - *advance);
        // Cash on delivery without an advance: the empty list is a valid split, with nothing paid
        // now.
        if (amounts.empty())
            return amounts;
    }
    // Needed for the single-tender methods and the advance, which have not been through allows().
    // It looks at the options only; input() checks the customer's credit.
    for (const auto& [tender, amount] : amounts) {
        if (!enabled(options, tender))
            failCheckoutForm("Una forma de pago de esta orden está deshabilitada.");
    }
    return amounts;
}

ZeltoConnectedCheckoutInput ZeltoConnectedCheckoutForm::input(
    int64_t total, const ZeltoConnectedCheckoutOptions& options,
    const std::optional<ZeltoConnectedCheckoutCustomer>& customer,
    const std::optional<ZeltoConnectedCardRoute>& route) const
{
    if (total < 0 || total > kLargestCents)
        failCheckoutForm("El total de la orden no es válido.");
    ZeltoConnectedCheckoutInput result;
    result.customerID = customer ? std::optional(customer->id) : std::nullopt;
    // With nothing to pay, the method, the route and the typed texts are not looked at, and no
    // part is added.
    if (total == 0)
        return result;
    result.method = method;
    for (const auto& [tender, amount] : paymentAmounts(total, options, customer)) {
        ZeltoConnectedCheckoutPart part{tender, amount, std::nullopt, std::nullopt, std::nullopt};
        switch (tender) {
        case Tender::cash: {
            const QString typed = received.trimmed();
            // Cash within a mixed payment or as an advance may stay blank and then counts as the
            // exact amount. In a plain cash sale a blank is unreadable to cents() and is refused.
            if (typed.isEmpty() && method != Method::cash) {
                part.receivedCents = amount;
            } else {
                part.receivedCents = cents(typed, false);
                if (!part.receivedCents || *part.receivedCents < amount)
                    failCheckoutForm("El efectivo recibido debe cubrir el importe en efectivo.");
            }
            break;
        }
        case Tender::card:
            // Either kind of card charge needs a route. A terminal part leaves here without a
            // reference; a manual one stores the same trimmed text that was validated.
            if (!route)
                failCheckoutForm("Elige una terminal habilitada para tu operador.");
            if (route->kind == ZeltoConnectedCardRoute::Kind::manual) {
                part.reference = cardReference.trimmed();
                if (!ZeltoConnectedSaleWire::validReference(*part.reference, QStringLiteral("card")))
                    failCheckoutForm("Captura la referencia de la tarjeta autorizada (3 a 100 caracteres).");
            }
            break;
        case Tender::transfer:
            part.reference = transferReference.trimmed();
            if (!ZeltoConnectedSaleWire::validReference(*part.reference, QStringLiteral("transfer")))
                failCheckoutForm("Captura una referencia de transferencia de 3 a 64 caracteres.");
            part.attachmentID = attachmentID;
            break;
        case Tender::credit:
            // Must come before the limit check: it is false without a customer, and the next check
            // dereferences the customer.
            if (!canUseCredit(customer))
                failCheckoutForm("Selecciona un cliente con crédito habilitado.");
            // With a limit of 50000 and a balance of 20000, a part of 30000 passes and one of
            // 30001 is refused.
            if (amount > creditAvailable(*customer))
                failCheckoutForm("El importe a crédito supera el límite disponible del cliente.");
            break;
        }
        result.parts.push_back(std::move(part));
    }
    return result;
}
