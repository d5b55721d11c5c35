#pragma once

#include <functional>
#include <optional>

#include <QString>

class QLabel;
class QPushButton;
class QVBoxLayout;
class QWidget;

// What the checkout sheet's files share: the small makers of its columns,
// lines and buttons, and the run of an action that answers its refusal.
namespace ZeltoConnectedSaleCheckoutParts {

// A column over all of `widget`, without margins.
QVBoxLayout* stack(QWidget* widget, int spacing);
// A red failure line, named `identifier` when given.
QLabel* redLine(const QString& text, const QString& identifier, QWidget* parent);
// Two lines of height stay taken however short the text, so that the
// buttons under it do not move when a failure takes the place of a hint.
QLabel* reserved(QLabel* line);
QLabel* reservedLine(const QString& text, const QString& identifier, QWidget* parent);
QPushButton* button(const QString& text, const QString& identifier, QWidget* parent);
// A labelled row whose value can be selected.
QWidget* textRow(const QString& title, const QString& value, const QString& identifier, QWidget* parent);
// Runs `attempt` and answers its refusal's text, or nothing.
std::optional<QString> failureOf(const std::function<void()>& attempt);

}  // namespace ZeltoConnectedSaleCheckoutParts
