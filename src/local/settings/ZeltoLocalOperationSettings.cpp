/*
 * Edits the sale settings or, with receiptOnly, the identity printed on receipts; one instance
 * builds one of the two forms. A change in a field goes through editDraft() or editPolicy(), which
 * copy the model's value, alter one member and hand the whole back. The model's change signal then
 * leads to refresh(), which writes the state into the fields that were built. Fields of the other
 * form stay null, and refresh() uses that to tell which parts exist. Saving is a separate step on
 * the model, and its outcome comes back through the same state.
 */
#include "local/settings/ZeltoLocalOperationSettings.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QFrame>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QStyle>

#include "local/ZeltoDemoOperatorProfile.h"
#include "local/engine/ZeltoDemoRegister.h"
#include "local/engine/settings/ZeltoLocalOperationSettingsModel.h"
#include "ui/ZeltoAccessibility.h"
#include "ui/ZeltoOperationWidgets.h"
#include "ui/ZeltoRegisterStyle.h"
#include "ui/ZeltoTypography.h"

namespace {

using LocalOperationSettingsModel = ZeltoLocalOperationSettingsModel;

// The order here is the order of the limit rows in the discount form.
constexpr std::array<ZeltoDemoOperatorRole, 5> kRoles{ZeltoDemoOperatorRole::admin, ZeltoDemoOperatorRole::supervisor,
                                                      ZeltoDemoOperatorRole::accounting, ZeltoDemoOperatorRole::sales,
                                                      ZeltoDemoOperatorRole::staff};
// The quote validity a new quote gets while none is set.
constexpr int64_t kDefaultQuoteDays = 15;

// Gives the key under which a role's limit is kept in the policy, also used to end the field's
// name. The length is passed along because a string_view need not end in a null character.
QString rawText(ZeltoDemoOperatorRole role)
{
    const std::string_view raw = rawValue(role);
    return QString::fromLatin1(raw.data(), qsizetype(raw.size()));
}

QLabel* brandHeading(const QString& text)
{
    auto* heading = new QLabel(text);
    heading->setFont(ZeltoTypography::zelto(ZeltoTextStyle::headline));
    return heading;
}

// Made without a parent: the layout it is added to hands it to the widget that layout belongs to.
// The same holds for the other parentless fields below.
QCheckBox* toggle(const QString& name, const QString& title)
{
    auto* box = new QCheckBox(title);
    ZeltoAccessibility::identify(box, name, title);
    return box;
}

// A whole number as typed in the current locale without grouping.
std::optional<int64_t> wholeNumber(const QString& text)
{
    // At most 12 digits, so the conversion below cannot overflow 64 bits. " 30 " gives 30 and "-5"
    // gives -5, since the range is not checked here; an empty text, "1,500" or "2.5" gives no
    // value.
    static const QRegularExpression digits(QStringLiteral("^\\s*[-+]?\\d{1,12}\\s*$"));
    if (!digits.match(text).hasMatch())
        return std::nullopt;
    return text.trimmed().toLongLong();
}

// Shows `text` unless the field holds it already or is being edited.
void showText(QLineEdit* field, const QString& text)
{
    // The focus test protects typing: "05" puts 5 into the draft, and a refresh at that moment
    // would turn the text into "5" under the cursor. The field is brought in line by a refresh
    // after the focus has left.
    if (field->text() != text && !field->hasFocus())
        field->setText(text);
}

}  // namespace

