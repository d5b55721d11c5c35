#include "app/ZeltoLocalization.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include "domain/ZeltoMoney.h"

namespace {

// Texts of Qt's dialogs that its Spanish translation does not hold: the file
// dialog's type of a folder or a drive.
class MissingQtTexts final : public QTranslator {
public:
    using QTranslator::QTranslator;

    bool isEmpty() const override { return false; }

    QString translate(const char* context, const char* sourceText, const char*, int) const override
    {
        if (qstrcmp(context, "QAbstractFileIconProvider") != 0)
            return {};
        if (qstrcmp(sourceText, "Folder") == 0)
            return QStringLiteral("Carpeta");
        if (qstrcmp(sourceText, "Drive") == 0)
            return QStringLiteral("Unidad");
        return {};
    }
};

}  // namespace

namespace ZeltoLocalization {

void prepare()
{
    // Qt takes the system locale from LC_ALL first; it is set only for that
    // one reading and given back at once.
    const bool hadAll = qEnvironmentVariableIsSet("LC_ALL");
    const QByteArray all = qgetenv("LC_ALL");
    qputenv("LC_ALL", "es_MX.UTF-8");
    QLocale::system();
    if (hadAll)
        qputenv("LC_ALL", all);
    else
        qunsetenv("LC_ALL");
}

bool install()
{
    QLocale::setDefault(ZeltoMoney::locale());
    QCoreApplication::installTranslator(new MissingQtTexts(QCoreApplication::instance()));
    // "qtbase_es" holds the texts of the standard dialogs and menus; the
    // Mexican locale falls back to the Spanish file. Installed last, it is
    // asked first.
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (!translator->load(ZeltoMoney::locale(), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}

}  // namespace ZeltoLocalization
