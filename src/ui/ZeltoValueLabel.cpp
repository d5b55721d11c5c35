/*
 * Turns an optional text into a label, treating null and empty alike.
 */
#include "ui/ZeltoValueLabel.h"

#include <QLabel>

#include "ui/ZeltoAccessibility.h"

QLabel* zeltoValueLabel(const QString& title, const std::optional<QString>& value, QWidget* parent)
{
    auto* text = new QLabel(value && !value->isEmpty() ? *value : QStringLiteral("—"), parent);
    // QLabel detects rich text by default, so a value holding tags would otherwise be rendered.
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    ZeltoAccessibility::label(text, title);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    return text;
}