ZeltoLocalOperationSettings::ZeltoLocalOperationSettings(ZeltoDemoRegister& store, bool receiptOnly, QWidget* parent)
    : QWidget(parent), m_model(new LocalOperationSettingsModel(store, receiptOnly, this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (receiptOnly) {
        ZeltoAccessibility::identify(this, QStringLiteral("zelto-local-receipt-settings"));
        layout->addWidget(makeReceiptContent());
    } else {
        ZeltoAccessibility::identify(this, QStringLiteral("zelto-local-operation-settings"));
        auto* scroll = new QScrollArea(this);
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidget(makeSalesContent());
        layout->addWidget(scroll);
    }
    // Connected once the form is complete, because refresh() uses the save controls without
    // checking that they exist.
    connect(m_model, &LocalOperationSettingsModel::changed, this, &ZeltoLocalOperationSettings::refresh);
    refresh();
}

// Builds the sale form. For a free local register the quote validity and the discount block are
// left out, so m_quoteValidity and the discount fields stay null.
QWidget* ZeltoLocalOperationSettings::makeSalesContent()
{
    const bool freeLocal = m_model->store().isFreeLocal();
    auto* content = new QWidget;
    auto* outer = new QVBoxLayout(content);
    outer->setContentsMargins(18, 18, 18, 18);
    auto* group = new QGroupBox(QStringLiteral("Configuración POS"), content);
    auto* column = new QVBoxLayout(group);
    column->setContentsMargins(12, 8, 12, 8);
    column->setSpacing(12);

    m_outOfStock = toggle(QStringLiteral("zelto-local-settings-out-of-stock"),
                          QStringLiteral("Permitir venta sin existencias"));
    connect(m_outOfStock, &QCheckBox::toggled, this,
            [this](bool on) { editDraft([on](auto& draft) { draft.allowOutOfStock = on; }); });
    column->addWidget(m_outOfStock);
    column->addWidget(ZeltoOperationWidgets::secondary(
        QStringLiteral("Las ventas siguen descontando las unidades. Las entradas de inventario compensan el faltante.")));
    column->addWidget(ZeltoOperationWidgets::divider());

    column->addWidget(brandHeading(QStringLiteral("Formas de cobro manual")));
    m_cash = toggle(QStringLiteral("zelto-local-settings-cash"), QStringLiteral("Efectivo"));
    m_card = toggle(QStringLiteral("zelto-local-settings-card"),
                    freeLocal ? QStringLiteral("Tarjeta externa") : QStringLiteral("Tarjeta"));
    m_transfer = toggle(QStringLiteral("zelto-local-settings-transfer"), QStringLiteral("Transferencia"));
    connect(m_cash, &QCheckBox::toggled, this,
            [this](bool on) { editDraft([on](auto& draft) { draft.cashEnabled = on; }); });
    connect(m_card, &QCheckBox::toggled, this,
            [this](bool on) { editDraft([on](auto& draft) { draft.cardEnabled = on; }); });
    connect(m_transfer, &QCheckBox::toggled, this,
            [this](bool on) { editDraft([on](auto& draft) { draft.transferEnabled = on; }); });
    column->addWidget(m_cash);
    column->addWidget(m_card);
    column->addWidget(m_transfer);
    m_instructions = ZeltoOperationWidgets::growingTextBox(3, 6);
    ZeltoAccessibility::identify(m_instructions, QStringLiteral("zelto-local-settings-transfer-instructions"),
                                 QStringLiteral("Instrucciones de transferencia"));
    m_instructions->setPlaceholderText(QStringLiteral("Instrucciones de transferencia"));
    // This signal also fires when the program sets the text, unlike textEdited on the line edits,
    // so refresh() has to block it when it writes here.
    connect(m_instructions, &QPlainTextEdit::textChanged, this, [this] {
        const QString text = m_instructions->toPlainText();
        // Capturing the text by reference works because editDraft() runs the change before it
        // returns.
        editDraft([&text](auto& draft) { draft.transferInstructions = text; });
    });
    column->addWidget(m_instructions);

    if (!freeLocal) {
        column->addWidget(ZeltoOperationWidgets::divider());
        auto* row = new QHBoxLayout;
        row->addWidget(new QLabel(QStringLiteral("Vigencia de cotizaciones")));
        row->addStretch(1);
        m_quoteValidity = new QLineEdit;
        ZeltoAccessibility::identify(m_quoteValidity, QStringLiteral("zelto-local-settings-quote-validity"),
                                     QStringLiteral("Vigencia de cotizaciones en días"));
        m_quoteValidity->setFixedWidth(66);
        m_quoteValidity->setAlignment(Qt::AlignRight);
        // A text that is no whole number leaves the draft alone. Deleting "30" from the end first
        // hands over 3, then the empty text is ignored, so the draft was last given 3.
        connect(m_quoteValidity, &QLineEdit::textEdited, this, [this](const QString& text) {
            if (const std::optional<int64_t> days = wholeNumber(text))
                editDraft([days](auto& draft) { draft.demoQuoteValidityDays = *days; });
        });
        // When the focus leaves, this puts the draft's value back over an entry that was ignored.
        // After Return the focus is still in the field, and showText() leaves the text as it is.
        connect(m_quoteValidity, &QLineEdit::editingFinished, this, &ZeltoLocalOperationSettings::refresh);
        row->addWidget(m_quoteValidity);
        column->addLayout(row);
        column->addWidget(makeDiscountControls());
    }
    column->addWidget(ZeltoOperationWidgets::divider());
    addSaveControls(column, QStringLiteral("zelto-local-settings-"), QStringLiteral("Guardar ajustes de venta"));
    outer->addWidget(group);
    outer->addStretch(1);
    return content;
}

QWidget* ZeltoLocalOperationSettings::makeDiscountControls()
{
    auto* controls = new QWidget;
    auto* column = new QVBoxLayout(controls);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(brandHeading(QStringLiteral("Descuentos de demostración")));
    m_discountEnabled = toggle(QStringLiteral("zelto-local-settings-discount-enabled"),
                               QStringLiteral("Aplicar política de autorización"));
    connect(m_discountEnabled, &QCheckBox::toggled, this,
            [this](bool on) { editPolicy([on](auto& policy) { policy.enabled = on; }); });
    column->addWidget(m_discountEnabled);

    // Kept in a widget of its own so that refresh() can hide the whole block at once while the
    // policy is off.
    m_discountDetails = new QWidget;
    auto* form = new QFormLayout(m_discountDetails);
    form->setContentsMargins(0, 0, 0, 0);
    m_requireReason = toggle(QStringLiteral("zelto-local-settings-discount-reason"),
                             QStringLiteral("Pedir motivo de la solicitud"));
    connect(m_requireReason, &QCheckBox::toggled, this,
            [this](bool on) { editPolicy([on](auto& policy) { policy.requireReason = on; }); });
    form->addRow(m_requireReason);
    m_minutes = new QLineEdit;
    ZeltoAccessibility::identify(m_minutes, QStringLiteral("zelto-local-settings-discount-minutes"),
                                 QStringLiteral("Vigencia (minutos)"));
    connect(m_minutes, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (const std::optional<int64_t> minutes = wholeNumber(text))
            editPolicy([minutes](auto& policy) { policy.minutes = *minutes; });
    });
    connect(m_minutes, &QLineEdit::editingFinished, this, &ZeltoLocalOperationSettings::refresh);
    form->addRow(QStringLiteral("Vigencia (minutos)"), m_minutes);
    // The helper takes care of reading and checking the entry; the function passed in decides
    // which member of the policy receives it.
    m_maximum = percentField(QStringLiteral("zelto-local-settings-discount-maximum"), QStringLiteral("Máximo"),
                             [](ZeltoDemoDiscountPolicy& policy, int64_t points) { policy.maximum = points; });
    form->addRow(QStringLiteral("Máximo"), m_maximum);
    for (const ZeltoDemoOperatorRole role : kRoles) {
        const QString title = QStringLiteral("Límite de ") + ZeltoDemoOperatorProfile::roleTitle(role);
        QLineEdit* field = percentField(QStringLiteral("zelto-local-settings-discount-limit-") + rawText(role), title,
                                        [role](ZeltoDemoDiscountPolicy& policy, int64_t points) {
                                            // Adds the role's entry if the policy has none yet.
                                            // Until then refresh() shows the role with a limit of
                                            // 0.
                                            policy.limits[rawText(role)] = points;
                                        });
        m_limits.emplace(role, field);
        form->addRow(title, field);
    }
    column->addWidget(m_discountDetails);
    return controls;
}

