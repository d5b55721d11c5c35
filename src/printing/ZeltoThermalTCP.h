#pragma once

#include <cstdint>
#include <optional>

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

#include "printing/ZeltoThermalFailure.h"

// The network route: one plain TCP connection to the printer (port 9100 as
// a rule) per ticket. A ticket counts as printed once the printer has
// acknowledged every byte; each wait (connecting, then sending) is bounded
// by 5 s. The transfer runs on a worker thread of its own.
namespace ZeltoThermalTCP {

enum class FailureCase { invalidAddress, unavailable, uncertain };
QString describe(FailureCase kind);
using Failure = ZeltoThermalFailure<FailureCase>;

// A literal IPv4 or IPv6 address (no host names) and a port 1 to 65535;
// throws `invalidAddress`. Touches no network.
void validate(const QString& host, int64_t port);

// Connects and closes at once; writes nothing.
QCoro::Task<> verifyConnection(QString host, int64_t port);
// Checks the ticket, connects, writes it, closes the sending side and waits
// until the printer has acknowledged all of it.
QCoro::Task<> send(QByteArray ticket, QString host, int64_t port);

// The blocking transfer behind both (no data: a verification).
void transfer(const QString& host, int64_t port, const std::optional<QByteArray>& data);

}  // namespace ZeltoThermalTCP
