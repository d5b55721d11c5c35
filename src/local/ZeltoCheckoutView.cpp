/*
 * Runs the checkout dialog for one order: the cashier picks a method, fills in its fields and
 * records the charge through the store. What is typed lives in members, not in widgets, because
 * rebuildMethodArea throws the fields away and builds them again on each change of method, parts
 * or relevant settings. complete turns those members into a ZeltoPayment and fills m_sale, or
 * leaves an error on the form. Once m_sale is set, followStore and complete do nothing more, which
 * matters because showReceipt then discards the form that they use.
 */
#include "local/ZeltoCheckoutView.h"

#include <algorithm>

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "domain/ZeltoError.h"
#include "domain/ZeltoMoney.h"
#include "domain/ZeltoTotals.h"
#include "local/engine/ZeltoDemoRegister.h"
#include "local/engine/ZeltoLocalPreferenceRules.h"
#include "local/engine/ZeltoLocalText.h"
#include "local/engine/ZeltoStorageFailure.h"
#include "local/engine/ZeltoTypedAmount.h"
#include "ui/ZeltoAccessibility.h"
#include "ui/ZeltoOperationWidgets.h"
#include "ui/ZeltoRegisterStyle.h"

namespace {

// Upper limit for the scrolling area that holds the method's fields; a taller set, such as many
// mixed parts, scrolls inside it.
constexpr int kMaxPaymentHeight = 315;

using ZeltoOperationWidgets::discard;
using ZeltoOperationWidgets::failureText;
using ZeltoOperationWidgets::secondaryLine;
using ZeltoOperationWidgets::styled;

// Both the state of the add button and its click handler check this limit, so the list of parts
// does not grow past it.
constexpr size_t kMaxParts = ZeltoPayment::kMaxMixedParts;




// The optional name goes on the label with the value, not on the row, so that the label can be
// found again later: buildFields looks up the change amount this way.
QWidget* summaryRow(const QString& title, const QString& value, QWidget* parent, const QString& valueName = {})
{
    QLabel* amount = nullptr;
    QWidget* row = ZeltoOperationWidgets::amountRow(title, value, parent, nullptr, &amount);
    if (!valueName.isEmpty())
        amount->setObjectName(valueName);
    return row;
}

QString methodTitle(ZeltoPayment::Method method, bool freeLocal)
{
    if (method == ZeltoPayment::Method::card && freeLocal)
        return QStringLiteral("Tarjeta manual");
    return title(method);
}

// The length is passed along with the pointer, so the raw text need not end in a null character.
// The result becomes part of the method buttons' object names.
QString methodName(ZeltoPayment::Method method)
{
    return QString::fromLatin1(rawValue(method).data(), qsizetype(rawValue(method).size()));
}

// Keeps room in `label`, at `width`, for the longest of `texts`.
void reserveFor(QLabel* label, int width, const QStringList& texts)
{
    // Starts from the present minimum, so the room is never made smaller. If the texts need 34 and
    // 51 at this width, the label ends with a minimum height of 51 and no text. The label's font
    // must already be final, since the heights depend on it.
    int height = label->minimumHeight();
    for (const QString& text : texts) {
        label->setText(text);
        height = std::max(height, label->heightForWidth(width));
    }
    label->clear();
    label->setMinimumHeight(height);
}

QLineEdit* tenderField(const QString& placeholder, const QString& text, QWidget* parent)
{
    auto* field = new QLineEdit(text, parent);
    field->setPlaceholderText(placeholder);
    field->setAccessibleName(placeholder);
    return field;
}

}  // namespace

// Turns typed text into a payment part, or throws a ZeltoError with a sentence for the cashier.
// With assignedCents the typed amount is not read at all: a payment with a single tender passes
// the order's total this way, while mixed parts pass nothing and must each hold a readable amount.
ZeltoPaymentPart ZeltoCheckoutView::DraftPart::paymentPart(std::optional<int64_t> assignedCents) const
{
    std::optional<int64_t> amountCents = assignedCents;
    if (!amountCents)
        amountCents = ZeltoTypedAmount::cents(amount);
    if (!amountCents)
        throw ZeltoError::invalid(QStringLiteral("Ingresa el importe de cada parte del pago."));
    ZeltoPaymentPart part;
    part.tender = tender;
    part.amountCents = *amountCents;
    // Other tenders have no change to give, so the amount received equals the amount charged, and
    // only here is the reference carried over.
    if (tender != ZeltoTender::cash) {
        part.receivedCents = *amountCents;
        part.reference = ZeltoLocalText::trimmed(reference);
        return part;
    }
    // An empty text means exact cash. A part of 5000 cents with nothing typed counts as 5000
    // received; with a text worth 6000 it keeps 5000 as the amount and 6000 as received.
    if (!received.isEmpty()) {
        const std::optional<int64_t> receivedCents = ZeltoTypedAmount::cents(received);
        if (!receivedCents)
            throw ZeltoError::invalid(QStringLiteral("Revisa el efectivo recibido."));
        part.receivedCents = *receivedCents;
    } else {
        part.receivedCents = *amountCents;
    }
    return part;
}

