#include "e2e/ProgramDriver.h"

#include <cstdio>

#include <QAbstractButton>
#include <QLineEdit>
#include <QTest>

namespace ProgramDriver {

QList<QWidget*> allNamed(const QString& name)
{
    QList<QWidget*> found;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!window->isVisible())
            continue;
        if (window->objectName() == name)
            found << window;
        for (QWidget* widget : window->findChildren<QWidget*>(name))
            if (widget->isVisible())
                found << widget;
    }
    return found;
}

void waitFor(const std::function<bool()>& done, const QString& what, int milliseconds)
{
    // The guide's tour, which the program offers a new shop by itself over
    // whatever it shows, is skipped as a person in a hurry skips it.
    const auto skippingTheTour = [&] {
        if (auto* skip = shown<QAbstractButton>("zelto-guide-skip"))
            skip->click();
        return done();
    };
    if (!QTest::qWaitFor(skippingTheTour, milliseconds))
        throw Fault(what.toStdString() + " did not happen within " + std::to_string(milliseconds / 1000) + " s");
}

void click(const char* name)
{
    QAbstractButton* button = nullptr;
    waitFor(
        [&] {
            button = shown<QAbstractButton>(name);
            return button && button->isEnabled();
        },
        QString::fromLatin1(name) + QStringLiteral(" offered"));
    button->click();
}

void type(QWidget* widget, const QString& text)
{
    auto* line = qobject_cast<QLineEdit*>(widget);
    if (!line)
        throw Fault("not a line to type into: " + widget->objectName().toStdString());
    line->setFocus();
    line->selectAll();
    QTest::keyClick(line, Qt::Key_Backspace);
    QTest::keyClicks(line, text);
}

void type(const char* name, const QString& text)
{
    type(waitShown(name), text);
}

QWidget* buttonLabelled(const QWidget& root, const QString& text)
{
    for (QAbstractButton* button : root.findChildren<QAbstractButton*>())
        if (button->isVisible() && button->text() == text)
            return button;
    return nullptr;
}

QString rowValue(const QWidget* row)
{
    if (!row)
        return {};
    if (auto* label = qobject_cast<const QLabel*>(row))
        return label->text();
    const QList<QLabel*> labels = row->findChildren<QLabel*>();
    return labels.isEmpty() ? QString() : labels.last()->text();
}

QString valueBeside(const QWidget& root, const QString& title)
{
    for (QLabel* label : root.findChildren<QLabel*>())
        if (label->isVisible() && label->text() == title)
            return rowValue(label->parentWidget());
    return {};
}

bool showsText(const QWidget& root, const QString& text)
{
    for (QLabel* label : root.findChildren<QLabel*>())
        if (label->isVisible() && label->text() == text)
            return true;
    return false;
}

QString labelNamed(const QWidget& root, const QString& accessibleName)
{
    for (QLabel* label : root.findChildren<QLabel*>())
        if (label->isVisible() && label->accessibleName() == accessibleName)
            return label->text();
    return {};
}

void tell(const QString& what, const QStringList& values)
{
    const QByteArray line = (QStringLiteral("shown ") + what + QLatin1Char(' ') + values.join(QLatin1Char(' ')) + '\n').toUtf8();
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fflush(stdout);
}

}  // namespace ProgramDriver