// Makes a field that reaches the policy when the entry is finished, not at each key. On the way to
// "15" the "1" is therefore not taken as a percentage. The handler keeps its own copy of the write
// function, as it outlives this call.
QLineEdit* ZeltoLocalOperationSettings::percentField(
    const QString& name, const QString& title, const std::function<void(ZeltoDemoDiscountPolicy&, int64_t)>& write)
{
    auto* field = new QLineEdit;
    ZeltoAccessibility::identify(field, name, title);
    connect(field, &QLineEdit::editingFinished, this, [this, field, write] {
        // An entry that is no percentage from 0 to 100 leaves the value as
        // it was, and the field shows it again.
        if (const std::optional<int64_t> points = LocalOperationSettingsModel::basisPoints(field->text()))
            editPolicy([&](ZeltoDemoDiscountPolicy& policy) { write(policy, *points); });
        // Return finishes an entry with the focus still in the field, and showText() skips a
        // focused field. Without this line a refused entry would stay on screen after the refresh.
        field->clearFocus();
        refresh();
    });
    return field;
}

QWidget* ZeltoLocalOperationSettings::makeReceiptContent()
{
    ZeltoDemoRegister& store = m_model->store();
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(18, 18, 18, 18);
    column->setSpacing(12);
    auto* identity = new QGroupBox(QStringLiteral("Identidad del comprobante"), content);
    auto* form = new QFormLayout(identity);
    m_businessName = new QLineEdit;
    ZeltoAccessibility::identify(m_businessName, QStringLiteral("zelto-local-receipt-business-name"),
                                 QStringLiteral("Nombre del negocio"));
    // A placeholder shows while the field is empty and is not part of the draft, so an empty name
    // stays empty in the draft. A free local register without a business name shows no hint.
    m_businessName->setPlaceholderText(store.isFreeLocal() ? store.businessName().value_or(QString())
                                                           : QStringLiteral("Quembino Zelto"));
    connect(m_businessName, &QLineEdit::textEdited, this, [this](const QString& text) {
        editDraft([&text](auto& draft) { draft.receiptBusinessName = text; });
    });
    form->addRow(QStringLiteral("Nombre del negocio"), m_businessName);
    m_footer = new QLineEdit;
    ZeltoAccessibility::identify(m_footer, QStringLiteral("zelto-local-receipt-footer"),
                                 QStringLiteral("Pie del ticket"));
    connect(m_footer, &QLineEdit::textEdited, this,
            [this](const QString& text) { editDraft([&text](auto& draft) { draft.receiptFooter = text; }); });
    form->addRow(QStringLiteral("Pie del ticket"), m_footer);
    if (store.isFreeLocal()) {
        QLabel* note = ZeltoOperationWidgets::secondary(QStringLiteral("Los tickets y PDF usan la identidad oficial de Quembino."));
        note->setObjectName(QStringLiteral("zelto-local-receipt-note"));
        form->addRow(note);
    }
    column->addWidget(identity);

    auto* saving = new QGroupBox(content);
    auto* saveColumn = new QVBoxLayout(saving);
    addSaveControls(saveColumn, QStringLiteral("zelto-local-receipt-"), QStringLiteral("Guardar identidad del negocio"));
    column->addWidget(saving);
    column->addStretch(1);
    return content;
}

