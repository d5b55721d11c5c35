/*
 * Checks the text shown for key sequences, alone and in brackets after an action's label. Keys are
 * joined by spaces, and Return and Enter share one name.
 */
#include <gtest/gtest.h>

#include "support/StringPrinter.h"
#include "ui/ZeltoKeyNames.h"

namespace {

// The program's keys, named as its shortcuts sheet names them.
TEST(ZeltoKeyNamesTest, NamesKeysAsTheKeyboardsPrintThem)
{
    struct Case {
        QKeySequence keys;
        const char* named;
    };
    const Case cases[] = {
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P), "Ctrl Mayús P"},
        {QKeySequence(Qt::CTRL | Qt::Key_F), "Ctrl F"},
        {QKeySequence(Qt::CTRL | Qt::Key_Return), "Ctrl Intro"},
        {QKeySequence(Qt::Key_Enter), "Intro"},
        {QKeySequence(Qt::CTRL | Qt::Key_Comma), "Ctrl ,"},
        {QKeySequence(Qt::Key_Escape), "Esc"},
        {QKeySequence(Qt::ALT | Qt::Key_F4), "Alt F4"},
        {QKeySequence(), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.named);
        // The expected names are UTF-8 for the accent in "Mayús". An empty sequence must give an
        // empty text.
        EXPECT_EQ(ZeltoKeyNames::of(c.keys), QString::fromUtf8(c.named));
    }
    // The label comes first and is kept unchanged.
    EXPECT_EQ(ZeltoKeyNames::withKeys(QStringLiteral("Pausar orden"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P)),
              QStringLiteral("Pausar orden (Ctrl Mayús P)"));
}

}  // namespace
