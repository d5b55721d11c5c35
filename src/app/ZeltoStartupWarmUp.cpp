#include "app/ZeltoStartupWarmUp.h"

#include <QFontDatabase>
#include <QThreadPool>

#include <fontconfig/fontconfig.h>

#include "ui/ZeltoBranchClock.h"

namespace {

// Its own workers, so that finish() waits for these loads alone and never
// for other work on the shared pool.
QThreadPool& loaders()
{
    static QThreadPool* const pool = new QThreadPool;
    return *pool;
}

bool started = false;

}  // namespace

namespace ZeltoStartupWarmUp {

void startBeforeApplication()
{
    // Nothing of Qt's is needed: the configuration fontconfig makes here is
    // the one Qt's font database then finds made.
    loaders().start([] { FcInit(); });
}

void start()
{
    if (started)
        return;
    started = true;
    QThreadPool& pool = loaders();
    // The first text laid out reads the whole fontconfig configuration.
    pool.start([] { QFontDatabase::families(); });
    pool.start([] { ZeltoBranchClock::prepare(); });
}

void finish()
{
    loaders().waitForDone();
}

}  // namespace ZeltoStartupWarmUp
