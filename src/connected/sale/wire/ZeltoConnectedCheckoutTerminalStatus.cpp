/*
 * Gives a terminal charge's phase its Spanish heading and its symbol, and tells which phases may
 * have a charge under way. All three functions depend on the phase alone. The two switches have no
 * default, so compiler warnings can point out a phase added later, while mayBeCharging answers
 * false for it until it is listed there.
 */
#include "connected/sale/wire/ZeltoConnectedCheckoutTerminalStatus.h"

QString title(ZeltoConnectedCheckoutTerminalPhase phase)
{
    switch (phase) {
    case ZeltoConnectedCheckoutTerminalPhase::preparing:
        return QStringLiteral("Preparando el cobro");
    case ZeltoConnectedCheckoutTerminalPhase::readyToSend:
        return QStringLiteral("Cobro listo para enviar");
    case ZeltoConnectedCheckoutTerminalPhase::pending:
        return QStringLiteral("Cobro en terminal");
    case ZeltoConnectedCheckoutTerminalPhase::uncertain:
        return QStringLiteral("Cobro pendiente de verificar");
    case ZeltoConnectedCheckoutTerminalPhase::declined:
        return QStringLiteral("Pago rechazado");
    case ZeltoConnectedCheckoutTerminalPhase::approved:
        return QStringLiteral("Pago confirmado");
    case ZeltoConnectedCheckoutTerminalPhase::verifiedNoCharge:
        return QStringLiteral("Sin cargo confirmado");
    case ZeltoConnectedCheckoutTerminalPhase::needsReview:
        return QStringLiteral("Cobro en revisión");
    }
    // Reached only by a value outside the enum, since each phase returns above.
    return {};
}

QString symbol(ZeltoConnectedCheckoutTerminalPhase phase)
{
    switch (phase) {
    case ZeltoConnectedCheckoutTerminalPhase::preparing:
    case ZeltoConnectedCheckoutTerminalPhase::readyToSend:
    case ZeltoConnectedCheckoutTerminalPhase::pending:
        return QStringLiteral("creditcard");
    // Both phases leave the result open, so they share a symbol.
    case ZeltoConnectedCheckoutTerminalPhase::uncertain:
    case ZeltoConnectedCheckoutTerminalPhase::needsReview:
        return QStringLiteral("exclamationmark.shield");
    // Both ended without a payment.
    case ZeltoConnectedCheckoutTerminalPhase::declined:
    case ZeltoConnectedCheckoutTerminalPhase::verifiedNoCharge:
        return QStringLiteral("creditcard.trianglebadge.exclamationmark");
    case ZeltoConnectedCheckoutTerminalPhase::approved:
        return QStringLiteral("checkmark.circle");
    }
    return {};
}

bool mayBeCharging(ZeltoConnectedCheckoutTerminalPhase phase)
{
    // A charge without a clear result counts as possibly made. False does not mean that no money
    // moved: approved is false as well, because its result is known.
    return phase == ZeltoConnectedCheckoutTerminalPhase::pending || phase == ZeltoConnectedCheckoutTerminalPhase::uncertain
           || phase == ZeltoConnectedCheckoutTerminalPhase::needsReview;
}
