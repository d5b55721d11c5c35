/*
 * Recovers the description of an unfinished kiosk charge from the sale journal and later checks a
 * kiosk order against it. local returns nothing when the pending sale is not an open kiosk charge,
 * but throws when the stored request contradicts its journal entry, so callers need to handle the
 * two differently. verifiedKioskFolio relies on the hand-off and order id that local stored.
 */
#include "connected/orders/kiosk/ZeltoConnectedKioskReview.h"

#include "connected/sale/wire/ZeltoConnectedSaleWire.h"
#include "connected/session/ZeltoConnectedError.h"
#include "platform/JsonValue.h"

// The two terminal kinds name the terminal in their text. awaitingVerification leaves the switch
// for the general text at the end, which needs no terminal.
QString ZeltoConnectedKioskReview::Payment::label() const
{
    switch (kind) {
    case Kind::terminalPending:
        return QStringLiteral("Consulta el intento original en %1 y verifica el pago antes de cobrar.").arg(terminal);
    case Kind::terminalWithoutCharge:
        return QStringLiteral("El intento consultado en %1 terminó sin cargo. Recupera el pedido original para continuar.")
            .arg(terminal);
    case Kind::awaitingVerification:
        break;
    }
    return QStringLiteral("Recupera la venta original para comprobar el pedido y su pago en Quembino.");
}

std::optional<ZeltoConnectedKioskReview> ZeltoConnectedKioskReview::local(const ZeltoConnectedOwner& owner,
                                                                          const ZeltoConnectedSaleJournal& journal)
{
    using State = ZeltoConnectedSaleJournal::State;
    const auto entry = journal.pending(owner);
    // An entry in any other state is treated like no entry at all.
    if (!entry || (entry->state != State::awaitingOrder && entry->state != State::orderLinked))
        return std::nullopt;
    const JsonValue body = parseJson(entry->body());
    if (!body.isObject())
        throw ZeltoConnectedError::invalidResponse();
    // Looked up in the plain JSON first, so an ordinary sale leaves with no result before its body
    // is decoded as a kiosk request.
    const JsonValue* handoff = body.find("kioskHandoff");
    if (!handoff || handoff->isNull())
        return std::nullopt;
    // A kiosk charge never sells beyond the stock.
    const ZeltoConnectedSaleCreateRequest request = ZeltoConnectedSaleWire::intent(entry->body(), false);
    // The entry and its body must describe the same charge. A body expecting 12550 cents in an
    // entry of 12500 throws instead of showing either amount.
    if (!request.kioskHandoff || request.kioskHandoff->registerDocumentId != owner.destination.registerId
        || request.idempotencyKey != entry->idempotencyKey() || request.expectedTotalCents != entry->totalCents())
        throw ZeltoConnectedError::invalidResponse();

    ZeltoConnectedKioskReview review;
    review.handoff = *request.kioskHandoff;
    review.orderID = entry->serverOrderID();
    review.totalCents = entry->totalCents();
    review.preparedAt = entry->preparedAt();
    const auto& plan = entry->payload.paymentPlan;
    // The folio is taken as soon as the plan has a terminal, but the payment kind changes only
    // once sendClaimed is set; until then it stays awaitingVerification.
    if (plan && plan->terminal) {
        const auto& terminal = *plan->terminal;
        review.orderFolio = terminal.orderFolio;
        if (terminal.sendClaimed)
            review.payment = {terminal.confirmedNoCharge ? Payment::Kind::terminalWithoutCharge : Payment::Kind::terminalPending,
                              terminal.label};
    }
    return review;
}

std::optional<QString> ZeltoConnectedKioskReview::verifiedKioskFolio(const ZeltoConnectedKioskOrder& order,
                                                                     const ZeltoConnectedOwner& owner) const
{
    // Each id is compared, because the same order could since have been claimed again under
    // another id, operator or register. A mismatch gives no folio rather than an error.
    if (order.documentId != handoff.documentId || order.branchDocumentId != owner.destination.branchId || !order.claim
        || order.claim->claimId != handoff.claimId || order.claim->actorId != owner.destination.userId
        || order.claim->registerDocumentId != handoff.registerDocumentId)
        return std::nullopt;
    // Without an order id in the entry there is nothing to compare, so an order with or without a
    // sale link passes.
    if (orderID && order.orderDocumentId != orderID)
        return std::nullopt;
    return order.folio;
}
