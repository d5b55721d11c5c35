#include <functional>

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "support/AccessibilityCheck.h"
#include "support/SpokenNames.h"
#include "ui/ZeltoAccessibility.h"
#include "ui/ZeltoRowActionList.h"

// The identifier is the object name automation finds a control by; what a
// screen reader says is the control's own text, or the label given for a
// control without words of its own. A text label given a label says its
// text and tells what the text is.
TEST(ZeltoAccessibility, TheIdentifierIsFoundButNeverSpoken)
{
    struct Case {
        const char* name;
        std::function<QWidget*()> make;
        QString label;
        QString said;
        QString description;
    };
    const Case cases[] = {
        {"a button with its text", [] { return new QPushButton(QStringLiteral("Actualizar")); }, QString(),
         QStringLiteral("Actualizar"), QString()},
        {"a button with a label", [] { return new QPushButton(QStringLiteral("…")); }, QStringLiteral("Más acciones"),
         QStringLiteral("Más acciones"), QString()},
        {"a field with a label", [] { return new QLineEdit; }, QStringLiteral("Parte del saldo"),
         QStringLiteral("Parte del saldo"), QString()},
        {"an amount with a label", [] { return new QLabel(QStringLiteral("$50.00")); }, QStringLiteral("Cambio entregado"),
         QStringLiteral("$50.00"), QStringLiteral("Cambio entregado")},
        {"a picker with a label",
         [] {
             auto* picker = new QComboBox;
             picker->addItem(QStringLiteral("Consumo compartido"));
             return picker;
         },
         QStringLiteral("Comensal"), QStringLiteral("Comensal"), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget holder;
        QWidget* widget = c.make();
        widget->setParent(&holder);
        ZeltoAccessibility::identify(widget, QStringLiteral("zelto-sample-control"), c.label);
        holder.show();
        EXPECT_EQ(widget->objectName(), QStringLiteral("zelto-sample-control"));
        EXPECT_EQ(SpokenNames::of(*widget), c.said);
        EXPECT_EQ(SpokenNames::faults(holder), QStringList());
        EXPECT_EQ(widget->accessibleDescription(), c.description);
    }
}

// A picker is often labelled while it is made, before a layout places it:
// its title goes with it to the window it is placed in, and again if it
// moves to another.
TEST(ZeltoAccessibility, APickersTitleFollowsItWhereverItIsPlaced)
{
    auto* picker = new QComboBox;
    picker->addItem(QStringLiteral("Efectivo"));
    ZeltoAccessibility::label(picker, QStringLiteral("Medio"));
    QWidget first;
    auto* column = new QVBoxLayout(&first);
    column->addWidget(picker);
    first.show();
    EXPECT_EQ(SpokenNames::of(*picker), QStringLiteral("Medio"));
    EXPECT_EQ(SpokenNames::faults(first), QStringList());

    QWidget second;
    picker->setParent(&second);
    second.show();
    picker->show();
    EXPECT_EQ(SpokenNames::of(*picker), QStringLiteral("Medio"));
    EXPECT_EQ(SpokenNames::faults(second), QStringList());
}

// A glyph that is only drawing stays out of what is read, though its label
// reported its text while it was made, before it was marked.
TEST(ZeltoAccessibility, ADecorativeGlyphIsNeverRead)
{
    QDialog window;
    window.setWindowTitle(QStringLiteral("Progreso"));
    auto* column = new QVBoxLayout(&window);
    auto* mark = new QLabel(QStringLiteral("✓"), &window);
    ZeltoAccessibility::hide(mark);
    column->addWidget(mark);
    column->addWidget(new QLabel(QStringLiteral("Configuración revisada"), &window));
    window.show();
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(mark)->state().invisible);
    EXPECT_EQ(AccessibilityCheck::faults(window), QStringList());
}

// A window made of a plain widget (the settings, a popover) is announced as
// a window, by its title, not as a panel.
TEST(ZeltoAccessibility, APlainWidgetWindowIsAnnouncedAsAWindow)
{
    QWidget settings;
    settings.setWindowTitle(QStringLiteral("Ajustes"));
    ZeltoAccessibility::window(&settings);
    settings.show();
    QAccessibleInterface* spoken = QAccessible::queryAccessibleInterface(&settings);
    ASSERT_NE(spoken, nullptr);
    EXPECT_EQ(spoken->role(), QAccessible::Window);
    EXPECT_EQ(spoken->text(QAccessible::Name), QStringLiteral("Ajustes"));
    EXPECT_EQ(AccessibilityCheck::faults(settings), QStringList());
}

// The classifications' list: each row shown is a list item spoken by its
// texts, and its Editar and Eliminar are reached through it by name, as the
// list's own cells would hide them.
TEST(ZeltoAccessibility, TheRowsOfAnActionListAreSpokenAndTheirButtonsReached)
{
    QDialog window;
    window.setWindowTitle(QStringLiteral("Clasificaciones"));
    auto* column = new QVBoxLayout(&window);
    auto* list = new ZeltoRowActionList(&window);
    list->setAccessibleName(QStringLiteral("Clasificaciones"));
    list->setRows({{QStringLiteral("Bebidas"), QString(), QString(), QStringLiteral("Global")},
                   {QStringLiteral("Panadería"), QStringLiteral("Pan dulce y salado"), QString(), QString()},
                   {QStringLiteral("Abarrotes"), QString(), QStringLiteral("En uso"), QString()}});
    column->addWidget(list);
    window.resize(400, 400);
    window.show();
    QApplication::processEvents();

    EXPECT_EQ(AccessibilityCheck::faults(window), QStringList());
    QAccessibleInterface* spoken = QAccessible::queryAccessibleInterface(list);
    ASSERT_NE(spoken, nullptr);
    EXPECT_EQ(spoken->role(), QAccessible::List);
    QStringList rows;
    QStringList buttons;
    for (int i = 0; i < spoken->childCount(); ++i) {
        QAccessibleInterface* row = spoken->child(i);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->role(), QAccessible::ListItem);
        EXPECT_EQ(row->parent()->object(), list);
        EXPECT_EQ(spoken->indexOfChild(row), i);
        rows << row->text(QAccessible::Name);
        for (int j = 0; j < row->childCount(); ++j)
            if (row->child(j)->role() == QAccessible::Button)
                buttons << row->child(j)->text(QAccessible::Name);
    }
    EXPECT_EQ(rows, (QStringList{QStringLiteral("Bebidas, Global"), QStringLiteral("Panadería, Pan dulce y salado"),
                                 QStringLiteral("Abarrotes, En uso")}));
    EXPECT_EQ(buttons, (QStringList{QStringLiteral("Editar Bebidas"), QStringLiteral("Eliminar Bebidas"),
                                    QStringLiteral("Editar Panadería"), QStringLiteral("Eliminar Panadería")}));
}
