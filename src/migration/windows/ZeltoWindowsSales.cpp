/*
 * Converts a completed sale and proves on the way that the local engine reaches the same figures.
 * The order is rebuilt first, its totals are calculated afresh and compared with the stated ones,
 * and only then are payment, change, payment history and cancellation checked against that total.
 * Any difference throws before a ZeltoSale is built, so old amounts are never silently replaced by
 * new ones. Receipt names come last, from the order's scope and the preferences.
 */
#include "migration/windows/ZeltoWindowsSales.h"

#include "migration/windows/ZeltoWindowsBackupFailure.h"
#include "migration/windows/ZeltoWindowsDates.h"
#include "migration/windows/ZeltoWindowsOrders.h"

namespace ZeltoWindowsSales {

namespace {

using ZeltoWindowsBackup::Failure;

ZeltoPayment::Method method(ZeltoTender tender)
{
    switch (tender) {
    case ZeltoTender::cash:
        return ZeltoPayment::Method::cash;
    case ZeltoTender::card:
        return ZeltoPayment::Method::card;
    case ZeltoTender::transfer:
        return ZeltoPayment::Method::transfer;
    }
    // Reached only by a value outside the three enumerators.
    return ZeltoPayment::Method::cash;
}

}  // namespace

// Compares every stated figure with the calculated one to the cent, with no tolerance, and reports
// a difference as false so that sale() can name the folio.
bool totalsMatch(const ZeltoWindowsBackup::Sale::Totals& totals, const ZeltoOrder& order,
                 const ZeltoTotals& calculated)
{
    // A missing fiscal block is accepted; sale() marks such a sale as using legacy tax totals. A
    // block that is present has to match all three values.
    if (totals.fiscal
        && (totals.fiscal->version != 2 || totals.fiscal->pricingMode != QLatin1String("taxInclusive")
            || totals.fiscal->roundingMode != QLatin1String("perLine")))
        return false;
    // A tip has no counterpart in the calculated totals, so anything but an absent or zero tip is
    // a mismatch.
    if (totals.tipCents.value_or(0) != 0)
        return false;
    // The order passed its validation, so none of these sums can overflow.
    const int64_t discounts = calculated.discountCents();
    // Gross is the total before discounts: a total of 9,000 with discounts of 1,000 needs a stated
    // gross of 10,000. The line counts have to agree here because the loop below indexes both
    // lists together.
    if (totals.totalCents != calculated.totalCents() || totals.subtotalCents != calculated.subtotalCents()
        || totals.taxCents != calculated.taxCents() || totals.discountCents != discounts
        || totals.grossCents != calculated.totalCents() + discounts || totals.units != order.units()
        || totals.lines.size() != order.lines.size())
        return false;
    // Lines are matched by position, so the same lines in another order do not match.
    for (size_t i = 0; i < order.lines.size(); ++i) {
        const ZeltoWindowsBackup::Sale::Totals::Line& stated = totals.lines[i];
        const ZeltoOrderLine& line = order.lines[i];
        const ZeltoTotals::Line& computed = calculated.lines[i];
        // The stated total is checked against its own parts, which may be
        // anything: the sum must not overflow on the way.
        int64_t ownTotal = 0;
        if (stated.productId != line.id() || stated.grossCents != line.grossCents()
            || stated.discountCents != computed.discountCents || stated.subtotalCents != computed.netCents
            || stated.taxCents != computed.taxCents
            || __builtin_add_overflow(stated.subtotalCents, stated.taxCents, &ownTotal)
            || stated.totalCents != ownTotal)
            return false;
    }
    return true;
}

ZeltoSale sale(const ZeltoWindowsBackup::Sale& record, const ZeltoWindowsPictures::AssetTable& assets,
               const ZeltoLocalOperationPreferences& preferences, const std::optional<QString>& operatorName)
{
    const ZeltoWindowsBackup::Sale::Payment& payment = record.payment;
    // QUuid writes lowercase letters, so the stored key is lowered before the comparison and its
    // letter case does not matter.
    const QString expectedKey = QStringLiteral("local:") + record.order.id.toString(QUuid::WithoutBraces);
    // Card and transfer payments need the operator's explicit confirmation, and a missing flag
    // counts as unconfirmed. Cash needs none.
    if (record.mode != QLatin1String("local") || record.idempotencyKey.toLower() != expectedKey
        || record.remoteDocumentId || record.remoteNumber || payment.attachmentId
        || payment.simulationAcknowledged.value_or(false)
        || (payment.method != ZeltoTender::cash && !payment.operatorConfirmed.value_or(false)))
        throw Failure::incompatible(
            QStringLiteral("El historial contiene un pago remoto, simulado o sin confirmación manual."));

    ZeltoOrder order = ZeltoWindowsOrders::order(record.order, assets, preferences);
    // Taken now because the order is moved into the result at the end, while the messages below
    // still need its folio.
    const QString folio = order.folio();
    ZeltoTotals totals(order);
    if (!totalsMatch(record.totals, order, totals))
        throw Failure::incompatible(QStringLiteral("Los importes originales de la venta %1 difieren del cálculo "
                                                   "local. Se conserva el respaldo íntegro.")
                                        .arg(folio));
    const int64_t total = totals.totalCents();

    // A cash payment that does not say what was handed over has no valid
    // received amount: -1 lets the payment's own rule refuse it.
    const int64_t received = payment.receivedCents ? *payment.receivedCents
                             : payment.method == ZeltoTender::cash ? -1
                                                                   : total;
    const QString reference = payment.reference.value_or(QString());
    // The payment has a single part covering the whole total, so the sale is never split between
    // tenders.
    ZeltoPayment local{method(payment.method), {ZeltoPaymentPart{payment.method, total, received, reference}}};
    // Called for its check alone; the return value is not used.
    local.validated(total);

    const ZeltoDate createdAt = ZeltoWindowsDates::date(record.createdAt);

    // A missing payment list and an empty one are treated alike: there is no history to compare.
    // More than one entry is refused.
    const size_t entries = record.payments ? record.payments->size() : 0;
    // Receiving 20,000 for a total of 15,000 needs a stated change of 5,000. A card or transfer
    // payment without a received amount counts as the exact total, so its change has to be 0.
    if (entries > 1 || received - total != record.changeCents)
        throw Failure::incompatible(QStringLiteral("El cambio o el historial de pagos no coincide con la venta %1.")
                                        .arg(folio));
    if (entries == 1) {
        const ZeltoWindowsBackup::Sale::Entry& entry = record.payments->front();
        const auto mismatch = [&] {
            return Failure::incompatible(
                QStringLiteral("Un pago de la venta %1 no coincide con su registro original.").arg(folio));
        };
        // The single entry repeats the payment, so every shared field has to agree, the shift
        // included.
        if (entry.method != payment.method || entry.amountCents != total || entry.receivedCents != received
            || entry.reference != reference || entry.shiftId != record.shiftId || entry.attachmentId)
            throw mismatch();
        // The dates are compared after parsing, not as texts: 12:00:00-0600 and 18:00:00Z on the
        // same day agree.
        if (ZeltoWindowsDates::date(entry.createdAt) != createdAt)
            throw mismatch();
    }

    std::optional<ZeltoSale::Cancellation> cancellation;
    // A record without a status counts as paid.
    const QString status = record.status.value_or(QStringLiteral("paid"));
    if (status == QLatin1String("paid")) {
        // An empty reason is tolerated on a paid sale, but a cancellation date is a contradiction
        // even if its text is empty.
        if (record.cancelledAt || !record.cancellationReason.value_or(QString()).isEmpty())
            throw Failure::incompatible(QStringLiteral("El historial contiene una cancelación contradictoria."));
    } else if (status == QLatin1String("cancelled")) {
        if (!record.cancelledAt || !record.cancellationReason)
            throw Failure::incompatible(QStringLiteral("La cancelación original no conserva su fecha o motivo."));
        // The cancellation date has to be a full moment with "Z" or an offset, since date() takes
        // no wall-clock times.
        cancellation = ZeltoSale::Cancellation{ZeltoWindowsDates::date(*record.cancelledAt), *record.cancellationReason};
    } else {
        throw Failure::incompatible(QStringLiteral("El historial contiene ventas fuera del alcance de Zelto Ondravel."));
    }

    const std::optional<QString> branch = ZeltoWindowsPictures::printableName(record.order.scope.branchName);
    const std::optional<QString> receiptName = ZeltoWindowsPictures::printableName(preferences.receiptBusinessName);
    ZeltoSale result;
    result.id = record.id;
    // The order, totals and payment are moved from here on; later lines may read only `record`,
    // `preferences` and the names already extracted.
    result.order = std::move(order);
    result.totals = std::move(totals);
    result.payment = std::move(local);
    result.shiftID = record.shiftId;
    result.createdAt = createdAt;
    // The branch name comes first, then the receipt's business name, then the fixed text, so this
    // field is never left empty. The receipt fields below keep their own absent values.
    result.businessName = branch ? branch : receiptName ? receiptName : QStringLiteral("Negocio local");
    result.receiptBusinessName = receiptName;
    result.receiptFooter = preferences.receiptFooter;
    result.receiptOperatorName = operatorName;
    result.receiptBranchName = branch;
    result.receiptRegisterName = ZeltoWindowsPictures::printableName(record.order.scope.registerName);
    result.receiptUsesLegacyTaxTotals = !record.totals.fiscal.has_value();
    result.cancellation = std::move(cancellation);
    return result;
}

}  // namespace ZeltoWindowsSales
