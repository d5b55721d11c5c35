/*
 * Builds a modal dialog that lists the given articles with their present tax treatment and hands
 * one newly chosen treatment to a callback. The combo box and rate field are the only state of the
 * choice: treatment() reads them afresh each time, refresh() uses it to enable the apply button,
 * and apply() uses it again before calling the callback. The articles are held by the dialog only
 * to be listed and counted; changing them is left to the callback.
 */
#include "local/inventory/ZeltoLocalInventoryTaxSheet.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "ui/ZeltoAccessibility.h"
#include "ui/ZeltoOperationWidgets.h"

using namespace ZeltoOperationWidgets;

namespace {

// One more than the 46 minimum height set on each row, which leaves room for the divider.
constexpr int kRowHeight = 47;
// The cap takes effect from the fifth article: four rows ask for 188, five for 235.
constexpr int kMostHeight = 194;

}  // namespace

ZeltoLocalInventoryTaxSheet::ZeltoLocalInventoryTaxSheet(std::vector<ZeltoProduct> products, Assign assign,
                                                         QWidget* parent)
    : QDialog(parent), m_products(std::move(products)), m_assign(std::move(assign))
{
    setWindowTitle(QStringLiteral("Asignar tratamiento fiscal"));
    setModal(true);
    setFixedWidth(480);
    ZeltoAccessibility::identify(this, QStringLiteral("zelto-local-inventory-tax-sheet"));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(15);
    column->addWidget(heading(QStringLiteral("Asignar tratamiento fiscal"), TextSize::title2, this));
    column->addWidget(label(count(int64_t(m_products.size()), QStringLiteral("seleccionado"),
                                  QStringLiteral("seleccionados")),
                            TextSize::callout, true, this));

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setAccessibleName(QStringLiteral("Selección de inventario"));
    m_review = scroll;
    auto* list = new QWidget(scroll);
    list->setObjectName(QStringLiteral("zelto-local-inventory-tax-review"));
    list->setAttribute(Qt::WA_StyledBackground);
    // The id selector confines the tint and rounded corners to the list; a bare declaration would
    // also reach the labels inside it.
    list->setStyleSheet(QStringLiteral("#zelto-local-inventory-tax-review { background: rgba(128, 128, 128, 18);"
                                       " border-radius: 9px; }"));
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    for (size_t i = 0; i < m_products.size(); ++i) {
        const ZeltoProduct& product = m_products[i];
        auto* row = new QWidget(list);
        row->setMinimumHeight(46);
        auto* rowColumn = new QVBoxLayout(row);
        rowColumn->setContentsMargins(12, 4, 12, 4);
        rowColumn->setSpacing(4);
        auto* first = new QHBoxLayout;
        QLabel* name = label(product.name, TextSize::body, false, row);
        name->setToolTip(product.name);
        first->addWidget(name);
        if (!product.sku.isEmpty())
            first->addWidget(secondaryLine(product.sku, row));
        first->addStretch(1);
        rowColumn->addLayout(first);
        rowColumn->addWidget(secondaryLine(ZeltoLocalTaxTreatment::of(product).title(), row));
        rows->addWidget(row);
        if (i + 1 < m_products.size())
            rows->addWidget(divider(list));
    }
    rows->addStretch(1);
    scroll->setWidget(list);
    scroll->setFixedHeight(reviewHeight());
    column->addWidget(scroll);

    column->addWidget(secondary(QStringLiteral("El tratamiento se aplicará al catálogo. Las órdenes y los comprobantes "
                                               "conservan el impuesto registrado."),
                                this));

    m_form = new QFormLayout;
    QFormLayout* form = m_form;
    m_choice = new QComboBox(this);
    ZeltoAccessibility::identify(m_choice, QStringLiteral("zelto-local-inventory-tax-treatment"));
    // This entry carries no data and must stay at index 0, because treatment(), refresh() and
    // choose() take that index to mean no choice.
    m_choice->addItem(QStringLiteral("Selecciona un tratamiento"));
    // The raw value stored with each entry is what treatment() converts back and what choose()
    // searches for, so the order of the choices can change freely.
    for (const ZeltoLocalInventoryTaxChoice choice : ZeltoLocalInventoryTaxChoices::kAll)
        m_choice->addItem(ZeltoLocalInventoryTaxChoices::title(choice), ZeltoLocalInventoryTaxChoices::rawValue(choice));
    form->addRow(QStringLiteral("Impuesto incluido"), m_choice);
    m_rate = new QLineEdit(this);
    m_rate->setPlaceholderText(QStringLiteral("0 a 100 · Hasta dos decimales"));
    ZeltoAccessibility::identify(m_rate, QStringLiteral("zelto-local-inventory-tax-rate"));
    form->addRow(QStringLiteral("Tasa de impuesto (%)"), m_rate);
    column->addLayout(form);

    m_failure = failureLabel(this);
    column->addWidget(m_failure);
    m_apply = addSheetButtons(column, this, QStringLiteral("Aplicar tratamiento"));
    m_apply->setDefault(true);
    ZeltoAccessibility::identify(m_apply, QStringLiteral("zelto-local-inventory-tax-confirm"));

    // Connected only once every widget exists: filling the combo box already changes its index,
    // and refresh() needs the form, the rate field and the apply button. The direct call below
    // then sets the first state.
    connect(m_choice, &QComboBox::currentIndexChanged, this, &ZeltoLocalInventoryTaxSheet::refresh);
    connect(m_rate, &QLineEdit::textChanged, this, &ZeltoLocalInventoryTaxSheet::refresh);
    connect(m_apply, &QPushButton::clicked, this, &ZeltoLocalInventoryTaxSheet::apply);
    refresh();
}

