#include "printing/ZeltoThermalNames.h"

#include <QCollator>

#include "domain/ZeltoMoney.h"

namespace ZeltoThermalNames {

bool standardLess(const QString& left, const QString& right)
{
    // A collator is not safe to share between threads; listings run on
    // worker threads.
    thread_local const QCollator collator = [] {
        QCollator made(ZeltoMoney::locale());
        made.setNumericMode(true);
        made.setCaseSensitivity(Qt::CaseInsensitive);
        return made;
    }();
    return collator.compare(left, right) < 0;
}

}  // namespace ZeltoThermalNames
