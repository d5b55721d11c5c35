#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "printing/ZeltoThermalQueue.h"

// The raw-queue route through libcups, behind ZeltoThermalQueue: the same
// calls, which throw ZeltoThermalQueue::Failure. `send` takes a ticket that
// ZeltoThermalTicketRule already accepted.
namespace ZeltoThermalQueueServer {

QStringList names();
void verifyConnection(const QString& name);
void send(const QByteArray& ticket, const QString& name);

}  // namespace ZeltoThermalQueueServer
