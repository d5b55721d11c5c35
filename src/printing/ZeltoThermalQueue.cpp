/*
 * Forwards the raw-queue calls to ZeltoPrintingSystem and words the route's failures in Spanish.
 * The one rule added here is the ticket check, which comes before the print system is asked to
 * send anything.
 */
#include "printing/ZeltoThermalQueue.h"

#include "printing/ZeltoPrintingSystem.h"
#include "printing/ZeltoThermalUSB.h"

namespace ZeltoThermalQueue {

QString describe(FailureCase kind)
{
    switch (kind) {
    case FailureCase::unavailable:
        return QStringLiteral(
            "No se encontró una cola RAW compatible. Selecciona una cola del sistema configurada para ESC/POS.");
    case FailureCase::notAccepting:
        return QStringLiteral("La cola RAW está pausada o rechaza trabajos.");
    case FailureCase::uncertain:
        return QStringLiteral("La cola RAW no confirmó el envío. Revisa la cola y el papel antes de repetirlo.");
    }
    return {};
}

QStringList names()
{
    return ZeltoPrintingSystem::get().queueNames();
}

void verifyConnection(const QString& name)
{
    ZeltoPrintingSystem::get().verifyQueue(name);
}

void send(const QByteArray& ticket, const QString& name)
{
    // The refusal borrows the USB route's error type, as FailureCase has no case for a bad ticket.
    // Callers therefore have to catch ZeltoThermalUSB::Error as well as Failure.
    if (!ZeltoThermalTicketRule::accepts(ticket))
        throw ZeltoThermalUSB::Error(ZeltoThermalUSB::ErrorCase::invalidTicket);
    ZeltoPrintingSystem::get().sendToQueue(ticket, name);
}

}  // namespace ZeltoThermalQueue
