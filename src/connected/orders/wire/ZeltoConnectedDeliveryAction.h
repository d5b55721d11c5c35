/*
 * Maps each answer to a delivery order to its raw word, its title and the sentence that explains
 * it. The three functions are independent switches over the same enum and keep no state. None has
 * a default label, so a compiler that warns about unhandled enumerators can point to each switch
 * that a new action must be added to.
 */
#pragma once

#include <QString>

// What the register answers to a delivery platform's order.
enum class ZeltoConnectedDeliveryAction { accept, reject, handoff };

// "accept", "reject" or "handoff".
inline QString rawValue(ZeltoConnectedDeliveryAction action)
{
    switch (action) {
    case ZeltoConnectedDeliveryAction::accept:
        return QStringLiteral("accept");
    case ZeltoConnectedDeliveryAction::reject:
        return QStringLiteral("reject");
    case ZeltoConnectedDeliveryAction::handoff:
        return QStringLiteral("handoff");
    }
    // Reached only by a value outside the enumerators, such as one cast from an integer; the
    // caller then gets a null QString.
    return {};
}

// The action's button and confirmation title.
inline QString title(ZeltoConnectedDeliveryAction action)
{
    switch (action) {
    case ZeltoConnectedDeliveryAction::accept:
        return QStringLiteral("Aceptar pedido");
    case ZeltoConnectedDeliveryAction::reject:
        return QStringLiteral("Rechazar pedido");
    case ZeltoConnectedDeliveryAction::handoff:
        return QStringLiteral("Registrar entrega");
    }
    return {};
}

// What the confirmation says the action will do.
inline QString explanation(ZeltoConnectedDeliveryAction action)
{
    switch (action) {
    case ZeltoConnectedDeliveryAction::accept:
        return QStringLiteral("Quembino solicitará la aceptación a Uber Eats. El pedido se enviará a cocina cuando se "
                              "confirme.");
    case ZeltoConnectedDeliveryAction::reject:
        return QStringLiteral("Quembino enviará el rechazo a Uber Eats.");
    case ZeltoConnectedDeliveryAction::handoff:
        return QStringLiteral("Confirma que entregaste el pedido al repartidor.");
    }
    return {};
}
