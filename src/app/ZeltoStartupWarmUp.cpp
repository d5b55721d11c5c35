#include "app/ZeltoStartupWarmUp.h"

#include <future>
#include <memory>
#include <optional>

#include <QFontDatabase>
#include <QThreadPool>

#include <fontconfig/fontconfig.h>

#include "ui/ZeltoBranchClock.h"
#include "ui/ZeltoSamplePictureImage.h"
#include "ui/ZeltoScrollBarStyle.h"

namespace {

// Its own workers, so that finish() waits for these loads alone and never
// for other work on the shared pool.
QThreadPool& loaders()
{
    static QThreadPool* const pool = new QThreadPool;
    return *pool;
}

bool started = false;

// fontconfig reads its configuration once per process, and the first caller
// to finish is kept: a second reader begun meanwhile reads the whole of it
// again and throws its copy away.
std::optional<std::shared_future<void>> configurationRead;

}  // namespace

namespace ZeltoStartupWarmUp {

void startBeforeApplication()
{
    // Nothing of Qt's is needed: the configuration fontconfig makes here is
    // the one Qt's font database then finds made.
    auto read = std::make_shared<std::promise<void>>();
    configurationRead = read->get_future().share();
    loaders().start([read] {
        FcInit();
        read->set_value();
    });
}

void start()
{
    if (started)
        return;
    started = true;
    // The font database's filling starts by reading the configuration, and
    // this thread's first text would fill it itself: neither may begin
    // before the configuration under way is read.
    if (configurationRead)
        configurationRead->wait();
    QThreadPool& pool = loaders();
    // One after the other on one worker, in the order the main thread asks
    // for them: the font database for the start-up card, the menu bar's
    // arrow as the window is built, the catalog's pictures at the register's
    // first frame. A worker more, made on this thread and running beside its
    // window's making, cost it more than it saved.
    pool.start([] {
        QFontDatabase::families();
        ZeltoScrollBarStyle::preparePictures();
        ZeltoSamplePictures::prepare();
    });
    pool.start([] { ZeltoBranchClock::prepare(); });
}

void finish()
{
    loaders().waitForDone();
}

}  // namespace ZeltoStartupWarmUp