// Adds the button, the administrator note, the failure and the saved message that both forms end
// with. The prefix keeps their names apart: "zelto-local-receipt-" gives
// "zelto-local-receipt-save". It is meant to run once per instance, since the members hold a
// single set.
void ZeltoLocalOperationSettings::addSaveControls(QLayout* layout, const QString& prefix, const QString& title)
{
    m_save = ZeltoOperationWidgets::prominentButton(title);
    m_save->setIcon(style()->standardIcon(QStyle::SP_DialogApplyButton));
    ZeltoAccessibility::identify(m_save, prefix + QStringLiteral("save"), title);
    // The result is not looked at here; refresh() reads it from the state's failure and saved
    // values.
    connect(m_save, &QPushButton::clicked, this, [this] { m_model->save(); });
    layout->addWidget(m_save);
    m_adminNote = ZeltoOperationWidgets::secondary(
        QStringLiteral("Selecciona al administrador de demostración para guardar estos cambios."));
    m_adminNote->setObjectName(prefix + QStringLiteral("admin-note"));
    layout->addWidget(m_adminNote);
    m_failure = ZeltoOperationWidgets::failureLabel();
    m_failure->setObjectName(prefix + QStringLiteral("failure"));
    layout->addWidget(m_failure);
    m_saved = ZeltoOperationWidgets::secondary(QStringLiteral("Ajustes guardados en este equipo"));
    m_saved->setObjectName(prefix + QStringLiteral("saved"));
    layout->addWidget(m_saved);
}

