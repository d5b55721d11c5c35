/*
 * Prints the sale note of a connected order and the pre-check of a table portion. Both validate
 * the profile, fill one builder from top to bottom and hand it to a common last step that picks
 * the logo. Totals, taxes and balances are printed as they were given; only the gross of each
 * order line and the sum of the discounts are worked out here. Missing or inconsistent order data
 * stops the sale note with an error instead of leaving a gap on paper.
 */
#include "printing/ZeltoThermalTicket.h"

#include <string>

#include "domain/ZeltoError.h"
#include "printing/ZeltoThermalTicketBuilder.h"

// The tickets of the connected register: the sale note of an order as the
// web service reports it and the table pre-check. Both carry the business
// block and end with the business's first logo that fits.
namespace ZeltoThermalTicket {

using Builder = ZeltoThermalTicketBuilder;

namespace {

// In cents, so $10,000,000,000.00. It matches the largest amount that currency accepts.
constexpr int64_t kTicketConnectedAmountLimit = 1'000'000'000'000;

[[noreturn]] void failThermalTicketConnected(const char* message)
{
    throw ZeltoError::invalid(QString::fromUtf8(message));
}

// Trimmed; nothing when absent or blank.
std::optional<QString> text(const std::optional<QString>& value)
{
    if (!value)
        return std::nullopt;
    const QString trimmed = value->trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

// A completed payment by either method makes the order a credit sale. It is then left out of the
// list of payments, and the balance is printed in its place.
bool isCredit(const QString& method)
{
    return method == QLatin1String("credit") || method == QLatin1String("store_credit");
}

// The service reads an order back "complete" where its lists say
// "completed": both are done.
bool isDone(const QString& status)
{
    return status == QLatin1String("completed") || status == QLatin1String("complete");
}

// A payment of zero or less is neither listed nor enough to make the order a credit sale.
bool isCompleted(const ConnectedOrder::Payment& payment)
{
    return isDone(payment.status) && payment.amountCents >= 1;
}

// A fraction from 0 to 1 as a percentage with up to six decimals (half to
// even): 0.16 -> "16", 0.0825 -> "8.25"; nothing outside that range.
std::optional<QString> percentText(const ZeltoDecimal& rate)
{
    // The digits are taken from the text form, so no binary rounding comes in. This relies on
    // toString giving plain digits with at least one before the point.
    const std::string plain = rate.toString();
    if (rate.isNegative())
        return std::nullopt;
    const size_t point = plain.find('.');
    const std::string whole = plain.substr(0, point);
    const std::string fraction = point == std::string::npos ? std::string() : plain.substr(point + 1);
    const bool fractionZero = fraction.find_first_not_of('0') == std::string::npos;
    // Comparing as text is enough for a single digit. "1.000" passes as 100 %, while "1.01" and a
    // rate already given as "16" are refused.
    if (whole.size() > 1 || whole > "1" || (whole == "1" && !fractionZero))
        return std::nullopt;
    // The percentage in millionths: the rate times 10^8.
    constexpr size_t kScaleDigits = 8;
    // Appends exactly eight decimals, with zeros for the absent ones: 0.0825 becomes 8250000,
    // which splits into 8 and 250000 and prints as "8.25".
    int64_t scaled = int64_t(whole[0] - '0');
    for (size_t i = 0; i < kScaleDigits; ++i)
        scaled = scaled * 10 + (i < fraction.size() ? fraction[i] - '0' : 0);
    if (fraction.size() > kScaleDigits) {
        const char next = fraction[kScaleDigits];
        const bool restNonZero = fraction.find_first_not_of('0', kScaleDigits + 1) != std::string::npos;
        // A lone 5 rounds to the even neighbour: 0.123456785 stays at 12.345678, while 0.123456775
        // goes up to the same value. Any non-zero digit after the 5 rounds up.
        if (next > '5' || (next == '5' && (restNonZero || scaled % 2 == 1)))
            ++scaled;
    }
    QString result = QString::number(scaled / 1'000'000);
    // Padding to six digits keeps the leading zeros: 0.1605 leaves 50000, which must read "050000"
    // to give 16.05 and not 16.5.
    QString decimals = QStringLiteral("%1").arg(scaled % 1'000'000, 6, 10, QLatin1Char('0'));
    while (decimals.endsWith(u'0'))
        decimals.chop(1);
    if (!decimals.isEmpty())
        result += u'.' + decimals;
    return result;
}

// Gives labels such as "IVA 16% (incl.)". The name comes first, then the code, then a generic
// word, and a rate outside 0 to 1 only drops the percentage.
QString taxLabel(const ConnectedOrder::Tax& tax)
{
    QString label = text(tax.name).value_or(text(tax.code).value_or(QStringLiteral("Impuesto")));
    if (tax.rate)
        if (const std::optional<QString> percent = percentText(*tax.rate))
            label += u' ' + *percent + u'%';
    if (tax.inclusive.value_or(false))
        label += QStringLiteral(" (incl.)");
    return label;
}

// Called only for orders that are not done. Cancellation and refund are tested before credit, so a
// cancelled credit sale reads "Cancelada", and an unknown status falls through to credit or
// pending.
QString statusTitle(const QString& status, bool creditSale)
{
    if (status == QLatin1String("canceled") || status == QLatin1String("cancelled"))
        return QStringLiteral("Cancelada");
    if (status == QLatin1String("refunded"))
        return QStringLiteral("Reembolsada");
    if (status == QLatin1String("cod_pending"))
        return QStringLiteral("Contra entrega");
    return creditSale ? QStringLiteral("A crédito") : QStringLiteral("Pendiente");
}

// The business's first logo whose raster still fits the ticket; the ticket
// without a logo when none does.
QByteArray finishConnected(const Builder& ticket, const ConnectedBusiness& business, const ZeltoThermalProfile& profile)
{
    // Logos are tried in the order of preference, and one that cannot be read is skipped.
    for (const QString& logo : business.logos) {
        const std::optional<QByteArray> raster = rasterLogo(logo, profile);
        if (!raster)
            continue;
        // A logo too large for the room left makes finish throw. The builder is unchanged by that,
        // so the next logo, perhaps a smaller one, gets its turn with the same body.
        try {
            return ticket.finish(raster);
        } catch (const ZeltoError&) {
        }
    }
    // Not guarded on purpose of the limits: a ticket that is too long even without a logo fails
    // for the caller.
    return ticket.finish(std::nullopt);
}

void businessBlock(Builder& ticket, const ConnectedBusiness& business)
{
    ticket.center(business.branch);
    if (business.address)
        ticket.center(*business.address);
}

}  // namespace

QByteArray connectedReceipt(const ConnectedOrder& order, const ZeltoThermalProfile& profile,
                            const ConnectedBusiness& business, int64_t received, int64_t change,
                            const std::optional<QString>& submittedNote,
                            const std::optional<ServiceDetails>& serviceDetails)
{
    // The profile is checked before the builder reads its columns and code page.
    profile.validate();
    // The two tests on change also keep received from being negative, because it can be no less
    // than a change of at least 0. Paid and remaining amounts are required for every order, though
    // only credit sales print them.
    if (!order.serverFolio || !order.paidCents || !order.remainingCents || order.lines.empty()
        || received > kTicketConnectedAmountLimit || change < 0 || change > received)
        failThermalTicketConnected("El detalle de Quembino no permite generar el ticket. Abre la remisión PDF para verificarlo.");
    const bool creditSale = std::any_of(order.payments.begin(), order.payments.end(), [](const auto& payment) {
        return isCompleted(payment) && isCredit(payment.method);
    });
    // The payments shown to the customer: completed ones that are not credit.
    std::vector<ConnectedOrder::Payment> listed;
    std::copy_if(order.payments.begin(), order.payments.end(), std::back_inserter(listed),
                 [](const auto& payment) { return isCompleted(payment) && !isCredit(payment.method); });

    Builder ticket(profile);
    ticket.bold(true);
    ticket.center(business.name);
    ticket.bold(false);
    businessBlock(ticket, business);
    ticket.append({});
    ticket.bold(true);
    ticket.center(QStringLiteral("NOTA DE VENTA"));
    ticket.bold(false);
    ticket.divider();
    ticket.row(QStringLiteral("Orden"), *order.serverFolio);
    if (order.date)
        ticket.row(QStringLiteral("Fecha"), dateTime(*order.date, business.timezone));
    if (business.operatorName)
        ticket.row(QStringLiteral("Cajero"), *business.operatorName);
    if (business.registerName)
        ticket.row(QStringLiteral("Caja"), *business.registerName);
    // A blank customer name counts as absent, so the row is printed either way.
    ticket.row(QStringLiteral("Cliente"), text(order.customerName).value_or(QStringLiteral("Público general")));
    // A finished order gets no status row, even when it was sold on credit; the balance block
    // further down tells that.
    if (!isDone(order.status))
        ticket.row(QStringLiteral("Estado"), statusTitle(order.status, creditSale));
    ticket.divider();

    int64_t discounts = 0;
    for (size_t position = 0; position < order.lines.size(); ++position) {
        const ConnectedOrder::Line& line = order.lines[position];
        const std::optional<QString> name = text(line.productName);
        // One incomplete line refuses the whole ticket. A price of zero is accepted, a quantity of
        // zero is not.
        if (!name || !line.quantity || *line.quantity < 1 || !line.unitPriceCents)
            failThermalTicketConnected("Hay una partida incompleta. Abre la remisión PDF para verificarla.");
        int64_t gross = 0;
        const int64_t discount = line.discountCents.value_or(0);
        // Three pieces at 5000 cents give a gross of 15000, and the discount may be anything from
        // 0 to that. A negative price shows up as a negative gross, since the quantity is at least
        // 1. Both the running sum and the new discount are within the limit when added, so the sum
        // cannot overflow.
        if (__builtin_mul_overflow(*line.quantity, *line.unitPriceCents, &gross) || gross < 0 || gross > kTicketConnectedAmountLimit
            || discount < 0 || discount > gross || discounts + discount > kTicketConnectedAmountLimit)
            failThermalTicketConnected("Hay un importe inválido en el pedido.");
        discounts += discount;
        ticket.bold(true);
        ticket.text(*name);
        ticket.bold(false);
        if (const std::optional<QString> sku = text(line.productSku))
            ticket.text(QStringLiteral("SKU: ") + *sku);
        // Shows the gross, such as "3 x $50.00" with $150.00 at the right. Discounts are gathered
        // and printed once below the subtotal.
        ticket.amount(QString::number(*line.quantity) + QStringLiteral(" x ") + currency(*line.unitPriceCents), gross);
        if (serviceDetails) {
            for (const ServiceDetails::ServiceLine& service : serviceDetails->services) {
                // Services point to their order line by its position, counted from 0. Only the
                // first match is printed.
                if (service.index != int64_t(position))
                    continue;
                if (service.responsibleName)
                    ticket.text(QStringLiteral("Responsable: ") + *service.responsibleName);
                if (service.appointment)
                    ticket.text(QStringLiteral("Cita: ") + dateTime(*service.appointment, business.timezone));
                break;
            }
        }
        // Blank rows go between lines only; the last one is followed by the divider.
        if (position + 1 < order.lines.size())
            ticket.append({});
    }
    ticket.divider();

    if (order.subtotalCents)
        ticket.amount(order.hasFiscalPricing ? QStringLiteral("Base neta") : QStringLiteral("Subtotal"),
                      *order.subtotalCents);
    // A discount of 500 cents prints as $5.00 under fiscal pricing and as -$5.00 otherwise, where
    // it reads as a deduction from the subtotal.
    if (discounts >= 1) {
        if (order.hasFiscalPricing)
            ticket.amount(QStringLiteral("Descuento aplicado"), discounts);
        else
            ticket.amount(QStringLiteral("Descuento"), -discounts);
    }
    // The overall tax is a fallback for orders whose taxes carry no amounts. Printing it beside
    // the itemised rows would show the same tax twice. An itemised amount of zero counts as
    // printed.
    bool taxPrinted = false;
    for (const ConnectedOrder::Tax& tax : order.taxes) {
        if (!tax.amountCents)
            continue;
        ticket.amount(taxLabel(tax), *tax.amountCents);
        taxPrinted = true;
    }
    if (!taxPrinted && order.taxCents)
        ticket.amount(QStringLiteral("Impuestos"), *order.taxCents);
    ticket.divider();
    ticket.bold(true);
    ticket.amount(QStringLiteral("TOTAL"), order.totalCents);
    ticket.bold(false);

    // An order paid wholly on credit has nothing to list and gets no payments heading.
    if (!listed.empty()) {
        ticket.divider();
        ticket.text(QStringLiteral("Pagos"));
        // The cash of this sale: what was handed over less the change.
        bool cashShown = received == 0;
        for (const ConnectedOrder::Payment& payment : listed) {
            ticket.amount(payment.methodTitle, payment.amountCents);
            const bool cash = payment.method == QLatin1String("cash");
            // Only payments other than cash print a reference, and a blank one is skipped.
            if (!cash)
                if (const std::optional<QString> reference = text(payment.transactionID))
                    ticket.text(QStringLiteral("Referencia: ") + *reference);
            // Finds the payment that the cash belongs to: with 50000 received and 12000 change it
            // must be a cash payment of 38000, made at checkout or without a stated purpose. Only
            // the first match gets the two rows. When none matches, they are left out rather than
            // set beside a different amount.
            if (!cashShown && cash && (!payment.purpose || *payment.purpose == QLatin1String("checkout"))
                && payment.amountCents == received - change) {
                ticket.amount(QStringLiteral("Recibido"), received);
                ticket.amount(QStringLiteral("Cambio"), change);
                cashShown = true;
            }
        }
    }
    // The paid and remaining amounts come from the order itself, not from adding up the payments
    // listed above.
    if (creditSale) {
        ticket.divider();
        ticket.amount(QStringLiteral("Pagado acumulado"), *order.paidCents);
        ticket.bold(true);
        ticket.amount(QStringLiteral("SALDO PENDIENTE"), *order.remainingCents);
        ticket.bold(false);
    }

    const std::optional<QString> orderNotes = text(order.notes);
    const std::optional<QString> submitted = text(submittedNote);
    std::optional<QString> note;
    // The register's own note is used when the order has none or merely repeats the submitted one.
    // An order note that differs wins, as it was changed elsewhere or written separately. All are
    // trimmed first, so stray spaces do not count as a difference.
    if (serviceDetails && (!orderNotes || orderNotes == submitted))
        note = text(serviceDetails->orderNote);
    else
        note = orderNotes ? orderNotes : submitted;
    if (note) {
        ticket.divider();
        ticket.text(QStringLiteral("Nota: ") + *note);
    }
    // Repeats the status in capitals near the end, in addition to the status row at the top.
    if (order.status == QLatin1String("canceled") || order.status == QLatin1String("cancelled")) {
        ticket.text(QStringLiteral("ORDEN CANCELADA"));
        ticket.text(QStringLiteral("Los pagos se conservan. No representa devolución bancaria."));
    } else if (order.status == QLatin1String("refunded")) {
        ticket.text(QStringLiteral("ORDEN REEMBOLSADA"));
    }
    ticket.divider();
    // States that the note is not a CFDI, the Mexican electronic tax invoice.
    ticket.center(QStringLiteral("NO ES CFDI"));
    ticket.center(business.footer);
    ticket.center(Builder::kTagline);
    ticket.center(Builder::kVendorAddress);
    return finishConnected(ticket, business, profile);
}

// Prints the amounts of the portion without checking that they add up; the only range check on
// them is the one in currency. A name too long for its column wraps, and its total goes on the
// last of its rows.
QByteArray servePrecheck(const Precheck& precheck, const QString& table, const QString& method,
                         const ConnectedBusiness& business, const ZeltoThermalProfile& profile,
                         const QDateTime& createdAt)
{
    profile.validate();
    Builder ticket(profile);
    ticket.center(QStringLiteral("QUEMBINO ZELTO"));
    ticket.center(business.name);
    ticket.center(QStringLiteral("PRECUENTA"));
    ticket.divider();
    businessBlock(ticket, business);
    ticket.bold(true);
    ticket.center(table);
    ticket.bold(false);
    ticket.center(method);
    ticket.row(QStringLiteral("Fecha"), dateTime(createdAt, business.timezone));
    ticket.divider();
    for (const Precheck::Line& line : precheck.lines)
        ticket.amount(line.text, line.totalCents);
    ticket.divider();
    // Subtotal and taxes are printed even when zero, whereas discount and tip appear only from one
    // cent up.
    ticket.amount(QStringLiteral("Subtotal"), precheck.subtotalCents);
    ticket.amount(QStringLiteral("Impuestos"), precheck.taxCents);
    if (precheck.discountCents >= 1)
        ticket.amount(QStringLiteral("Descuento aplicado"), precheck.discountCents);
    if (precheck.tipCents >= 1)
        ticket.amount(QStringLiteral("Propina"), precheck.tipCents);
    ticket.bold(true);
    ticket.amount(QStringLiteral("TOTAL A PAGAR"), precheck.totalCents);
    ticket.bold(false);
    // An absent balance means it is not known and prints nothing, while a known balance of zero
    // prints as $0.00.
    if (precheck.remainingCents)
        ticket.amount(QStringLiteral("Saldo si se paga esta parte"), *precheck.remainingCents);
    ticket.divider();
    // Takes 30 characters, so it stays on one row in 32 columns and wraps in fewer than 30.
    ticket.center(QStringLiteral("PENDIENTE DE PAGO · NO ES CFDI"));
    ticket.center(business.footer);
    ticket.center(Builder::kVendorAddress);
    return finishConnected(ticket, business, profile);
}

}  // namespace ZeltoThermalTicket
