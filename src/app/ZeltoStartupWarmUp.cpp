#include "app/ZeltoStartupWarmUp.h"

#include <QBuffer>
#include <QFontDatabase>
#include <QImageReader>
#include <QThreadPool>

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

void start()
{
    if (started)
        return;
    started = true;
    QThreadPool& pool = loaders();
    // The menu bar's icon is read without naming its format, and Qt then
    // loads every image format plugin, with their libraries, to ask each.
    pool.start([] {
        QBuffer bytes;
        bytes.setData(QByteArrayLiteral("?"));
        QImageReader(&bytes).format();
    });
    // The first text laid out reads the whole fontconfig configuration.
    pool.start([] { QFontDatabase::families(); });
    pool.start([] { ZeltoBranchClock::prepare(); });
}

void finish()
{
    if (started)
        loaders().waitForDone();
}

}  // namespace ZeltoStartupWarmUp
