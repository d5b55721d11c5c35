#pragma once

#include <QString>

// Where the help and support screen reads: the help centre or the contact
// channels.
enum class ZeltoConnectedSupportRoute { help, contact };

inline QString title(ZeltoConnectedSupportRoute route)
{
    return route == ZeltoConnectedSupportRoute::help ? QStringLiteral("Centro de ayuda") : QStringLiteral("Contacto");
}
