#include "app/ZeltoLocalization.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include "domain/ZeltoMoney.h"

namespace ZeltoLocalization {

bool install()
{
    QLocale::setDefault(ZeltoMoney::locale());
    // "qtbase_es" holds the texts of the standard dialogs and menus; the
    // Mexican locale falls back to the Spanish file.
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (!translator->load(ZeltoMoney::locale(), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}

}  // namespace ZeltoLocalization
