// The network table of the program: opened from the network module at the
// first connected use, so that the program starts without Qt Network, Qt
// WebSockets and the keyring library.

#include "connected/session/ZeltoNetworkSystem.h"
#include "platform/ZeltoModule.h"

const ZeltoNetworkSystem* ZeltoNetworkSystem::find()
{
    return ZeltoModule::table<ZeltoNetworkSystem>(kModuleFile, kModuleEntry);
}
