/*
 * Puts together a form for a product's name, unit price and quantity and hands the parsed values
 * to m_onSave. Whether a line was given decides if the name can be typed or is only shown. The
 * quantity box reports a correction through its callback, which raises m_quantityCorrected and
 * shows the range message. save() settles the quantity first, then parses the price and then calls
 * the action; a failure at one of these steps shows its message and leaves the sheet open.
 */
#include "local/ZeltoProductSheet.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

#include "domain/ZeltoError.h"
#include "domain/ZeltoMoney.h"
#include "ui/ZeltoOperationWidgets.h"
#include "ui/ZeltoRegisterStyle.h"

namespace {

const QString kQuantityRange = QStringLiteral("Captura una cantidad de 1 a 9 999 unidades.");

// The stepper of 1 to 9 999 units that also takes a typed number. A typed
// number outside the range (a minus sign, a fifth digit) is let through
// while typing; when the field is left it is brought into the range and
// `onCorrected` says so, instead of the keystroke vanishing or the number
// changing without a word.
class QuantityBox final : public QSpinBox {
public:
    QuantityBox(std::function<void()> onCorrected, QWidget* parent)
        : QSpinBox(parent), m_onCorrected(std::move(onCorrected))
    {
    }

    // Judges the text without its prefix. In the range 1 to 9 999, "250" is acceptable; "0", "-5"
    // and "12345" are intermediate, so typing can go on; "12a" is invalid, which refuses the
    // keystroke.
    QValidator::State validate(QString& input, int&) const override
    {
        bool number = false;
        const int typed = body(input).toInt(&number);
        if (!number)
            return body(input).isEmpty() || body(input) == QStringLiteral("-") ? QValidator::Intermediate
                                                                                : QValidator::Invalid;
        // Seven characters, a minus sign included, are the longest number let through: 1234567 may
        // stand while typing, 12345678 is refused.
        if (body(input).size() > 7)
            return QValidator::Invalid;
        return typed >= minimum() && typed <= maximum() ? QValidator::Acceptable : QValidator::Intermediate;
    }

    // Qt calls this when editing ends on text that validate() does not accept. A number is
    // clamped, so 12345 becomes 9999 and -5 becomes 1; text without a number falls back to the
    // box's last value.
    void fixup(QString& input) const override
    {
        bool number = false;
        const int typed = body(input).toInt(&number);
        const int kept = number ? std::clamp(typed, minimum(), maximum()) : value();
        // The result replaces the field's whole text, so the prefix has to be put back.
        input = prefix() + QString::number(kept);
        if (m_onCorrected)
            m_onCorrected();
    }

private:
    // validate() and fixup() receive the field's whole text: "Cantidad: 12" gives "12", and text
    // whose prefix was edited away is taken as it is.
    QString body(const QString& input) const
    {
        return (input.startsWith(prefix()) ? input.mid(prefix().size()) : input).trimmed();
    }

    std::function<void()> m_onCorrected;
};

}  // namespace

