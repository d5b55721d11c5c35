#include "support/TestOption.h"

#include <QCoreApplication>
#include <QStringList>

std::optional<QString> testOption(const QString& name)
{
    const QStringList arguments = QCoreApplication::arguments();
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        if (arguments[i] == name && i + 1 < arguments.size())
            return arguments[i + 1];
        if (arguments[i].startsWith(name + u'='))
            return arguments[i].mid(name.size() + 1);
    }
    return std::nullopt;
}
