/*
 * Cuts the code into fours; a shorter last group is kept, an empty code gives empty text.
 */
#include "connected/orders/wire/ZeltoConnectedKioskPairing.h"

#include <QStringList>

QString ZeltoConnectedKioskPairing::displayCode() const
{
    QStringList groups;
    for (qsizetype start = 0; start < code.size(); start += 4)
        groups.append(code.mid(start, 4));
    return groups.join(QLatin1Char(' '));
}
