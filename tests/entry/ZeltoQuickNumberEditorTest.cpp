/*
 * Drives the quick number sheet through its own widgets: the field's Return signal and the remove
 * button. The save callback given to the sheet records each text it gets and throws to refuse one
 * number. A throw must leave the sheet open with its text and message, while a plain return closes
 * it as accepted. Without a number there is no remove button, and the inventory cell's wording is
 * checked too.
 */
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include "domain/ZeltoError.h"
#include "entry/ZeltoQuickNumberEditor.h"
#include "entry/ZeltoQuickNumberInventoryCell.h"

namespace {

QPushButton* button(QWidget& root, const QString& text)
{
    // The search goes down through nested children, and a null result is how the second test sees
    // that a button is absent.
    for (QPushButton* candidate : root.findChildren<QPushButton*>())
        if (candidate->text() == text)
            return candidate;
    return nullptr;
}

TEST(ZeltoQuickNumberEditorTest, ARefusalKeepsTheSheetTheTextAndTheMessage)
{
    QStringList saved;
    ZeltoQuickNumberEditor editor(QStringLiteral("Café"), 7, [&](const QString& text) {
        // Recorded before the throw, so the refused "12" is still first in the list compared at
        // the end.
        saved << text;
        if (text == QStringLiteral("12"))
            throw ZeltoError::invalid(QStringLiteral("El número 12 ya está asignado a Pan."));
    });
    editor.show();
    EXPECT_EQ(editor.field()->text(), QStringLiteral("7"));
    editor.field()->setText(QStringLiteral("12"));
    Q_EMIT editor.field()->returnPressed();
    EXPECT_TRUE(editor.isVisible());
    EXPECT_EQ(editor.failure(), QStringLiteral("El número 12 ya está asignado a Pan."));
    EXPECT_EQ(editor.field()->text(), QStringLiteral("12"));

    // "Quitar número" saves an empty text and closes the sheet.
    button(editor, QStringLiteral("Quitar número"))->click();
    EXPECT_EQ(saved, (QStringList{QStringLiteral("12"), QString()}));
    EXPECT_FALSE(editor.isVisible());
    EXPECT_EQ(editor.result(), QDialog::Accepted);
}

TEST(ZeltoQuickNumberEditorTest, WithoutANumberThereIsNothingToRemove)
{
    ZeltoQuickNumberEditor editor(QStringLiteral("Pan"), std::nullopt, [](const QString&) {});
    EXPECT_TRUE(editor.field()->text().isEmpty());
    EXPECT_EQ(button(editor, QStringLiteral("Quitar número")), nullptr);
    EXPECT_EQ(ZeltoQuickNumberInventoryCell::text(std::nullopt, true), QStringLiteral("Asignar"));
    EXPECT_EQ(ZeltoQuickNumberInventoryCell::text(std::nullopt, false), QStringLiteral("—"));
    EXPECT_EQ(ZeltoQuickNumberInventoryCell::spokenLabel(QStringLiteral("Pan")), QStringLiteral("Número rápido de Pan"));
}

}  // namespace
