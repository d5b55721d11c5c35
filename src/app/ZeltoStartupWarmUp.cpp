#include "app/ZeltoStartupWarmUp.h"

#include <QBuffer>
#include <QFontDatabase>
#include <QImageReader>
#include <QThreadPool>

#include "ui/ZeltoBranchClock.h"

namespace ZeltoStartupWarmUp {

void start()
{
    static bool started = false;
    if (started)
        return;
    started = true;
    QThreadPool& pool = *QThreadPool::globalInstance();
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

}  // namespace ZeltoStartupWarmUp
