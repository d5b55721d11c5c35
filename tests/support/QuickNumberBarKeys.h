#pragma once

#include <QLineEdit>
#include <QTest>

#include "entry/ZeltoQuickNumberBar.h"
#include "support/WaitFor.h"

// How a person works the "Agregar por número" sheet from the keyboard.
namespace QuickNumberBarKeys {

inline QLineEdit* field(ZeltoQuickNumberBar* bar, const char* name)
{
    return bar->findChild<QLineEdit*>(QString::fromLatin1(name));
}

// Replaces the field's text by typing, presses Return, and waits until the
// register has answered.
inline void type(ZeltoQuickNumberBar* bar, const char* name, const QString& text)
{
    QLineEdit* edit = field(bar, name);
    edit->selectAll();
    QTest::keyClicks(edit, text);
    QTest::keyClick(edit, Qt::Key_Return);
    waitFor([&] { return !bar->capture().state().loading; });
}

inline QString message(ZeltoQuickNumberBar* bar)
{
    return bar->capture().state().error.value_or(QString());
}

}  // namespace QuickNumberBarKeys
