#include <functional>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "support/SpokenNames.h"
#include "ui/ZeltoAccessibility.h"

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