// Multiplies in 64 bits and narrows only after the cap, so a large count cannot overflow. Three
// articles give 141; five give 194.
int ZeltoLocalInventoryTaxSheet::reviewHeight() const
{
    return int(std::min<int64_t>(int64_t(m_products.size()) * kRowHeight, kMostHeight));
}

std::optional<ZeltoLocalTaxTreatment> ZeltoLocalInventoryTaxSheet::treatment() const
{
    // Covers the prompt at index 0 and also -1, which the combo box reports when nothing is
    // current.
    if (m_choice->currentIndex() <= 0)
        return std::nullopt;
    const std::optional<ZeltoLocalInventoryTaxChoice> choice =
        ZeltoLocalInventoryTaxChoices::fromRaw(m_choice->currentData().toInt());
    if (!choice)
        return std::nullopt;
    // The rate text is passed along for every choice, even while its row is hidden.
    return ZeltoLocalInventoryTaxChoices::treatment(*choice, m_rate->text());
}

void ZeltoLocalInventoryTaxSheet::choose(std::optional<ZeltoLocalInventoryTaxChoice> choice)
{
    // A choice not found in the list gives -1, which clears the combo box and so also counts as no
    // choice.
    m_choice->setCurrentIndex(choice ? m_choice->findData(ZeltoLocalInventoryTaxChoices::rawValue(*choice)) : 0);
}

QString ZeltoLocalInventoryTaxSheet::failure() const
{
    return m_failure->text();
}

void ZeltoLocalInventoryTaxSheet::refresh()
{
    // The rate row, label included, shows only for the entry whose stored value is -2. Hiding it
    // keeps the typed text.
    const bool custom = m_choice->currentIndex() > 0 && m_choice->currentData().toInt() == -2;
    m_form->setRowVisible(m_rate, custom);
    m_apply->setEnabled(treatment().has_value());
}

void ZeltoLocalInventoryTaxSheet::apply()
{
    // Checked again here because this method is public and can be called without going through the
    // button's enabled state.
    const std::optional<ZeltoLocalTaxTreatment> chosen = treatment();
    if (!chosen)
        return;
    // The dialog closes only when attempt() reports success; otherwise choice and rate remain for
    // another try.
    if (attempt(m_failure, [&] { m_assign(*chosen); }))
        accept();
}
