#include <unistd.h>

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QProcess>
#include <QPushButton>

#include <gtest/gtest.h>

#include "app/ZeltoLocalization.h"
#include "platform/ZeltoClock.h"
#include "support/TestChild.h"
#include "ui/ZeltoOperationWidgets.h"

namespace {

QString withoutMnemonic(QString text)
{
    return text.remove(u'&');
}

void say(const QString& line)
{
    const QByteArray bytes = line.toUtf8() + '\n';
    ::write(STDOUT_FILENO, bytes.constData(), size_t(bytes.size()));
}

}  // namespace

// Starts the way the program does and prints what a standard save dialog
// and the screens' dates and numbers read.
ZELTO_TEST_CHILD(showWhatTheUserReads)
{
    if (!ZeltoLocalization::install())
        say(QStringLiteral("sin traducciones"));
    QFileDialog dialog(nullptr, QStringLiteral("Exportar CSV"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    QStringList buttons;
    for (QAbstractButton* button : dialog.findChild<QDialogButtonBox*>()->buttons())
        buttons << withoutMnemonic(button->text());
    say(QStringLiteral("botones: ") + buttons.join(u'|'));
    say(QStringLiteral("buscar en: ") + withoutMnemonic(dialog.findChild<QLabel*>(QStringLiteral("lookInLabel"))->text()));

    // 3 December 2025, noon UTC.
    const ZeltoDate december = ZeltoDate::fromDateTime(QDateTime(QDate(2025, 12, 3), QTime(12, 0), QTimeZone::utc()));
    say(QStringLiteral("mes: ") + QLocale().toString(QDate(2025, 12, 3), QStringLiteral("MMMM")));
    say(QStringLiteral("fecha: ") + ZeltoOperationWidgets::abbreviatedDateTime(december).section(u',', 0, 0));
    say(QStringLiteral("número: ") + QLocale().toString(1234567.5, 'f', 1));
    return 0;
}

TEST(ZeltoLocalizationTest, UnderACLocaleTheStandardDialogsDatesAndNumbersAreMexicanSpanish)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    environment.remove(QStringLiteral("LANGUAGE"));
    QProcess child;
    child.setProcessEnvironment(environment);
    TestChild::start(child, QStringLiteral("showWhatTheUserReads"), {});
    ASSERT_TRUE(child.waitForFinished(60000));
    ASSERT_EQ(child.exitCode(), 0);
    const QString said = QString::fromUtf8(child.readAllStandardOutput()).trimmed();
    EXPECT_EQ(said.toStdString(), (QStringList{QStringLiteral("botones: Guardar|Cancelar"), QStringLiteral("buscar en: Ver en:"),
                                  QStringLiteral("mes: diciembre"), QStringLiteral("fecha: 3 dic 2025"),
                                  QStringLiteral("número: 1,234,567.5")})
                                      .join(u'\n')
                                      .toStdString());
}

TEST(ZeltoLocalizationTest, TheScreensDatesAreMexicanSpanishWithoutTheStartUp)
{
    // This process never set a default locale: the screens' own formatting
    // does not depend on it.
    const ZeltoDate december = ZeltoDate::fromDateTime(QDateTime(QDate(2025, 12, 3), QTime(12, 0), QTimeZone::utc()));
    EXPECT_TRUE(ZeltoOperationWidgets::dayMonthTime(december).contains(QStringLiteral("dic")))
        << ZeltoOperationWidgets::dayMonthTime(december).toStdString();
    EXPECT_EQ(ZeltoOperationWidgets::count(1, QStringLiteral("venta"), QStringLiteral("ventas")), QStringLiteral("1 venta"));
    EXPECT_EQ(ZeltoOperationWidgets::count(1'250, QStringLiteral("venta"), QStringLiteral("ventas")),
              QStringLiteral("1,250 ventas"));
}
