#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include "entry/ZeltoQuickNumberBar.h"
#include "support/LayoutCheck.h"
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

// Types `number` (and, once the article shows, `quantity` when given) and
// expects the refusal: its message under the field, what was typed kept, and
// the sheet still whole.
inline void expectRefused(ZeltoQuickNumberBar* bar, const char* number, const char* quantity, const QString& refusal)
{
    type(bar, "zelto-quick-number-lookup", QString::fromUtf8(number));
    if (quantity) {
        ASSERT_TRUE(bar->capture().state().item) << message(bar).toStdString();
        type(bar, "zelto-quick-number-quantity", QString::fromUtf8(quantity));
        EXPECT_TRUE(bar->capture().state().item);
        EXPECT_EQ(field(bar, "zelto-quick-number-quantity")->text(), QString::fromUtf8(quantity));
    } else {
        EXPECT_FALSE(bar->capture().state().item);
        EXPECT_EQ(field(bar, "zelto-quick-number-lookup")->text(), QString::fromUtf8(number));
    }
    EXPECT_EQ(message(bar), refusal);
    EXPECT_EQ(bar->findChild<QLabel*>(QStringLiteral("zelto-quick-number-error"))->text(), refusal);
    EXPECT_EQ(LayoutCheck::faults(*bar), QStringList());
}

}  // namespace QuickNumberBarKeys
