/*
 * Builds the small widgets of the checkout panels and turns a thrown refusal into text. The makers
 * build on each other: `reservedLine` passes a `redLine` through `reserved`. They keep no state,
 * and each new widget goes to the caller's parent, which deletes it.
 */
#include "connected/sale/checkout/ZeltoConnectedSaleCheckoutParts.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/ZeltoAccessibility.h"
#include "ui/ZeltoOperationWidgets.h"

namespace ZeltoConnectedSaleCheckoutParts {

QVBoxLayout* stack(QWidget* widget, int spacing)
{
    auto* column = new QVBoxLayout(widget);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(spacing);
    return column;
}

QLabel* redLine(const QString& text, const QString& identifier, QWidget* parent)
{
    auto* line = new QLabel(text, parent);
    line->setWordWrap(true);
    line->setStyleSheet(QStringLiteral("color: red;"));
    if (!identifier.isEmpty())
        ZeltoAccessibility::identify(line, identifier);
    return line;
}

QLabel* reserved(QLabel* line)
{
    line->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Measured in the label's font at this moment: a line spacing of 17 pixels reserves 34. A font
    // set later does not change it.
    line->setMinimumHeight(2 * line->fontMetrics().lineSpacing());
    return line;
}

QLabel* reservedLine(const QString& text, const QString& identifier, QWidget* parent)
{
    return reserved(redLine(text, identifier, parent));
}

QPushButton* button(const QString& text, const QString& identifier, QWidget* parent)
{
    auto* made = new QPushButton(text, parent);
    if (!identifier.isEmpty())
        ZeltoAccessibility::identify(made, identifier, text);
    return made;
}

QWidget* textRow(const QString& title, const QString& value, const QString& identifier, QWidget* parent)
{
    QLabel* valueLabel = nullptr;
    QWidget* row = ZeltoOperationWidgets::amountRow(title, value, parent, nullptr, &valueLabel);
    valueLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    if (!identifier.isEmpty())
        ZeltoAccessibility::identify(row, identifier);
    return row;
}

std::optional<QString> failureOf(const std::function<void()>& attempt)
{
    try {
        // Only what derives from `std::exception` becomes text; anything else thrown goes on to
        // the caller. An empty `attempt` throws `std::bad_function_call`, so it also comes back as
        // a failure.
        attempt();
    } catch (const std::exception& error) {
        return ZeltoOperationWidgets::failureText(error);
    }
    return std::nullopt;
}

}  // namespace ZeltoConnectedSaleCheckoutParts
