// Feeds backup files of the free local business to the backup reader and
// to the summary the confirmation shows. The file is read back from disk as
// the program reads one the user picked; reading must give exactly the
// bytes written, a summary must count no more than the file could hold, and
// its date, whatever number the file gives, converts to a time when it is a
// calendar date. Any other failure than the reader's Spanish refusals stops
// the run.

#include <cstdint>
#include <cstdlib>

#include <QFile>
#include <QTemporaryDir>

#include "domain/ZeltoDescribedError.h"
#include "local/freelocal/ZeltoFreeBackup.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QTemporaryDir folder;
    static const QString path = folder.filePath(QStringLiteral("respaldo.json"));
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    // A plain write: syncing every input to disk would slow the run tenfold.
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        std::abort();
    file.close();
    try {
        if (ZeltoFreeBackup::read(path) != bytes)
            std::abort();
        const ZeltoFreeBackup::Summary summary = ZeltoFreeBackup::inspect(bytes);
        if (summary.productCount < 0 || summary.saleCount < 0 || summary.productCount > int64_t(size)
            || summary.saleCount > int64_t(size))
            std::abort();
        // Converted whatever it is, as a screen may: a calendar date must
        // give a time, and nothing may be converted past what it holds.
        if (summary.createdAt && !summary.createdAt->toDateTime().isValid() && summary.createdAt->isCalendarDate())
            std::abort();
    } catch (const ZeltoDescribedError&) {
    }
    return 0;
}
