// The network table of a binary that links Qt Network, Qt WebSockets and the
// keyring library: the test suites, the benchmarks and the network module
// itself.

#include "connected/session/system/ZeltoLinkedNetwork.h"

#include "connected/session/ZeltoConnectedRegisterEvents.h"

// Fills the table one entry at a time and returns it by value. A new entry in ZeltoNetworkSystem
// needs its line here too, or a linked binary sees only what the entry's declaration gives it.
ZeltoNetworkSystem ZeltoNetworkSystem::linked()
{
    ZeltoNetworkSystem table;
    table.send = ZeltoLinkedNetwork::send;
    table.stream = ZeltoLinkedNetwork::stream;
    table.useForTesting = ZeltoLinkedNetwork::useForTesting;
    table.resetTesting = ZeltoLinkedNetwork::resetTesting;
    table.useDownloadForTesting = ZeltoLinkedNetwork::useDownloadForTesting;
    table.pemCertificates = ZeltoLinkedNetwork::pemCertificates;
    table.secretService = ZeltoLinkedNetwork::secretService;
    // connect() is a member function, so this lambda adapts it to a table entry that takes the
    // object as its first argument. The arguments taken by value are moved on; account stays a
    // plain pointer.
    table.connectEvents = [](ZeltoConnectedRegisterEvents& events, QUrl url, JsonValue config, ZeltoConnectedOwner owner,
                             ZeltoConnectedAccount* account, std::function<void(ZeltoConnectedRegisterEvent)> didReceive,
                             ZeltoCancelToken cancel) {
        return events.connect(std::move(url), std::move(config), std::move(owner), account, std::move(didReceive),
                              std::move(cancel));
    };
    table.observeNetwork = ZeltoLinkedNetwork::observeNetwork;
    table.makePhotoClient = ZeltoLinkedNetwork::makePhotoClient;
    table.downloadPhoto = ZeltoLinkedNetwork::downloadPhoto;
    table.openPhotoDisk = ZeltoLinkedNetwork::openPhotoDisk;
    table.photoDiskFolder = ZeltoLinkedNetwork::photoDiskFolder;
    table.readPhoto = ZeltoLinkedNetwork::readPhoto;
    table.writePhoto = ZeltoLinkedNetwork::writePhoto;
    table.removePhoto = ZeltoLinkedNetwork::removePhoto;
    return table;
}

const ZeltoNetworkSystem* ZeltoNetworkSystem::find()
{
    // Built once, on the first call, even when threads race for it. Each call returns the same
    // address, which is not null and stays valid until the program's statics are destroyed.
    static const ZeltoNetworkSystem table = linked();
    return &table;
}
