/*
 * Passes printer queries straight to QPrinterInfo and keeps no list.
 */
#include "printing/system/ZeltoSystemPrinters.h"

#include <QPrinterInfo>

namespace ZeltoSystemPrinters {

QStringList installed()
{
    return QPrinterInfo::availablePrinterNames();
}

QString defaultName()
{
    return QPrinterInfo::defaultPrinterName();
}

// An unknown name yields a null QPrinterInfo and so an empty text.
QString driver(const QString& name)
{
    return QPrinterInfo::printerInfo(name).makeAndModel();
}

}  // namespace ZeltoSystemPrinters
