/*
 * Builds four buttons that forward their clicks to the given actions and lays them in four, two or
 * one columns. Each resize measures the labels against the new width, and the grid is refilled
 * only when the column count changes. setInputs decides what can be pressed, for the row as a
 * whole and for the two quick buttons apart. The static checks read only the sale model and need
 * no widget.
 */
#include "connected/workspace/ZeltoConnectedCounterActions.h"

#include <algorithm>

#include <QGridLayout>
#include <QPushButton>
#include <QResizeEvent>

#include "connected/sale/ZeltoConnectedSaleModel.h"
#include "ui/ZeltoKeyNames.h"
#include "ui/ZeltoTypography.h"

bool ZeltoConnectedCounterActions::offersServeCheckout(const ZeltoConnectedSaleModel& sale)
{
    return sale.canChooseCounterOrder() || (sale.serveAccountID() && sale.canLeaveCounter());
}

bool ZeltoConnectedCounterActions::offersKioskClaim(const ZeltoConnectedSaleModel& sale)
{
    return sale.canChooseCounterOrder();
}

ZeltoConnectedCounterActions::ZeltoConnectedCounterActions(Actions actions, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("zelto-connected-counter-actions"));
    m_grid = new QGridLayout(this);
    m_grid->setContentsMargins(0, 0, 0, 0);
    m_grid->setSpacing(8);
    m_quickProduct = button(QStringLiteral("Producto rápido"), QStringLiteral("zelto-connected-quick-product"),
                            actions.quickProduct);
    m_quickNumber = button(QStringLiteral("Agregar por número"), QStringLiteral("zelto-quick-number-open"),
                           actions.quickNumber);
    m_quickNumber->setToolTip(
        ZeltoKeyNames::withKeys(QStringLiteral("Agregar por número"), QKeySequence(Qt::CTRL | Qt::Key_K)));
    button(QStringLiteral("Mesas de Vivid"), QStringLiteral("zelto-connected-serve-open"), actions.serve);
    button(QStringLiteral("Pedidos de Zuzud"), QStringLiteral("zelto-connected-kiosk-open"), actions.kiosk);
    // m_columns starts at 0, so this first call gets past the early return in arrange and fills
    // the grid with four columns.
    arrange(static_cast<int>(m_buttons.size()));
    // The default inputs have canEdit false, so both quick buttons start disabled while the other
    // two start enabled.
    setInputs({});
}

QPushButton* ZeltoConnectedCounterActions::button(const QString& text, const QString& id, const Action& action)
{
    auto* button = new QPushButton(text, this);
    // Spoken by its text, whatever it later reads.
    button->setObjectName(id);
    button->setFont(ZeltoTypography::zelto(ZeltoTextStyle::callout, QFont::Medium));
    // The lambda holds its own copy of the action, which outlives the constructor's argument; an
    // empty action makes the click do nothing.
    connect(button, &QPushButton::clicked, this, [action] {
        if (action)
            action();
    });
    // The row picks its own columns from the width it gets, so a button's
    // label does not hold the catalog column open.
    button->setMinimumWidth(1);
    m_buttons.push_back(button);
    return button;
}

int ZeltoConnectedCounterActions::columnsFitting(int width) const
{
    // Four in a row when their labels fit, else two by two, else one under
    // the other: a label is never cut.
    for (const int columns : {4, 2}) {
        // The widest row decides. With spacing 8 and labels of 100, 120, 90 and 110, four columns
        // need 24 + 420 = 444 and two need 228, so a width of 300 gives two columns and 200 gives
        // one.
        int widest = 0;
        for (size_t first = 0; first < m_buttons.size(); first += columns) {
            int row = m_grid->spacing() * (columns - 1);
            for (size_t i = first; i < first + columns && i < m_buttons.size(); ++i)
                row += m_buttons[i]->sizeHint().width();
            widest = std::max(widest, row);
        }
        if (widest <= width)
            return columns;
    }
    return 1;
}

// The stretch sits on the column after the last used one, so columns 0 to 4 are all reset: going
// from four to two moves it from column 4 to column 2.
void ZeltoConnectedCounterActions::arrange(int columns)
{
    if (columns == m_columns)
        return;
    m_columns = columns;
    for (QPushButton* button : m_buttons)
        m_grid->removeWidget(button);
    for (size_t i = 0; i < m_buttons.size(); ++i)
        m_grid->addWidget(m_buttons[i], static_cast<int>(i) / columns, static_cast<int>(i) % columns);
    // Extra width stays after the last column.
    for (int column = 0; column < 5; ++column)
        m_grid->setColumnStretch(column, column == columns ? 1 : 0);
}

void ZeltoConnectedCounterActions::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    arrange(columnsFitting(event->size().width()));
}

void ZeltoConnectedCounterActions::setInputs(const Inputs& inputs)
{
    // Disabling the row disables its buttons whatever their own flags say; the flags set below
    // show again once the row is enabled.
    setEnabled(!inputs.accountBusy);
    m_quickProduct->setEnabled(inputs.canEdit && !inputs.quoteOnly);
    m_quickNumber->setEnabled(inputs.canEdit);
}
