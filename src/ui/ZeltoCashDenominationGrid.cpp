/*
 * Lays out one row per cash denomination, with a field for the quantity and a subtotal, and gives
 * the whole as a count or a sum in cents. The text of each quantity is kept in a map by
 * denomination, and subtotals, count and sum are all worked out from that map rather than from the
 * fields. Typing and setDenominations both update the map first, then the subtotals, and then emit
 * changed(), so a listener reads the new count.
 */
#include "ui/ZeltoCashDenominationGrid.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>

#include "domain/ZeltoCashDenominationRules.h"
#include "domain/ZeltoMoney.h"
#include "ui/ZeltoAccessibility.h"
#include "ui/ZeltoOperationWidgets.h"

using namespace ZeltoOperationWidgets;

ZeltoCashDenominationGrid::ZeltoCashDenominationGrid(const QString& identifierPrefix, QWidget* parent)
    : QWidget(parent)
{
    auto* rows = new QGridLayout(this);
    rows->addWidget(label(QStringLiteral("Denominación"), TextSize::body, true, this), 0, 0);
    rows->addWidget(label(QStringLiteral("Cantidad"), TextSize::body, true, this), 0, 1);
    QLabel* subtotalHeader = label(QStringLiteral("Subtotal"), TextSize::body, true, this);
    subtotalHeader->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    rows->addWidget(subtotalHeader, 0, 2);
    int row = 1;
    for (int64_t denomination : ZeltoCashDenominationRules::kDenominations) {
        const QString money = ZeltoMoney::formatted(denomination);
        rows->addWidget(new QLabel(money, this), row, 0);
        auto* field = new QLineEdit(QStringLiteral("0"), this);
        field->setFixedWidth(90);
        field->setFont(monospaced(field->font()));
        ZeltoAccessibility::identify(field, identifierPrefix + QString::number(denomination),
                                     QStringLiteral("Cantidad de ") + money);
        rows->addWidget(field, row, 1);
        // Remembers the first denomination in the rules' order, which focusFirstRow needs; the map
        // of fields is ordered by its keys instead.
        if (!m_firstRow)
            m_firstRow = field;
        m_fields[denomination] = field;
        auto* subtotal = new QLabel(this);
        subtotal->setObjectName(identifierPrefix + QStringLiteral("subtotal-") + QString::number(denomination));
        subtotal->setFont(monospaced(subtotal->font()));
        subtotal->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        rows->addWidget(subtotal, row, 2);
        m_subtotals[denomination] = subtotal;
        // textEdited comes from the user's typing, not from setText, so filling the fields in
        // setDenominations does not run this once per row.
        connect(field, &QLineEdit::textEdited, this, [this, denomination](const QString& text) {
            m_quantities[denomination] = text;
            updateSubtotals();
            Q_EMIT changed();
        });
        ++row;
    }
    rows->setColumnStretch(2, 1);
    // After the loop `row` is one past the last denomination; this empty row takes the spare
    // height and keeps the others together at the top.
    rows->setRowStretch(row, 1);
    updateSubtotals();
}

// A row never typed in counts as "0". A field the user has emptied is different: its empty text is
// stored and returned as it is.
QString ZeltoCashDenominationGrid::quantityText(int64_t denomination) const
{
    const auto typed = m_quantities.find(denomination);
    return typed == m_quantities.end() ? QStringLiteral("0") : typed->second;
}

// All or nothing: a single quantity the rules do not read leaves the whole count without a value.
// Otherwise every denomination is listed in the rules' order, those with zero included.
std::optional<std::vector<ZeltoCashDenomination>> ZeltoCashDenominationGrid::denominations() const
{
    std::vector<ZeltoCashDenomination> count;
    for (int64_t denomination : ZeltoCashDenominationRules::kDenominations) {
        const std::optional<int64_t> value = ZeltoCashDenominationRules::quantity(quantityText(denomination));
        if (!value)
            return std::nullopt;
        count.push_back(ZeltoCashDenomination{denomination, *value});
    }
    return count;
}

// No value means that a quantity could not be read or that the rules threw while adding up; a
// count of nothing is not the same as no value.
std::optional<int64_t> ZeltoCashDenominationGrid::countedCents() const
{
    const std::optional<std::vector<ZeltoCashDenomination>> count = denominations();
    if (!count)
        return std::nullopt;
    try {
        return ZeltoCashDenominationRules::total(*count);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

void ZeltoCashDenominationGrid::setDenominations(const std::vector<ZeltoCashDenomination>& count)
{
    // Cleared first so that a denomination missing from `count` goes back to "0". One that has no
    // row here is skipped, and of two entries for the same denomination the last wins.
    m_quantities.clear();
    for (const ZeltoCashDenomination& row : count)
        if (m_fields.count(row.denominationCents))
            m_quantities[row.denominationCents] = QString::number(row.quantity);
    for (const auto& [denomination, field] : m_fields)
        field->setText(quantityText(denomination));
    updateSubtotals();
    Q_EMIT changed();
}

void ZeltoCashDenominationGrid::setEditable(bool editable)
{
    for (const auto& [denomination, field] : m_fields)
        field->setEnabled(editable);
}

void ZeltoCashDenominationGrid::focusFirstRow()
{
    m_firstRow->setFocus();
    // With the "0" selected, the first digit typed replaces it.
    m_firstRow->selectAll();
}

void ZeltoCashDenominationGrid::updateSubtotals()
{
    // A row over the largest quantity has no subtotal: the count will not be
    // taken, so no figure pretends it would.
    for (const auto& [denomination, subtotal] : m_subtotals) {
        const std::optional<int64_t> value = ZeltoCashDenominationRules::quantity(quantityText(denomination));
        if (value) {
            // Both factors lead to cents: 3 pieces of a 5,000-cent denomination make 15,000.
            subtotal->setText(ZeltoMoney::formatted(denomination * *value));
            // Set back each time, since the row may have shown the dash in the placeholder colour
            // before.
            subtotal->setForegroundRole(QPalette::WindowText);
        } else {
            subtotal->setText(QStringLiteral("—"));
            subtotal->setForegroundRole(QPalette::PlaceholderText);
        }
    }
}
