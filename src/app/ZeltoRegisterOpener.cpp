#include "app/ZeltoRegisterOpener.h"

#include <future>

#include <QThread>

#include "local/engine/ZeltoDemoRegister.h"

namespace {

ZeltoDemoRepository demoRepository(const std::optional<QString>& databasePath)
{
    return databasePath ? ZeltoDemoRepository(*databasePath, false) : ZeltoDemoRepository::inApplicationSupport();
}

// The preparation under way, and the file it prepares. Used on the main
// thread only.
struct Preparation {
    std::optional<QString> databasePath;
    // The register opened on the file, or nothing when that failed.
    std::future<ZeltoOpenedRegister> opened;

    // A register never taken (the program ended before its opening) is left
    // to the system with the process: its release worker may be gone by then,
    // and it has written nothing.
    ~Preparation()
    {
        if (opened.valid())
            new ZeltoOpenedRegister(opened.get());
    }
};

std::optional<Preparation>& preparation()
{
    static std::optional<Preparation> underWay;
    return underWay;
}

}  // namespace

void zeltoPrepareDemoRegister(const std::optional<QString>& databasePath)
{
    if (preparation())
        return;
    QThread* const openingThread = QThread::currentThread();
    preparation().emplace(databasePath,
                          std::async(std::launch::async, [databasePath, openingThread]() -> ZeltoOpenedRegister {
                              try {
                                  auto opened = std::make_shared<ZeltoDemoRegister>(demoRepository(databasePath));
                                  opened->moveToThread(openingThread);
                                  return opened;
                              } catch (...) {
                                  // The opening meets the same failure and says so.
                                  return nullptr;
                              }
                          }));
}

bool zeltoDemoRegisterPrepared(const std::optional<QString>& databasePath, std::chrono::milliseconds wait)
{
    const std::optional<Preparation>& prepared = preparation();
    return prepared && prepared->databasePath == databasePath &&
           prepared->opened.wait_for(wait) == std::future_status::ready;
}

ZeltoOpenedRegister zeltoOpenDemoRegister(const std::optional<QString>& databasePath)
{
    // Never beside the preparation: the opening takes the register it
    // opened, or starts once its opening has failed.
    if (std::optional<Preparation>& prepared = preparation()) {
        const bool sameFile = prepared->databasePath == databasePath;
        ZeltoOpenedRegister opened = prepared->opened.get();
        prepared.reset();
        if (opened && sameFile)
            return opened;
    }
    return std::make_shared<ZeltoDemoRegister>(demoRepository(databasePath));
}
