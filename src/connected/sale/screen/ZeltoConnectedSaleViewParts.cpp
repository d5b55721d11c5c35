/*
 * Makes the order panel's red failure lines and its buttons, and turns a change that throws into
 * an optional message. The answer of attempt fits showRed as it is: nullopt clears and hides the
 * line, a message fills and shows it.
 */
#include "connected/sale/screen/ZeltoConnectedSaleViewParts.h"

#include <QLabel>
#include <QPushButton>

#include "ui/ZeltoAccessibility.h"
#include "ui/ZeltoOperationWidgets.h"

namespace ZeltoConnectedSaleViewParts {

QLabel* redLine(const QString& identifier, QWidget* parent)
{
    auto* line = new QLabel(parent);
    line->setObjectName(identifier);
    line->setWordWrap(true);
    line->setStyleSheet(QStringLiteral("color: #d70015;"));
    line->setTextInteractionFlags(Qt::TextSelectableByMouse);
    line->hide();
    return line;
}

void showRed(QLabel* line, const std::optional<QString>& message)
{
    line->setText(message.value_or(QString()));
    line->setVisible(message.has_value());
}

QPushButton* button(const QString& title, const QString& identifier, QWidget* parent)
{
    // Spoken by its text, whatever it later reads ("Cobrar $38.00").
    auto* result = new QPushButton(title, parent);
    ZeltoAccessibility::identify(result, identifier);
    // Inside a QDialog a push button is auto-default, so Enter in a text field could press it.
    // With this off, a button has to be pressed on purpose.
    result->setAutoDefault(false);
    return result;
}

std::optional<QString> attempt(const std::function<void()>& change)
{
    try {
        // Only std::exception becomes text; any other thrown type passes on to the caller.
        change();
    } catch (const std::exception& error) {
        return ZeltoOperationWidgets::failureText(error);
    }
    return std::nullopt;
}

}  // namespace ZeltoConnectedSaleViewParts