// Changes one value and keeps the rest: the function works on a copy of the current draft, which
// then goes back to the model as a whole. Handlers use this instead of holding a draft of their
// own, so each edit starts from what the model has now.
void ZeltoLocalOperationSettings::editDraft(const std::function<void(ZeltoLocalOperationPreferences&)>& change)
{
    ZeltoLocalOperationPreferences draft = m_model->state().draft;
    change(draft);
    m_model->setDraft(draft);
}

// The same round trip for the discount policy, which the model keeps beside the draft.
void ZeltoLocalOperationSettings::editPolicy(const std::function<void(ZeltoDemoDiscountPolicy&)>& change)
{
    ZeltoDemoDiscountPolicy policy = m_model->state().policy;
    change(policy);
    m_model->setPolicy(policy);
}

// Writes the model's state into the fields. One field stands for each block: m_outOfStock for the
// sale settings, m_quoteValidity for quotes and discounts, m_businessName for the receipt. A field
// added to a block has to be built together with that one.
void ZeltoLocalOperationSettings::refresh()
{
    const LocalOperationSettingsModel::State& state = m_model->state();
    const ZeltoLocalOperationPreferences& draft = state.draft;
    const auto check = [](QCheckBox* box, bool on) {
        // Setting a box emits toggled, which would send the value just read back to the model as
        // an edit. The blocker keeps this direction silent and ends with the call.
        const QSignalBlocker quiet(box);
        box->setChecked(on);
    };
    if (m_outOfStock) {
        check(m_outOfStock, draft.allowOutOfStock);
        check(m_cash, draft.cashEnabled);
        check(m_card, draft.cardEnabled);
        check(m_transfer, draft.transferEnabled);
        // Setting the text again would move the cursor and clear the undo history. While the
        // operator types, the draft was just given this same text, so the comparison normally
        // leaves the box alone.
        if (m_instructions->toPlainText() != draft.transferInstructions) {
            const QSignalBlocker quiet(m_instructions);
            m_instructions->setPlainText(draft.transferInstructions);
        }
    }
    if (m_quoteValidity) {
        // With no validity set the field shows 15, but the draft stays unset until someone types a
        // number.
        showText(m_quoteValidity, QString::number(draft.demoQuoteValidityDays.value_or(kDefaultQuoteDays)));
        const ZeltoDemoDiscountPolicy& policy = state.policy;
        check(m_discountEnabled, policy.enabled);
        m_discountDetails->setVisible(policy.enabled);
        check(m_requireReason, policy.requireReason);
        showText(m_minutes, QString::number(policy.minutes));
        showText(m_maximum, LocalOperationSettingsModel::percentText(policy.maximum));
        for (const auto& [role, field] : m_limits) {
            // A role without an entry in the policy is shown as 0 and gets no entry from being
            // shown.
            const auto limit = policy.limits.find(rawText(role));
            showText(field, LocalOperationSettingsModel::percentText(limit == policy.limits.end() ? 0 : limit->second));
        }
    }
    if (m_businessName) {
        showText(m_businessName, draft.receiptBusinessName);
        showText(m_footer, draft.receiptFooter);
    }
    // The note depends on the operator's right alone, while the button follows canSave(), so the
    // button can be disabled without the note being shown.
    const bool canManage = m_model->store().canManageLocalSettings();
    m_save->setEnabled(m_model->canSave());
    m_adminNote->setVisible(!canManage);
    ZeltoOperationWidgets::showFailure(m_failure, state.failure.value_or(QString()));
    m_saved->setVisible(state.saved);
}