ZeltoProductSheet::ZeltoProductSheet(std::optional<ZeltoOrderLine> line, OnSave onSave, QWidget* parent)
    : QDialog(parent), m_line(std::move(line)), m_onSave(std::move(onSave))
{
    const bool quickProduct = !m_line;
    const QString title = quickProduct ? QStringLiteral("Producto rápido") : QStringLiteral("Editar producto de la orden");
    setWindowTitle(title);
    setFixedWidth(420);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(14);

    auto* heading = new QLabel(title, this);
    heading->setObjectName(QStringLiteral("product-sheet-title"));
    QFont headingFont = heading->font();
    if (headingFont.pointSizeF() > 0)
        headingFont.setPointSizeF(headingFont.pointSizeF() * 1.3);
    headingFont.setWeight(QFont::DemiBold);
    heading->setFont(headingFont);
    column->addWidget(heading);

    auto* form = new QFormLayout;
    if (quickProduct) {
        m_name = new QLineEdit(this);
        m_name->setObjectName(QStringLiteral("product-sheet-name"));
        m_name->setAccessibleName(QStringLiteral("Nombre"));
        form->addRow(QStringLiteral("Nombre"), m_name);
    } else {
        m_readOnlyName = new QLabel(m_line->product.name, this);
        m_readOnlyName->setObjectName(QStringLiteral("product-sheet-name"));
        form->addRow(QStringLiteral("Producto"), m_readOnlyName);
    }
    m_price = new QLineEdit(this);
    m_price->setObjectName(QStringLiteral("product-sheet-price"));
    m_price->setAccessibleName(QStringLiteral("Precio unitario"));
    m_price->setPlaceholderText(QStringLiteral("0.00"));
    // A line with its own price opens with that one, any other with the product's price.
    if (m_line)
        m_price->setText(ZeltoMoney::input(m_line->priceOverrideCents.value_or(m_line->product.priceCents)));
    form->addRow(QStringLiteral("Precio unitario"), m_price);

    m_quantity = new QuantityBox(
        [this] {
            m_quantityCorrected = true;
            showError(kQuantityRange);
        },
        this);
    m_quantity->setObjectName(QStringLiteral("product-sheet-quantity"));
    m_quantity->setAccessibleName(QStringLiteral("Cantidad"));
    m_quantity->setPrefix(QStringLiteral("Cantidad: "));
    // Set before the value: a spin box starts with a range of 0 to 99, in which setValue(250)
    // would end as 99.
    m_quantity->setRange(1, 9'999);
    m_quantity->setSingleStep(1);
    // Clamped as a 64-bit number before the cast, so a quantity too large for int cannot wrap; 20
    // 000 opens as 9 999.
    m_quantity->setValue(m_line ? int(std::clamp<int64_t>(m_line->quantity, 1, 9'999)) : 1);
    form->addRow(m_quantity);

    if (m_line && m_line->priceOverrideCents) {
        auto* original = new QLabel(ZeltoMoney::formatted(m_line->product.priceCents), this);
        original->setObjectName(QStringLiteral("product-sheet-original-price"));
        form->addRow(QStringLiteral("Precio original"), original);
    }
    column->addLayout(form);

    m_errorLabel = ZeltoOperationWidgets::failureLabel(this);
    m_errorLabel->setObjectName(QStringLiteral("product-sheet-error"));
    column->addWidget(m_errorLabel);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("Cancelar"), this);
    cancel->setObjectName(QStringLiteral("product-sheet-cancel"));
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* primary =
        new QPushButton(quickProduct ? QStringLiteral("Agregar a la orden") : QStringLiteral("Guardar"), this);
    primary->setObjectName(QStringLiteral("product-sheet-save"));
    primary->setDefault(true);
    ZeltoRegisterStyle::makeProminent(primary);
    connect(primary, &QPushButton::clicked, this, &ZeltoProductSheet::save);
    buttons->addWidget(cancel);
    buttons->addWidget(primary);
    column->addLayout(buttons);
}

void ZeltoProductSheet::save()
{
    // A typed quantity that had to be brought into range is shown first,
    // not saved unseen.
    m_quantity->interpretText();
    // Reading the flag also clears it. With 12345 typed, this call leaves 9999 and the range
    // message on show and ends here; the next one finds the quantity in range and goes on.
    if (std::exchange(m_quantityCorrected, false))
        return;
    const std::optional<int64_t> priceCents = ZeltoMoney::cents(m_price->text());
    if (!priceCents) {
        showError(QStringLiteral("Revisa el precio unitario."));
        return;
    }
    // m_name is made exactly when there is no line, so one of the two is there to read.
    const QString name = m_name ? m_name->text() : m_line->product.name;
    // The sheet closes only when the action returns normally or none was given; a thrown
    // std::exception keeps it open with the fields as typed.
    try {
        if (m_onSave)
            m_onSave(name, m_quantity->value(), *priceCents);
    } catch (const std::exception& failure) {
        showError(ZeltoOperationWidgets::failureText(failure));
        return;
    }
    accept();
}

// Serves save() and also the quantity box's callback, so a message can appear before the primary
// button is pressed.
void ZeltoProductSheet::showError(const QString& message)
{
    m_error = message;
    ZeltoOperationWidgets::showFailure(m_errorLabel, message);
}
