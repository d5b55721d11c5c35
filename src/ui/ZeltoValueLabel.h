#pragma once

#include <optional>

#include <QString>

class QLabel;
class QWidget;

// The value of a form row named `title` in a customer's file: the text as it
// is (white space included), or "—" when it is absent or empty; selectable,
// wrapping, never read as markup.
QLabel* zeltoValueLabel(const QString& title, const std::optional<QString>& value, QWidget* parent = nullptr);