// The parts and the cash text are set before any widget exists, because buildFields fills the
// widgets from them. The form is built once; only the method area inside it is rebuilt later.
ZeltoCheckoutView::ZeltoCheckoutView(ZeltoDemoRegister& store, ZeltoOrder order, ZeltoPayment::Method initialMethod,
                                     QWidget* parent)
    : QDialog(parent), m_store(store), m_order(std::move(order))
{
    const std::vector<ZeltoPayment::Method> methods = m_store.paymentMethods();
    // The requested method is used only if the store offers it; otherwise the first offered one
    // is. With none offered, cash is a mere placeholder: methodOffered is then false, which shows
    // the notice page and keeps the charge button disabled.
    if (std::find(methods.begin(), methods.end(), initialMethod) != methods.end())
        m_method = initialMethod;
    else
        m_method = methods.empty() ? ZeltoPayment::Method::cash : methods.front();
    m_parts = firstParts();
    // Filled in with the total, so an exact cash payment needs no typing.
    m_cashReceived = ZeltoMoney::input(totalCents());

    setWindowTitle(QStringLiteral("Cobrar"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // The form's sheet is as tall as its content whatever the method and
    // its parts: no row goes out of sight, and none leaves blank space
    // behind when it goes.
    outer->setSizeConstraint(QLayout::SetFixedSize);
    m_pages = new QStackedWidget(this);
    outer->addWidget(m_pages);

    auto* form = new QWidget(m_pages);
    form->setObjectName(QStringLiteral("checkout-form"));
    // The 515 are for the content and the two 24s for the side margins, 563 in all. The same
    // margins are taken off again when the room for the error line is measured.
    form->setFixedWidth(515 + 2 * 24);
    m_formColumn = new QVBoxLayout(form);
    m_formColumn->setContentsMargins(24, 24, 24, 24);
    m_formColumn->setSpacing(15);

    auto* header = new QHBoxLayout;
    header->setSpacing(9);
    auto* heading = new QLabel(QStringLiteral("Cobrar"), form);
    heading->setFont(styled(font(), 1.6, QFont::Bold));
    auto* folio = secondaryLine(m_order.folio(), form);
    folio->setObjectName(QStringLiteral("checkout-folio"));
    header->addWidget(heading, 0, Qt::AlignBaseline);
    header->addWidget(folio, 0, Qt::AlignBaseline);
    header->addStretch(1);
    m_formColumn->addLayout(header);
    m_formColumn->addWidget(buildSummary());

    m_methodArea = new QStackedWidget(form);
    auto* offered = new QWidget(m_methodArea);
    auto* offeredColumn = new QVBoxLayout(offered);
    offeredColumn->setContentsMargins(0, 0, 0, 0);
    offeredColumn->setSpacing(15);
    m_selector = new QWidget(offered);
    m_selector->setObjectName(QStringLiteral("checkout-methods"));
    m_selector->setAccessibleName(QStringLiteral("Medio de cobro"));
    new QHBoxLayout(m_selector);
    m_selector->layout()->setContentsMargins(0, 0, 0, 0);
    m_selector->layout()->setSpacing(5);
    m_paymentArea = new QScrollArea(offered);
    m_paymentArea->setObjectName(QStringLiteral("checkout-payment-area"));
    m_paymentArea->setWidgetResizable(true);
    m_paymentArea->setFrameShape(QFrame::NoFrame);
    m_paymentArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    offeredColumn->addWidget(m_selector);
    offeredColumn->addWidget(m_paymentArea);
    auto* notice = secondaryLine(QStringLiteral("Habilita una forma de cobro en Ajustes para registrar la orden."),
                             m_methodArea);
    notice->setObjectName(QStringLiteral("checkout-no-method"));
    notice->setWordWrap(true);
    m_methodArea->addWidget(offered);
    m_methodArea->addWidget(notice);
    m_formColumn->addWidget(m_methodArea);

    m_errorLabel = ZeltoOperationWidgets::failureLabel(form);
    ZeltoAccessibility::identify(m_errorLabel, QStringLiteral("checkout-error"));
    // What became of a charge whose storing failed takes more lines than a
    // refusal: the line keeps room for the longest of those sentences at the
    // sheet's width, so that none moves the buttons under it.
    QStringList failedCharge = ZeltoStorageFailure::saleSentences(m_order.folio());
    failedCharge << ZeltoDemoRepository::changedElsewhere().description();
    const QMargins margins = m_formColumn->contentsMargins();
    // For the fixed width of 563 this measures at 563 - 24 - 24 = 515, the width the label really
    // gets in the column.
    reserveFor(m_errorLabel, form->minimumWidth() - margins.left() - margins.right(), failedCharge);
    m_formColumn->addWidget(m_errorLabel);

    auto* footer = new QHBoxLayout;
    // In the free local register this pointer stays null, so later uses have to test it.
    if (!m_store.isFreeLocal()) {
        m_originSymbol = secondaryLine(QStringLiteral("◌"), form);
        ZeltoAccessibility::hide(m_originSymbol);
        footer->addWidget(m_originSymbol);
    }
    m_origin = secondaryLine(m_store.isFreeLocal() ? m_store.businessName().value_or(QString())
                                                   : QStringLiteral("Venta de demostración"),
                             form);
    m_origin->setObjectName(QStringLiteral("checkout-origin"));
    footer->addWidget(m_origin);
    // In the origin's place once the register changed elsewhere: the flexible
    // space after it keeps "Cancelar" and "Registrar cobro" where they were.
    m_reopenButton = new QPushButton(QStringLiteral("Volver a abrir la caja"), form);
    ZeltoAccessibility::identify(m_reopenButton, QStringLiteral("checkout-reopen"), m_reopenButton->text());
    // Buttons in a dialog take over Return when focused unless this is off; the charge button is
    // meant to stay the default one.
    m_reopenButton->setAutoDefault(false);
    m_reopenButton->hide();
    connect(m_reopenButton, &QPushButton::clicked, this, [this] {
        if (m_reopen)
            m_reopen();
    });
    footer->addWidget(m_reopenButton);
    footer->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("Cancelar"), form);
    cancel->setObjectName(QStringLiteral("checkout-cancel"));
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    m_register = new QPushButton(QStringLiteral("Registrar cobro"), form);
    ZeltoAccessibility::identify(m_register, QStringLiteral("confirm-checkout"), QStringLiteral("Registrar cobro"));
    m_register->setDefault(true);
    ZeltoRegisterStyle::makeProminent(m_register);
    connect(m_register, &QPushButton::clicked, this, &ZeltoCheckoutView::complete);
    footer->addWidget(cancel);
    footer->addWidget(m_register);
    m_formColumn->addLayout(footer);
    m_pages->addWidget(form);

    // Comes after the footer because it ends in refreshConfirm, which uses the charge button
    // without testing for null.
    rebuildMethodArea();
    focusFirstField();
    // Connected last, so a store change cannot reach followStore while the form is only partly
    // built.
    connect(&m_store, &ZeltoDemoRegister::stateChanged, this, &ZeltoCheckoutView::followStore);
}

int64_t ZeltoCheckoutView::totalCents() const
{
    return ZeltoTotals(m_order).totalCents();
}

// Starts a mixed payment with one part for each of the first two enabled tenders, amounts empty.
// With a single tender enabled it gives one part, and with none an empty list. Each part gets its
// own id, by which its row finds it later.
std::vector<ZeltoCheckoutView::DraftPart> ZeltoCheckoutView::firstParts() const
{
    std::vector<DraftPart> parts;
    for (const ZeltoTender tender : ZeltoLocalPreferenceRules::tenders(m_store.localSettings())) {
        if (parts.size() == 2)
            break;
        parts.push_back(DraftPart{QUuid::createUuid(), tender, {}, {}, {}});
    }
    return parts;
}

// Only card and transfer in the free local register need a confirmation. The result decides three
// things: whether the box is built, whether the charge button waits for it, and what complete
// shows if it is not ticked.
std::optional<QString> ZeltoCheckoutView::confirmationLabel() const
{
    if (!m_store.isFreeLocal())
        return std::nullopt;
    if (m_method == ZeltoPayment::Method::card)
        return QStringLiteral("Confirmo que la terminal aprobó el cobro.");
    if (m_method == ZeltoPayment::Method::transfer)
        return QStringLiteral("Confirmo que la transferencia fue recibida.");
    return std::nullopt;
}

// Asks the store anew each time instead of using m_shownMethods, so a change in the settings
// counts at once.
bool ZeltoCheckoutView::methodOffered() const
{
    const std::vector<ZeltoPayment::Method> methods = m_store.paymentMethods();
    return std::find(methods.begin(), methods.end(), m_method) != methods.end();
}

// A real change drops the reference, the confirmation and the error, since they belong to the
// method being left. The cash text and the mixed parts stay, so going back to those methods finds
// them as they were.
void ZeltoCheckoutView::setMethod(ZeltoPayment::Method method)
{
    const bool changed = method != m_method;
    m_method = method;
    if (changed) {
        m_reference.clear();
        m_confirmsExternalPayment = false;
        m_error.reset();
        showError();
    }
    // Needed even when the method is the same: the buttons are checkable, so clicking the current
    // one unchecks it, and rebuilding the row checks it again.
    rebuildMethodArea();
    if (changed)
        focusFirstField();
}

void ZeltoCheckoutView::focusFirstField()
{
    if (!m_firstField)
        return;
    // Selecting the text lets the first key typed replace it: in the cash field, the suggested
    // total gives way to the amount actually received.
    m_firstField->setFocus();
    if (auto* line = qobject_cast<QLineEdit*>(m_firstField.data()))
        line->selectAll();
}

// The settings may change while the sheet is open: a method no longer
// offered gives way to the first one offered, and parts that use a tender
// switched off are started again from the enabled ones.
void ZeltoCheckoutView::followStore()
{
    // After the sale is recorded the receipt replaces the form, and the rebuild below would use
    // widgets that are gone.
    if (m_sale)
        return;
    const std::vector<ZeltoPayment::Method> methods = m_store.paymentMethods();
    const ZeltoLocalOperationPreferences& settings = m_store.localSettings();
    const std::vector<ZeltoTender> tenders = ZeltoLocalPreferenceRules::tenders(settings);
    // The store also signals changes that do not concern this sheet. Rebuilding for those would
    // replace the field being typed in and lose its focus and cursor, so only a difference from
    // what was last drawn goes on.
    if (methods == m_shownMethods && tenders == m_shownTenders && settings.transferInstructions == m_shownInstructions)
        return;
    const bool partUsesDisabled = std::any_of(m_parts.begin(), m_parts.end(), [&](const DraftPart& part) {
        return !ZeltoLocalPreferenceRules::allows(settings, part.tender);
    });
    // All parts are started again, not just the one with the disabled tender, so the amounts typed
    // into the others are lost too.
    if (partUsesDisabled)
        m_parts = firstParts();
    // With no method left there is nothing to switch to; the rebuild then shows the notice page
    // and disables the charge button.
    if (!methodOffered() && !methods.empty())
        setMethod(methods.front());
    else
        rebuildMethodArea();
}

// Built once and never refreshed: the dialog holds its own order, which does not change while the
// sheet is open.
QWidget* ZeltoCheckoutView::buildSummary()
{
    const ZeltoTotals totals(m_order);
    auto* box = new QGroupBox(this);
    box->setObjectName(QStringLiteral("checkout-summary"));
    auto* rows = new QVBoxLayout(box);
    rows->setContentsMargins(5, 5, 5, 5);
    rows->setSpacing(6);
    rows->addWidget(summaryRow(QStringLiteral("Cliente"), m_order.customer.name, box));
    ZeltoOperationWidgets::addAmountRows(rows, totals, [box](const QString& title, int64_t cents) {
        return summaryRow(title, ZeltoMoney::formatted(cents), box);
    });
    auto* line = new QFrame(box);
    line->setFrameShape(QFrame::HLine);
    rows->addWidget(line);
    QWidget* total = summaryRow(QStringLiteral("Total"), ZeltoMoney::formatted(totals.totalCents()), box,
                                QStringLiteral("checkout-total"));
    for (QLabel* label : total->findChildren<QLabel*>())
        label->setFont(styled(font(), 1.2, QFont::DemiBold));
    rows->addWidget(total);
    return box;
}

// Draws the method buttons and the current method's fields again from the members. It first
// records what it drew from, for followStore to compare with, then clears the old widgets, builds
// new ones, and ends with the three refreshes that bring the derived texts and the charge button
// up to date.
void ZeltoCheckoutView::rebuildMethodArea()
{
    m_shownMethods = m_store.paymentMethods();
    const ZeltoLocalOperationPreferences& settings = m_store.localSettings();
    m_shownTenders = ZeltoLocalPreferenceRules::tenders(settings);
    m_shownInstructions = settings.transferInstructions;

    const bool offered = methodOffered();
    // Page 0 holds the buttons and fields, page 1 the notice that no method is enabled.
    m_methodArea->setCurrentIndex(offered ? 0 : 1);

    // Method buttons, the current one prominent.
    for (QWidget* old : m_selector->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        discard(old);
    // Removing the buttons is not enough: the stretch added at the end is a layout item without a
    // widget, and one more would pile up with each rebuild.
    while (QLayoutItem* item = m_selector->layout()->takeAt(0))
        delete item;
    const bool freeLocal = m_store.isFreeLocal();
    for (const ZeltoPayment::Method method : m_shownMethods) {
        auto* button = new QPushButton(methodTitle(method, freeLocal), m_selector);
        button->setObjectName(QStringLiteral("checkout-method-") + methodName(method));
        button->setCheckable(true);
        button->setChecked(method == m_method);
        button->setAutoDefault(false);
        if (method == m_method)
            ZeltoRegisterStyle::makeProminent(button);
        connect(button, &QPushButton::clicked, this, [this, method] { setMethod(method); });
        m_selector->layout()->addWidget(button);
    }
    static_cast<QHBoxLayout*>(m_selector->layout())->addStretch(1);

    // Cleared before the old fields go. Each is set again only if the current method builds it,
    // and the refresh functions take null as a sign that there is nothing to update.
    m_cashField = nullptr;
    m_changeRow = nullptr;
    m_changeValue = nullptr;
    m_assigned = nullptr;
    m_confirmation = nullptr;
    m_firstField = nullptr;
    // takeWidget hands the old fields back to the caller, so they have to be disposed of here.
    discard(m_paymentArea->takeWidget());
    if (offered) {
        QWidget* fields = buildFields();
        m_paymentArea->setWidget(fields);
        // As tall as the fields need, at least the method's ideal height
        // and never above 315: beyond that the fields scroll.
        const int ideal = m_method == ZeltoPayment::Method::cash    ? 74
                          : m_method == ZeltoPayment::Method::mixed ? 245
                                                                    : 135;
        // For example, cash fields that need 110 get 110, a card that needs 60 gets its ideal 135,
        // and mixed parts that need 400 get 315 and scroll.
        const int needed = fields->sizeHint().height() + 2 * m_paymentArea->frameWidth();
        m_paymentArea->setFixedHeight(std::min(kMaxPaymentHeight, std::max(ideal, needed)));
    }
    refreshChange();
    refreshAssigned();
    refreshConfirm();
}

// Returns null when no instructions are set, so callers must test the result before adding it to a
// layout.
QWidget* ZeltoCheckoutView::instructionsBox(QWidget* parent) const
{
    const QString instructions = m_store.localSettings().transferInstructions;
    if (instructions.isEmpty())
        return nullptr;
    auto* box = new QGroupBox(parent);
    box->setObjectName(QStringLiteral("checkout-transfer-instructions"));
    auto* inside = new QVBoxLayout(box);
    auto* text = secondaryLine(instructions, box);
    text->setObjectName(QStringLiteral("checkout-transfer-instructions-text"));
    text->setWordWrap(true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    inside->addWidget(text);
    return box;
}

// Builds only the current method's fields and fills them from the members. Handlers write edits
// back through textEdited, which reports the user's typing and not text set by code, so building
// the fields changes nothing that is stored.
QWidget* ZeltoCheckoutView::buildFields()
{
    auto* fields = new QWidget;
    auto* column = new QVBoxLayout(fields);
    column->setContentsMargins(1, 1, 1, 1);
    column->setSpacing(13);

    switch (m_method) {
    case ZeltoPayment::Method::cash: {
        auto* cash = new QVBoxLayout;
        cash->setSpacing(8);
        auto* caption = new QLabel(QStringLiteral("Efectivo recibido"), fields);
        caption->setFont(styled(font(), 1.0, QFont::Medium));
        m_cashField = new QLineEdit(m_cashReceived, fields);
        ZeltoAccessibility::identify(m_cashField, QStringLiteral("cash-received"), QStringLiteral("Efectivo recibido"));
        connect(m_cashField, &QLineEdit::textEdited, this, [this](const QString& text) {
            m_cashReceived = text;
            refreshChange();
        });
        m_changeRow = summaryRow(QStringLiteral("Cambio"), QString(), fields, QStringLiteral("checkout-change"));
        m_changeRow->setObjectName(QStringLiteral("checkout-change-row"));
        // The amount label is found by the name given to summaryRow. The row's own name is set
        // separately, so the two do not clash.
        m_changeValue = m_changeRow->findChild<QLabel*>(QStringLiteral("checkout-change"));
        // Its place stays while it is hidden: typing never moves the fields.
        QSizePolicy keepPlace = m_changeRow->sizePolicy();
        keepPlace.setRetainSizeWhenHidden(true);
        m_changeRow->setSizePolicy(keepPlace);
        m_firstField = m_cashField;
        cash->addWidget(caption);
        cash->addWidget(m_cashField);
        cash->addWidget(m_changeRow);
        column->addLayout(cash);
        break;
    }
    case ZeltoPayment::Method::card:
    case ZeltoPayment::Method::transfer: {
        const bool card = m_method == ZeltoPayment::Method::card;
        if (!card)
            if (QWidget* box = instructionsBox(fields))
                column->addWidget(box);
        auto* reference = tenderField(card ? QStringLiteral("Referencia de tarjeta (opcional)")
                                         : QStringLiteral("Referencia de transferencia"),
                                    m_reference, fields);
        reference->setObjectName(QStringLiteral("checkout-reference"));
        connect(reference, &QLineEdit::textEdited, this, [this](const QString& text) { m_reference = text; });
        column->addWidget(reference);
        m_firstField = reference;
        break;
    }
    case ZeltoPayment::Method::mixed: {
        // One transfer among the parts is enough to show the instructions. Changing a part's
        // tender rebuilds the area, so the box comes and goes with it.
        const bool anyTransfer = std::any_of(m_parts.begin(), m_parts.end(),
                                             [](const DraftPart& part) { return part.tender == ZeltoTender::transfer; });
        if (anyTransfer)
            if (QWidget* box = instructionsBox(fields))
                column->addWidget(box);
        auto* partRows = new QVBoxLayout;
        partRows->setSpacing(10);
        for (size_t index = 0; index < m_parts.size(); ++index)
            partRows->addWidget(buildPartRow(index, fields));
        column->addLayout(partRows);
        auto* addRow = new QHBoxLayout;
        auto* add = new QPushButton(QIcon::fromTheme(QStringLiteral("list-add")), QStringLiteral("Agregar parte"), fields);
        add->setObjectName(QStringLiteral("checkout-add-part"));
        add->setAutoDefault(false);
        add->setEnabled(m_parts.size() < kMaxParts);
        connect(add, &QPushButton::clicked, this, [this] {
            // Read again on the click and not captured, so the new part uses a tender that is
            // enabled at that moment. It takes the last one in the list.
            const std::vector<ZeltoTender> tenders = ZeltoLocalPreferenceRules::tenders(m_store.localSettings());
            if (tenders.empty() || m_parts.size() >= kMaxParts)
                return;
            m_parts.push_back(DraftPart{QUuid::createUuid(), tenders.back(), {}, {}, {}});
            rebuildMethodArea();
        });
        m_assigned = new QLabel(fields);
        m_assigned->setObjectName(QStringLiteral("checkout-assigned"));
        addRow->addWidget(add);
        addRow->addStretch(1);
        addRow->addWidget(m_assigned);
        column->addLayout(addRow);
        break;
    }
    }

    if (const std::optional<QString> label = confirmationLabel()) {
        m_confirmation = new QCheckBox(*label, fields);
        ZeltoAccessibility::identify(m_confirmation, QStringLiteral("confirm-external-payment"), *label);
        // The tick is restored from the member, so a rebuild caused by a settings change does not
        // undo it; only changing the method does.
        m_confirmation->setChecked(m_confirmsExternalPayment);
        connect(m_confirmation, &QCheckBox::toggled, this, [this](bool on) {
            m_confirmsExternalPayment = on;
            refreshConfirm();
        });
        column->addWidget(m_confirmation);
    }
    column->addStretch(1);
    return fields;
}

// The index serves only to name the row from 1 upwards: the first part is "checkout-part-1-".
// Changes go by the part's id, because a position would point at another part once an earlier one
// is removed.
QWidget* ZeltoCheckoutView::buildPartRow(size_t index, QWidget* parent)
{
    const DraftPart& part = m_parts[index];
    const QUuid id = part.id;
    const QString prefix = QStringLiteral("checkout-part-%1-").arg(index + 1);
    // Edits reach the part by its identity: rows are rebuilt when parts come
    // and go.
    auto edit = [this, id](const std::function<void(DraftPart&)>& change) {
        for (DraftPart& candidate : m_parts)
            if (candidate.id == id)
                change(candidate);
    };

    auto* row = new QWidget(parent);
    row->setObjectName(prefix + QStringLiteral("row"));
    auto* column = new QVBoxLayout(row);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* first = new QHBoxLayout;
    auto* tender = new QComboBox(row);
    tender->setObjectName(prefix + QStringLiteral("tender"));
    ZeltoAccessibility::label(tender, QStringLiteral("Medio"));
    const std::vector<ZeltoTender> tenders = ZeltoLocalPreferenceRules::tenders(m_store.localSettings());
    for (const ZeltoTender option : tenders)
        tender->addItem(title(option), QVariant::fromValue(int(option)));
    // The combo box lists the enabled tenders in this same order, so the position in the vector is
    // also the index of the entry.
    tender->setCurrentIndex(int(std::find(tenders.begin(), tenders.end(), part.tender) - tenders.begin()));
    // activated comes only from the user's choice, not from setting the index above. The rebuild
    // is needed because the tender decides whether the row has a cash field, a reference field or
    // neither.
    connect(tender, &QComboBox::activated, this, [this, edit, tender](int chosen) {
        const auto option = ZeltoTender(tender->itemData(chosen).toInt());
        edit([option](DraftPart& target) { target.tender = option; });
        rebuildMethodArea();
    });
    auto* amount = tenderField(QStringLiteral("Importe"), part.amount, row);
    amount->setObjectName(prefix + QStringLiteral("amount"));
    // Rows are built from the first part on, and the later ones find this already set, so the
    // focus goes to the first part's amount.
    if (!m_firstField)
        m_firstField = amount;
    connect(amount, &QLineEdit::textEdited, this, [this, edit](const QString& text) {
        edit([&text](DraftPart& target) { target.amount = text; });
        refreshAssigned();
    });
    auto* remove = new QPushButton(QStringLiteral("⊖"), row);
    remove->setObjectName(prefix + QStringLiteral("remove"));
    // Every part has one: each is heard with the part it takes away.
    ZeltoAccessibility::label(remove, QStringLiteral("Quitar parte del pago %1").arg(QString::number(index + 1)));
    remove->setToolTip(QStringLiteral("Quitar parte del pago"));
    remove->setAutoDefault(false);
    remove->setFixedWidth(32);
    remove->setStyleSheet(QStringLiteral("QPushButton:enabled { color: red; }"));
    // With three parts one may go; with two the buttons are disabled, so removing by hand never
    // leaves fewer than two.
    remove->setEnabled(m_parts.size() >= 3);
    connect(remove, &QPushButton::clicked, this, [this, id] {
        std::erase_if(m_parts, [&](const DraftPart& candidate) { return candidate.id == id; });
        rebuildMethodArea();
    });
    first->addWidget(tender);
    first->addWidget(amount, 1);
    first->addWidget(remove);
    column->addLayout(first);

    if (part.tender == ZeltoTender::cash) {
        auto* received = tenderField(QStringLiteral("Importe exacto"), part.received, row);
        received->setAccessibleName(QStringLiteral("Recibido"));
        received->setObjectName(prefix + QStringLiteral("received"));
        // Unlike the amount, this needs no refresh: the assigned sum counts only the parts'
        // amounts.
        connect(received, &QLineEdit::textEdited, this,
                [edit](const QString& text) { edit([&text](DraftPart& target) { target.received = text; }); });
        auto* line = new QHBoxLayout;
        line->addWidget(new QLabel(QStringLiteral("Recibido"), row));
        line->addWidget(received, 1);
        column->addLayout(line);
    } else if (part.tender == ZeltoTender::transfer) {
        auto* reference = tenderField(QStringLiteral("Referencia"), part.reference, row);
        reference->setObjectName(prefix + QStringLiteral("reference"));
        connect(reference, &QLineEdit::textEdited, this,
                [edit](const QString& text) { edit([&text](DraftPart& target) { target.reference = text; }); });
        column->addWidget(reference);
    }
    auto* line = new QFrame(row);
    line->setFrameShape(QFrame::HLine);
    column->addWidget(line);
    return row;
}

// Change is shown only when the typed cash is readable and covers the total. For a total of 8000
// cents, a text worth 10000 shows 2000, one worth 8000 shows zero, and one worth 7000 hides the
// row.
void ZeltoCheckoutView::refreshChange()
{
    if (!m_changeRow)
        return;
    const std::optional<int64_t> received = ZeltoTypedAmount::cents(m_cashReceived);
    const bool shown = received && *received >= totalCents();
    m_changeRow->setVisible(shown);
    m_changeValue->setText(shown ? ZeltoMoney::formatted(*received - totalCents()) : QString());
}

void ZeltoCheckoutView::refreshAssigned()
{
    if (!m_assigned)
        return;
    // A part whose text is not an amount counts as zero here without complaint, so parts worth
    // 5000 and 3000 beside an unfinished one show 8000. The refusal comes only in complete.
    int64_t sum = 0;
    for (const DraftPart& part : m_parts)
        sum += ZeltoTypedAmount::cents(part.amount).value_or(0);
    m_assigned->setText(QStringLiteral("Asignado ") + ZeltoMoney::formatted(sum));
}

// Has to run whenever the method, the offered methods or the tick changes. A method without a
// confirmation label needs no tick.
void ZeltoCheckoutView::refreshConfirm()
{
    const bool needsTick = confirmationLabel().has_value() && !m_confirmsExternalPayment;
    m_register->setEnabled(methodOffered() && !needsTick);
}

// Shows m_error, or hides the line when there is none. The button to reopen the register takes the
// origin's place only if there is an error, the window supplied a reopen action, and the store
// reports a change from elsewhere.
void ZeltoCheckoutView::showError()
{
    m_errorLabel->setText(m_error.value_or(QString()));
    m_errorLabel->setVisible(m_error.has_value());
    const bool reopens = m_error && m_reopen && m_store.changedElsewhere();
    m_origin->setVisible(!reopens);
    if (m_originSymbol)
        m_originSymbol->setVisible(!reopens);
    m_reopenButton->setVisible(reopens);
}

// Builds the payment from the members and asks the store to record it. Anything thrown on the way,
// whether by a part's text or by the store, ends as a message on the form with the typed values
// kept, so the cashier can correct them and try again.
void ZeltoCheckoutView::complete()
{
    // A sale already recorded must not be recorded again by a second press.
    if (m_sale)
        return;
    if (const std::optional<QString> label = confirmationLabel(); label && !m_confirmsExternalPayment) {
        // The confirmation sentence doubles as the error, telling the cashier which box has to be
        // ticked.
        m_error = *label;
        showError();
        return;
    }
    try {
        ZeltoPayment payment;
        payment.method = m_method;
        if (const std::optional<ZeltoTender> single = tender(m_method)) {
            // A text that is no amount is refused saying what is wrong with it.
            if (*single == ZeltoTender::cash)
                ZeltoTypedAmount::cashReceived(m_cashReceived);
            // A throwaway part with no id of its own. Its typed amount stays empty because the
            // total is passed in below: for a total of 8000 and a cash text worth 10000, the part
            // charges 8000 and notes 10000 received.
            const DraftPart part{QUuid(), *single, {}, m_cashReceived,
                                 *single == ZeltoTender::cash ? QString() : m_reference};
            payment.parts = {part.paymentPart(totalCents())};
        } else {
            // Stops at the first part that throws, before the store has been asked for anything.
            for (const DraftPart& part : m_parts)
                payment.parts.push_back(part.paymentPart(std::nullopt));
        }
        m_sale = m_store.complete(m_order, payment);
    } catch (const ZeltoError& failure) {
        // ZeltoError is caught on its own because it carries its own sentence for the cashier;
        // other exceptions are turned into one by the handler after it.
        m_error = failure.description();
    } catch (const std::exception& failure) {
        m_error = ZeltoDescribedError::shown(failure);
    }
    if (!m_sale) {
        showError();
        return;
    }
    showReceipt();
}

// The recorded sale's receipt takes the sheet's place; the window supplies
// it, since its printing lives outside the local screens.
void ZeltoCheckoutView::showReceipt()
{
    // With no receipt to show, the recorded sale simply closes the dialog as accepted.
    if (!m_receiptFactory) {
        accept();
        return;
    }
    QWidget* page = m_receiptFactory(*m_sale, m_pages);
    // The form was the first page added, so it is page 0; it is fetched before the receipt joins
    // the stack.
    QWidget* form = m_pages->widget(0);
    m_pages->addWidget(page);
    m_pages->setCurrentWidget(page);
    // The form cannot come back.
    m_pages->removeWidget(form);
    discard(form);
    // These point into the form just discarded. Some users, such as showError and refreshConfirm,
    // do not test them all, so nothing may call those from here on; m_sale being set keeps
    // followStore and complete away from them.
    m_cashField = nullptr;
    m_changeRow = nullptr;
    m_changeValue = nullptr;
    m_assigned = nullptr;
    m_confirmation = nullptr;
    m_errorLabel = nullptr;
    m_origin = nullptr;
    m_originSymbol = nullptr;
    m_reopenButton = nullptr;
    m_register = nullptr;
    // The receipt gives the focus to its own step as it shows.
    if (!page->isAncestorOf(focusWidget()))
        page->setFocus();
    // The receipt is sized as any other sheet, and may be enlarged by hand.
    layout()->setSizeConstraint(QLayout::SetDefaultConstraint);
    // The fixed size constraint had also set the dialog's maximum size, which remains after the
    // constraint is changed. It must be lifted before adjustSize, or the dialog could not grow to
    // fit the receipt.
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    adjustSize();
}
