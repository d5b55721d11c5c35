#include "app/ZeltoRegisterOpener.h"

#include <future>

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
    std::future<void> done;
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
    preparation() = Preparation{databasePath, std::async(std::launch::async, [databasePath] {
                                    try {
                                        (void)demoRepository(databasePath).storedRevision();
                                    } catch (...) {
                                        // The opening meets the same failure and says so.
                                    }
                                })};
}

ZeltoOpenedRegister zeltoOpenDemoRegister(const std::optional<QString>& databasePath)
{
    // Never beside the preparation: the opening starts once the folders and
    // the tables are made, or their making has failed.
    if (std::optional<Preparation>& prepared = preparation()) {
        prepared->done.wait();
        prepared.reset();
    }
    return std::make_shared<ZeltoDemoRegister>(demoRepository(databasePath));
}
