#pragma once

#include <QString>
#include <QStringList>

// The ordinary printers Qt Print Support sees, behind ZeltoSystemPrint.
namespace ZeltoSystemPrinters {

QStringList installed();
QString defaultName();
QString driver(const QString& name);

}  // namespace ZeltoSystemPrinters
