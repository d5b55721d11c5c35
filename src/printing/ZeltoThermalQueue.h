#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "printing/ZeltoThermalFailure.h"

// The raw-queue route: a print queue of the system's CUPS server set up
// without a driver ("Local Raw Printer"), which passes the ticket's bytes to
// the printer unchanged. The server is the one libcups is configured for
// (CUPS_SERVER honoured); each call opens and closes its own connection, with
// 5 s connection and I/O timeouts. All calls block: run them off the main
// thread.
namespace ZeltoThermalQueue {

enum class FailureCase { unavailable, notAccepting, uncertain };
QString describe(FailureCase kind);
using Failure = ZeltoThermalFailure<FailureCase>;

// The raw queues of the server, sorted; empty when there are none.
QStringList names();
// The named raw queue exists and takes jobs; nothing is printed.
void verifyConnection(const QString& name);
// Prints the ticket as one raw job; returns once the server has confirmed
// the whole document.
void send(const QByteArray& ticket, const QString& name);

}  // namespace ZeltoThermalQueue
