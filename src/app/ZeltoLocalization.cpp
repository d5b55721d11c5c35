#include "app/ZeltoLocalization.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QTranslator>

#include "domain/ZeltoMoney.h"

namespace {

// Texts of Qt's dialogs that its Spanish translation does not hold: the file
// dialog's type of a folder or a drive, the print dialog's options (pages,
// both sides) and its printer's properties.
class MissingQtTexts final : public QTranslator {
public:
    using QTranslator::QTranslator;

    bool isEmpty() const override { return false; }

    QString translate(const char* context, const char* sourceText, const char*, int) const override
    {
        struct Text {
            const char* context;
            const char* source;
            const char* spanish;
        };
        static constexpr Text kTexts[] = {
            {"QAbstractFileIconProvider", "Folder", "Carpeta"},
            {"QAbstractFileIconProvider", "Drive", "Unidad"},
            {"QPrintSettingsOutput", "Pages", "Páginas"},
            {"QPrintSettingsOutput", "Double Sided Printing", "Impresión a doble cara"},
            {"QPrintSettingsOutput", "Off", "Desactivada"},
            {"QPrintSettingsOutput", "Long side binding", "Encuadernación por el lado largo"},
            {"QPrintSettingsOutput", "Short side binding", "Encuadernación por el lado corto"},
            {"QPrintSettingsOutput",
             "Specify pages or ranges separated by commas. Ranges are specified by two numbers separated by a hyphen. "
             "E.g: 3,5-7,9 prints pages 3, 5, 6, 7 and 9.",
             "Escribe páginas o intervalos separados por comas; un intervalo son dos números separados por un guion. "
             "Por ejemplo, 3,5-7,9 imprime las páginas 3, 5, 6, 7 y 9."},
            {"QPrintPropertiesWidget", "Advanced", "Avanzadas"},
            {"QPrintPropertiesWidget", "There are conflicts in some options. Please fix them.",
             "Algunas opciones se contradicen. Corrígelas para imprimir."},
        };
        for (const Text& text : kTexts)
            if (qstrcmp(context, text.context) == 0 && qstrcmp(sourceText, text.source) == 0)
                return QString::fromUtf8(text.spanish);
        return {};
    }
};

// Qt's Spanish texts as they read in Mexico: its translation is Spain's,
// whose "fichero" is "archivo" here (both masculine, so the sentence around
// the word stands as it is).
class MexicanQtTexts final : public QTranslator {
public:
    using QTranslator::QTranslator;

    bool loadSpanish()
    {
        return m_spanish.load(ZeltoMoney::locale(), QStringLiteral("qtbase"), QStringLiteral("_"),
                              QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    }

    bool isEmpty() const override { return m_spanish.isEmpty(); }

    QString translate(const char* context, const char* sourceText, const char* disambiguation, int n) const override
    {
        QString text = m_spanish.translate(context, sourceText, disambiguation, n);
        if (!text.contains(QLatin1String("ichero")))
            return text;
        static const QRegularExpression kFile(QStringLiteral("\\b([Ff])ichero(s?)\\b"));
        QString mexican;
        qsizetype from = 0;
        for (auto found = kFile.globalMatch(text); found.hasNext();) {
            const QRegularExpressionMatch word = found.next();
            mexican += QStringView(text).mid(from, word.capturedStart() - from);
            mexican += word.captured(1) == u"F" ? QStringLiteral("Archivo") : QStringLiteral("archivo");
            mexican += word.captured(2);
            from = word.capturedEnd();
        }
        mexican += QStringView(text).mid(from);
        return mexican;
    }

private:
    QTranslator m_spanish;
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
    auto* translator = new MexicanQtTexts(QCoreApplication::instance());
    if (!translator->loadSpanish()) {
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}

}  // namespace ZeltoLocalization
