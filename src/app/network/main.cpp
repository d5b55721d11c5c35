// The network module (quembino-zelto-network.so): Qt Network, Qt WebSockets
// and the keyring library behind one entry point, which the program opens at
// its first connected use (src/connected/session/loader).

#include <QtGlobal>

#include "connected/session/ZeltoNetworkSystem.h"

extern "C" Q_DECL_EXPORT const ZeltoNetworkSystem* zelto_network_system()
{
    return ZeltoNetworkSystem::find();
}
