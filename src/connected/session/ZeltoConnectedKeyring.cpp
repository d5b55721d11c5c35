#include "connected/session/ZeltoConnectedKeyring.h"

#include <mutex>

#include "connected/session/ZeltoNetworkSystem.h"

namespace {

// Opens the network module at the first call, from the keyring's thread,
// not when the session's keychain is made at the program's start. Without
// the module every call fails, as without a reachable keyring.
class ModuleKeyring final : public ZeltoConnectedKeyring {
public:
    void read(const QString& service, const QString& account, Reply reply) override
    {
        if (const auto keyring = found())
            keyring->read(service, account, std::move(reply));
        else
            reply(Result::failed, {});
    }

    void write(const QString& service, const QString& account, const QByteArray& secret, Reply reply) override
    {
        if (const auto keyring = found())
            keyring->write(service, account, secret, std::move(reply));
        else
            reply(Result::failed, {});
    }

    void remove(const QString& service, const QString& account, Reply reply) override
    {
        if (const auto keyring = found())
            keyring->remove(service, account, std::move(reply));
        else
            reply(Result::failed, {});
    }

private:
    static std::shared_ptr<ZeltoConnectedKeyring> found()
    {
        const ZeltoNetworkSystem* network = ZeltoNetworkSystem::find();
        return network ? network->secretService() : nullptr;
    }
};

std::mutex testingKeyringMutex;
std::shared_ptr<ZeltoConnectedKeyring> testingKeyring;

}  // namespace

std::shared_ptr<ZeltoConnectedKeyring> ZeltoConnectedKeyring::secretService()
{
    static const auto keyring = std::make_shared<ModuleKeyring>();
    const std::lock_guard lock(testingKeyringMutex);
    return testingKeyring ? testingKeyring : keyring;
}

void ZeltoConnectedKeyring::useForTesting(std::shared_ptr<ZeltoConnectedKeyring> keyring)
{
    const std::lock_guard lock(testingKeyringMutex);
    testingKeyring = std::move(keyring);
}
