#include "platform/ZeltoSessionBus.h"

#include <unistd.h>

#include <QByteArray>
#include <QtGlobal>

namespace ZeltoSessionBus {

namespace {

// A value inside a D-Bus address: bytes outside its plain set as %xx.
QByteArray addressValue(const QByteArray& bytes)
{
    return bytes.toPercentEncoding("/.*", "~", '%');
}

}  // namespace

void useSessionBusOnly()
{
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return;
    // Where a login session's bus lives; the D-Bus library looks there too,
    // but falls back to starting a bus when nothing answers.
    QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (runtime.isEmpty())
        runtime = "/run/user/" + QByteArray::number(qulonglong(::getuid()));
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + addressValue(runtime + "/bus"));
}

}  // namespace ZeltoSessionBus
