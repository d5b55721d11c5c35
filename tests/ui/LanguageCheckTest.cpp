/*
 * Fills small dialogs with texts and counts what LanguageCheck reports in them. The first test
 * gives a label, a button and a table cell to english(); the second gives a tool tip and an
 * accessible name to foreignKeyNames(). Only the number of findings is compared, and the findings
 * are printed when it differs.
 */
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "support/LanguageCheck.h"

namespace {

// What a window shows that the check is asked to read: one label, one
// button and one cell of a list.
struct Case {
    const char* name;
    const char* label;
    const char* button;
    const char* cell;
    int english;
};

TEST(LanguageCheckTest, FindsTheEnglishOfQtsOwnDialogsAndNothingInSpanish)
{
    // A cell counts when its date is English, “16 Dec”, but not when it holds English words, since
    // “Print & Copy S.A.” is a record's own name. “Color” and “No” are words of both languages and
    // must not count.
    const Case cases[] = {
        {"all Spanish", "Ver en:", "Cancelar", "16 dic 2026 15:46", 0},
        {"an untranslated button", "Ver en:", "&Cancel", "16 dic 2026 15:46", 1},
        {"an untranslated label", "Look in:", "Cancelar", "16 dic 2026 15:46", 1},
        {"a date written in English", "Ver en:", "Cancelar", "16 Dec 2026 15:46", 1},
        {"a record's own name in a cell", "Ver en:", "Cancelar", "Print & Copy S.A.", 0},
        {"Spanish that looks English", "Color", "No", "mar 1 dic", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDialog window;
        auto* column = new QVBoxLayout(&window);
        column->addWidget(new QLabel(QString::fromUtf8(c.label)));
        column->addWidget(new QPushButton(QString::fromUtf8(c.button)));
        // The view only borrows the model. Declared after the window, the model is destroyed
        // first, which Qt's views allow.
        QStandardItemModel model(1, 1);
        model.setItem(0, 0, new QStandardItem(QString::fromUtf8(c.cell)));
        model.setHorizontalHeaderLabels({QStringLiteral("Última modificación")});
        auto* list = new QTableView;
        list->setModel(&model);
        column->addWidget(list);
        window.show();
        EXPECT_EQ(LanguageCheck::english(window).size(), c.english) << LanguageCheck::english(window).join(u'\n').toStdString();
    }
}

// A shortcut shown, spoken or given as help is named one way: the program's.
TEST(LanguageCheckTest, FindsKeysNamedAsAnotherKeyboardDoes)
{
    struct KeyCase {
        const char* name;
        const char* help;
        const char* spoken;
        int foreign;
    };
    const KeyCase cases[] = {
        {"the program's way", "Pausar orden (Ctrl Mayús P)", "Buscar productos (Ctrl F)", 0},
        {"a help in the English way", "Pausar orden (Ctrl+Shift+P)", "Buscar productos (Ctrl F)", 1},
        {"a name in the Mac's way", "Pausar orden (Ctrl Mayús P)", "Buscar productos (⌘F)", 1},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        QDialog window;
        auto* column = new QVBoxLayout(&window);
        auto* pause = new QPushButton(QStringLiteral("Pausar orden"));
        pause->setToolTip(QString::fromUtf8(c.help));
        column->addWidget(pause);
        // The visible text keeps the program's way in each case, so in the last one the single
        // finding has to come from the spoken “⌘F”.
        auto* search = new QPushButton(QStringLiteral("Ctrl F"));
        search->setAccessibleName(QString::fromUtf8(c.spoken));
        column->addWidget(search);
        window.show();
        EXPECT_EQ(LanguageCheck::foreignKeyNames(window).size(), c.foreign)
            << LanguageCheck::foreignKeyNames(window).join(u'\n').toStdString();
    }
}

}  // namespace
