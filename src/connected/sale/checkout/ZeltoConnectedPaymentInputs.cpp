/*
 * Builds the input fields for the payment method in the current state and turns what the cashier
 * types or picks into edited copies of that state. setState() stores a state, and rebuild() drops
 * the old widgets and draws new ones from it, choosing its add helpers by method and by the
 * tenders the form includes. A widget's handler calls edit(), which changes a copy and emits
 * edited() without touching m_state, so the fields change once the owner passes a state back
 * through setState(). The static helpers compute in integer cents and need no widget.
 */
#include "connected/sale/checkout/ZeltoConnectedPaymentInputs.h"

#include <QApplication>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include "domain/ZeltoMoney.h"
#include "ui/ZeltoAccessibility.h"
#include "ui/ZeltoTypography.h"

using Form = ZeltoConnectedCheckoutForm;
using Tender = ZeltoConnectedCheckoutTender;
using Method = ZeltoConnectedCheckoutMethod;

namespace {

// Gives the tender's raw value as text for building object names. The length goes along with the
// data, so nothing depends on a terminating null.
QString tenderRaw(Tender tender)
{
    return QString::fromLatin1(rawValue(tender).data(), qsizetype(rawValue(tender).size()));
}

// A wrapping footnote under the fields. Hints take the palette's placeholder colour and failures
// take red; the colour goes on WindowText, the role a QLabel draws its text with.
QLabel* note(const QString& text, QWidget* parent, bool failure = false)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setFont(ZeltoTypography::zelto(ZeltoTextStyle::footnote));
    QPalette colours = label->palette();
    colours.setColor(QPalette::WindowText, failure ? QColor(Qt::red) : colours.color(QPalette::PlaceholderText));
    label->setPalette(colours);
    return label;
}

// Shows the typed text as it is, without parsing or reformatting it. The identifier must stay the
// same from one rebuild to the next and be unique among the fields shown together, because
// rebuild() finds the focused field again by its object name.
QLineEdit* moneyField(const QString& identifier, const QString& text, QWidget* parent)
{
    auto* field = new QLineEdit(text, parent);
    field->setPlaceholderText(QStringLiteral("0.00"));
    field->setFixedWidth(150);
    ZeltoAccessibility::identify(field, identifier);
    return field;
}

}  // namespace

std::vector<int64_t> ZeltoConnectedPaymentInputs::quickAmounts(int64_t total)
{
    std::vector<int64_t> amounts;
    for (const int64_t amount : {50'000, 100'000, 200'000}) {
        // Strictly above the total, as the exact amount has a button of its own. A total of 60,000
        // leaves 100,000 and 200,000, a total of 50,000 leaves out 50,000 too, and from 200,000 on
        // the list is empty.
        if (amount > total)
            amounts.push_back(amount);
    }
    return amounts;
}

ZeltoConnectedPaymentInputs::Difference ZeltoConnectedPaymentInputs::cashDifference(const QString& received,
                                                                                    int64_t assigned)
{
    const auto cents = Form::cents(received, false);
    if (!cents)
        return {QStringLiteral("Cambio"), std::nullopt, false};
    // With 15,050 cents assigned, 20,000 received gives 4,950 as Cambio, while 10,000 gives
    // -5,050, which is turned positive and marked as a shortfall. An exact amount counts as change
    // of 0.
    const int64_t difference = *cents - assigned;
    if (difference < 0)
        return {QStringLiteral("Faltante"), -difference, true};
    return {QStringLiteral("Cambio"), difference, false};
}

int64_t ZeltoConnectedPaymentInputs::assigned(const State& state)
{
    int64_t sum = 0;
    // An amount typed for a tender can stay in the form after the options or the customer stop
    // allowing it, so it is skipped here. With 5,000 in cash, 3,000 on credit and credit not
    // allowed, the sum is 5,000.
    for (const Tender tender : ZeltoConnectedCheckoutTenders::allCases) {
        if (Form::allows(tender, state.options, state.customer))
            sum += state.form.allocation(tender);
    }
    return sum;
}

ZeltoConnectedCheckoutForm ZeltoConnectedPaymentInputs::halves(const ZeltoConnectedCheckoutForm& form, int64_t total)
{
    Form split = form;
    // The whole map is replaced, which drops what was typed for other tenders. Card takes the
    // total minus the rounded-down half, so both shares add up to the total: 10,001 becomes 5,000
    // in cash and 5,001 on card.
    split.allocations = {{Tender::cash, ZeltoMoney::input(total / 2)}, {Tender::card, ZeltoMoney::input(total - total / 2)}};
    return split;
}

ZeltoConnectedCheckoutForm ZeltoConnectedPaymentInputs::completedInCash(const State& state)
{
    Form completed = state.form;
    // Adding the cash already typed to what is missing leaves the total less the other tenders,
    // provided cash is allowed and so counted in assigned(). For a total of 10,000 with 2,000 in
    // cash and 7,000 on card this gives 2,000 + 10,000 - 9,000 = 3,000. With 12,000 on card it
    // gives -2,000, which becomes 0.
    const int64_t cash = std::max<int64_t>(0, state.form.allocation(Tender::cash) + state.total - assigned(state));
    completed.allocations[Tender::cash] = ZeltoMoney::input(cash);
    return completed;
}

// The order matters to the callers: the deposit picker lists the tenders this way, and the
// checkout falls back to the first one when the current deposit method is not allowed. The list is
// empty when the options enable none of the three.
std::vector<ZeltoConnectedCheckoutTender> ZeltoConnectedPaymentInputs::depositTenders(
    const ZeltoConnectedCheckoutOptions& options)
{
    std::vector<Tender> tenders;
    if (options.cashEnabled)
        tenders.push_back(Tender::cash);
    if (options.cardEnabled)
        tenders.push_back(Tender::card);
    if (options.transferEnabled)
        tenders.push_back(Tender::transfer);
    return tenders;
}

QString ZeltoConnectedPaymentInputs::terminalName(const ZeltoConnectedTerminal& terminal)
{
    const QString assignment = terminal.assignment == ZeltoConnectedTerminal::Assignment::personal
        ? QStringLiteral("Personal")
        : QStringLiteral("Compartida");
    return QStringList{title(terminal.provider), terminal.label, assignment}.join(QStringLiteral(" · "));
}

// Looks the route's key up among the terminals offered now, so no route, a manual route and a
// terminal that has left the options all give nothing. The terminal is returned as a copy, which
// stays valid when the options are replaced.
std::optional<ZeltoConnectedTerminal> ZeltoConnectedPaymentInputs::selectedTerminal(
    const std::optional<ZeltoConnectedCardRoute>& route, const ZeltoConnectedCheckoutOptions& options)
{
    if (!route || route->kind != ZeltoConnectedCardRoute::Kind::terminal)
        return std::nullopt;
    for (const auto& terminal : options.availableTerminals) {
        if (terminal.key == route->terminalKey)
            return terminal;
    }
    return std::nullopt;
}

ZeltoConnectedPaymentInputs::ZeltoConnectedPaymentInputs(FormatMoney formatMoney, QWidget* parent)
    : QWidget(parent), m_formatMoney(std::move(formatMoney))
{
    setFont(ZeltoTypography::zelto(ZeltoTextStyle::body));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    // Builds once from the default state, so that m_content exists even if the first setState()
    // brings a state equal to that default and returns early.
    rebuild();
}

void ZeltoConnectedPaymentInputs::setState(const State& state)
{
    // The checkout passes a state on each refresh that shows the fields. Returning early when
    // nothing changed spares them a rebuild, which restores a line edit's focus and cursor but not
    // a text selection.
    if (state == m_state)
        return;
    m_state = state;
    rebuild();
}

// Applies the change to a copy and hands that copy out. The change runs before the signal, so
// handlers may capture their text argument by reference, and the copy is local, so it stays intact
// when a slot calls setState() and replaces m_state during the emit.
void ZeltoConnectedPaymentInputs::edit(const std::function<void(State&)>& change)
{
    State next = m_state;
    change(next);
    Q_EMIT edited(next);
}

void ZeltoConnectedPaymentInputs::rebuild()
{
    // The field being typed in is found again by its identifier.
    QString focused;
    int cursor = -1;
    // Only a line edit inside this widget is remembered, and this has to happen before the old
    // content is let go. A combo box or button that had the focus is not given it back here.
    if (auto* field = qobject_cast<QLineEdit*>(QApplication::focusWidget()); field && isAncestorOf(field)) {
        focused = field->objectName();
        cursor = field->cursorPosition();
    }
    // The old inputs may be the very sender of this edit: they go once it
    // returns, and are no longer found among this widget's children.
    if (m_content) {
        m_content->hide();
        m_content->setParent(nullptr);
        m_content->deleteLater();
    }
    // The helpers parent their widgets to m_content, directly or through a row, so dropping
    // m_content in the next rebuild takes all of them along.
    m_content = new QWidget(this);
    auto* column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    // The method picks the block of amounts, and the card and transfer blocks follow by tender. A
    // mixed sale that includes both therefore shows the split, then the card route, then the
    // transfer reference. Card and transfer as methods have no amount to type, so they add nothing
    // here.
    switch (m_state.form.method) {
    case Method::cash:
        addCashInputs(column);
        break;
    case Method::mixed:
        addMixedInputs(column);
        break;
    case Method::cod:
    case Method::credit:
        addDepositInputs(column);
        break;
    case Method::card:
    case Method::transfer:
        break;
    }
    if (m_state.form.includes(Tender::card))
        addCardInputs(column);
    if (m_state.form.includes(Tender::transfer))
        addTransferInputs(column);
    // Disabling the container blocks all its inputs at once while the checkout is busy.
    m_content->setEnabled(!m_state.working);
    m_layout->addWidget(m_content);
    m_content->show();
    if (!focused.isEmpty()) {
        // A field that the new state no longer shows is not found, and the focus is then left
        // alone.
        if (auto* field = m_content->findChild<QLineEdit*>(focused)) {
            field->setFocus();
            field->setCursorPosition(cursor);
        }
    }
}

// Shared by the cash, mixed and deposit inputs. One rebuild runs at most one of them, so the
// identifier stays unique, and the checkout uses the same identifier to put the keyboard here
// first. textEdited fires for typing but not for text set by code, so a rebuild cannot start an
// edit.
void ZeltoConnectedPaymentInputs::addCash(QVBoxLayout* column, const QString& title)
{
    auto* rows = new QFormLayout;
    auto* field = moneyField(QStringLiteral("zelto-connected-sale-cash-received"), m_state.form.received, m_content);
    connect(field, &QLineEdit::textEdited, this, [this](const QString& text) { edit([&](State& s) { s.form.received = text; }); });
    rows->addRow(title, field);
    column->addLayout(rows);
}

void ZeltoConnectedPaymentInputs::addCashInputs(QVBoxLayout* column)
{
    addCash(column, QStringLiteral("Efectivo recibido"));
    auto* buttons = new QHBoxLayout;
    auto* exact = new QPushButton(QStringLiteral("Exacto"), m_content);
    ZeltoAccessibility::identify(exact, QStringLiteral("zelto-connected-sale-cash-exact"), exact->text());
    // The total is read from the state being edited, not captured when the button was made.
    connect(exact, &QPushButton::clicked, this,
            [this] { edit([](State& s) { s.form.received = ZeltoMoney::input(s.total); }); });
    buttons->addWidget(exact);
    for (const int64_t amount : quickAmounts(m_state.total)) {
        auto* quick = new QPushButton(m_formatMoney(amount), m_content);
        // The amount in cents ends the name and keeps the quick buttons apart: 100,000 gives a
        // name ending in quick-100000.
        quick->setObjectName(QStringLiteral("zelto-connected-sale-cash-quick-%1").arg(amount));
        connect(quick, &QPushButton::clicked, this,
                [this, amount] { edit([amount](State& s) { s.form.received = ZeltoMoney::input(amount); }); });
        buttons->addWidget(quick);
    }
    buttons->addStretch(1);
    column->addLayout(buttons);

    // A plain cash sale owes the whole total in cash, so the change is measured against it. The
    // mixed and deposit inputs have no such row; the checkout works out their change from the
    // validated input.
    const Difference difference = cashDifference(m_state.form.received, m_state.total);
    auto* row = new QWidget(m_content);
    ZeltoAccessibility::identify(row, QStringLiteral("zelto-connected-sale-cash-change"));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->addWidget(new QLabel(difference.title, row));
    line->addStretch(1);
    // A dash stands in while the received text gives no amount, so the row keeps its place as the
    // cashier types.
    auto* value = new QLabel(difference.amount ? m_formatMoney(*difference.amount) : QStringLiteral("—"), row);
    value->setObjectName(QStringLiteral("zelto-connected-sale-cash-change-value"));
    value->setFont(ZeltoTypography::zelto(ZeltoTextStyle::headline));
    if (difference.shortfall) {
        QPalette orange = value->palette();
        orange.setColor(QPalette::WindowText, QColor(0xF2, 0x8C, 0x28));
        value->setPalette(orange);
    }
    line->addWidget(value);
    column->addWidget(row);
}

void ZeltoConnectedPaymentInputs::addMixedInputs(QVBoxLayout* column)
{
    auto* rows = new QFormLayout;
    for (const Tender tender : ZeltoConnectedCheckoutTenders::allCases) {
        if (!Form::allows(tender, m_state.options, m_state.customer))
            continue;
        // find() leaves the map alone. operator[] would add an empty entry for a tender nobody
        // typed, and m_state would then differ from the state the checkout holds and sends back.
        const auto typed = m_state.form.allocations.find(tender);
        auto* field = moneyField(QStringLiteral("zelto-connected-sale-mixed-") + tenderRaw(tender),
                                 typed == m_state.form.allocations.end() ? QString() : typed->second, m_content);
        connect(field, &QLineEdit::textEdited, this,
                [this, tender](const QString& text) { edit([&](State& s) { s.form.allocations[tender] = text; }); });
        rows->addRow(Form::title(tender), field);
    }
    column->addLayout(rows);
    // Both shortcuts put an amount in cash, so they need cash enabled, and the half split needs
    // card as well.
    if (m_state.options.cashEnabled) {
        auto* buttons = new QHBoxLayout;
        if (m_state.options.cardEnabled) {
            auto* half = new QPushButton(QStringLiteral("Mitad efectivo / tarjeta"), m_content);
            half->setObjectName(QStringLiteral("zelto-connected-sale-mixed-half"));
            // Two cents is the least that gives both sides something: a total of 1 would split
            // into 0 in cash and 1 on card.
            half->setEnabled(m_state.total >= 2);
            connect(half, &QPushButton::clicked, this, [this] { edit([](State& s) { s.form = halves(s.form, s.total); }); });
            buttons->addWidget(half);
        }
        auto* complete = new QPushButton(QStringLiteral("Completar en efectivo"), m_content);
        complete->setObjectName(QStringLiteral("zelto-connected-sale-mixed-complete"));
        connect(complete, &QPushButton::clicked, this, [this] { edit([](State& s) { s.form = completedInCash(s); }); });
        buttons->addWidget(complete);
        buttons->addStretch(1);
        column->addLayout(buttons);
    }
    const int64_t sum = assigned(m_state);
    auto* left = new QFormLayout;
    // The label shows the distance from the total as a positive amount and the title tells its
    // direction. For a total of 10,000, a sum of 8,000 reads Falta asignar 2,000 and a sum of
    // 11,500 reads Excedente 1,500; a split that meets the total reads Falta asignar 0.
    auto* value = new QLabel(m_formatMoney(sum <= m_state.total ? m_state.total - sum : sum - m_state.total), m_content);
    value->setObjectName(QStringLiteral("zelto-connected-sale-mixed-left"));
    left->addRow(sum <= m_state.total ? QStringLiteral("Falta asignar") : QStringLiteral("Excedente"), value);
    column->addLayout(left);
    if (m_state.form.includes(Tender::cash))
        addCash(column, QStringLiteral("Efectivo recibido (opcional)"));
}

// Without a deposit tender the advance fields are left out and only the available credit can
// remain. The method picker, and the cash received field for a cash advance, appear once the
// deposit text gives at least 1 cent, so typing in the deposit can add or remove them.
void ZeltoConnectedPaymentInputs::addDepositInputs(QVBoxLayout* column)
{
    const std::vector<Tender> tenders = depositTenders(m_state.options);
    auto* rows = new QFormLayout;
    if (m_state.form.method == Method::credit && m_state.customer) {
        auto* available = new QLabel(m_formatMoney(Form::creditAvailable(*m_state.customer)), m_content);
        available->setObjectName(QStringLiteral("zelto-connected-sale-credit-available"));
        rows->addRow(QStringLiteral("Crédito disponible"), available);
    }
    if (!tenders.empty()) {
        auto* deposit = moneyField(QStringLiteral("zelto-connected-sale-deposit"), m_state.form.deposit, m_content);
        connect(deposit, &QLineEdit::textEdited, this,
                [this](const QString& text) { edit([&](State& s) { s.form.deposit = text; }); });
        rows->addRow(QStringLiteral("Anticipo (opcional)"), deposit);
        if (Form::cents(m_state.form.deposit, false).value_or(0) >= 1) {
            auto* method = new QComboBox(m_content);
            method->setObjectName(QStringLiteral("zelto-connected-sale-deposit-method"));
            for (const Tender tender : tenders) {
                // The tender goes along as item data because the options decide which tenders are
                // listed. With cash disabled and card enabled, index 0 is card, so the index alone
                // does not tell the tender.
                method->addItem(Form::title(tender), int(tender));
                if (tender == m_state.form.depositMethod)
                    method->setCurrentIndex(method->count() - 1);
            }
            // activated comes from the cashier's choice and not from setCurrentIndex(), so
            // selecting an item by code emits no edit.
            connect(method, &QComboBox::activated, this, [this, method](int index) {
                const auto tender = Tender(method->itemData(index).toInt());
                edit([tender](State& s) { s.form.depositMethod = tender; });
            });
            rows->addRow(QStringLiteral("Método del anticipo"), method);
        }
    }
    column->addLayout(rows);
    if (!tenders.empty() && Form::cents(m_state.form.deposit, false).value_or(0) >= 1
        && m_state.form.depositMethod == Tender::cash)
        addCash(column, QStringLiteral("Efectivo recibido (opcional)"));
}

void ZeltoConnectedPaymentInputs::addCardInputs(QVBoxLayout* column)
{
    const auto& options = m_state.options;
    // With neither a terminal nor manual entry there is nothing to pick, so a note takes the place
    // of the picker and the reload button.
    if (options.availableTerminals.empty() && !options.manualCardEnabled) {
        column->addWidget(note(QStringLiteral("Tu operador no tiene una terminal ni registro manual habilitados."), m_content));
    } else {
        auto* line = new QHBoxLayout;
        auto* picker = new QComboBox(m_content);
        picker->setToolTip(QStringLiteral("Terminal para este cobro"));
        ZeltoAccessibility::identify(picker, QStringLiteral("zelto-connected-sale-card-route"),
                                     QStringLiteral("Terminal para este cobro"));
        // Kept in step with the picker's items: routes[i] belongs to item i. With manual entry
        // enabled and two terminals, index 0 is manual and 1 and 2 are the terminals. Whatever is
        // added to one list must be added to the other at the same point.
        std::vector<ZeltoConnectedCardRoute> routes;
        if (options.manualCardEnabled) {
            routes.push_back(ZeltoConnectedCardRoute::manual());
            picker->addItem(QStringLiteral("Registro manual de tarjeta externa"));
        }
        for (const auto& terminal : options.availableTerminals) {
            routes.push_back(ZeltoConnectedCardRoute::terminal(terminal.key));
            picker->addItem(terminalName(terminal));
        }
        // QComboBox selects its first item by itself, which would show a route the state does not
        // have. Cleared first, the picker stays blank unless the state's route is among those
        // offered.
        picker->setCurrentIndex(-1);
        for (size_t i = 0; i < routes.size(); ++i) {
            if (m_state.cardRoute == routes[i])
                picker->setCurrentIndex(int(i));
        }
        // The vector is captured by value, because the local one is gone by the time the cashier
        // picks.
        connect(picker, &QComboBox::activated, this, [this, routes](int index) {
            edit([&](State& s) { s.cardRoute = routes[size_t(index)]; });
        });
        line->addWidget(picker, 1);
        auto* reload = new QToolButton(m_content);
        reload->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
        reload->setToolTip(QStringLiteral("Actualizar terminales"));
        ZeltoAccessibility::identify(reload, QStringLiteral("zelto-connected-sale-card-reload"),
                                     QStringLiteral("Actualizar terminales"));
        reload->setEnabled(m_state.canReloadOptions);
        connect(reload, &QToolButton::clicked, this, &ZeltoConnectedPaymentInputs::reloadOptionsRequested);
        line->addWidget(reload);
        column->addLayout(line);
        // Manual entry asks for the reference of a payment approved elsewhere, while a terminal
        // route names the terminal that will get the amount. A route whose terminal is no longer
        // offered shows neither.
        if (m_state.cardRoute && m_state.cardRoute->kind == ZeltoConnectedCardRoute::Kind::manual) {
            auto* rows = new QFormLayout;
            auto* reference = new QLineEdit(m_state.form.cardReference, m_content);
            reference->setPlaceholderText(QStringLiteral("Referencia"));
            ZeltoAccessibility::identify(reference, QStringLiteral("zelto-connected-sale-card-reference"),
                                         QStringLiteral("Referencia de tarjeta autorizada"));
            connect(reference, &QLineEdit::textEdited, this,
                    [this](const QString& text) { edit([&](State& s) { s.form.cardReference = text; }); });
            rows->addRow(QStringLiteral("Referencia de tarjeta autorizada"), reference);
            column->addLayout(rows);
            column->addWidget(note(
                QStringLiteral("Registra el pago después de confirmar la aprobación en tu terminal externa."), m_content));
        } else if (const auto terminal = selectedTerminal(m_state.cardRoute, options)) {
            column->addWidget(
                note(QStringLiteral("Zelto enviará el importe de tarjeta a %1.").arg(terminal->label), m_content));
        }
    }
    // Stands outside the branches above, so a failed reload is told with or without a picker.
    if (m_state.optionsFailure)
        column->addWidget(note(*m_state.optionsFailure, m_content, true));
}

void ZeltoConnectedPaymentInputs::addTransferInputs(QVBoxLayout* column)
{
    auto* rows = new QFormLayout;
    auto* reference = new QLineEdit(m_state.form.transferReference, m_content);
    reference->setPlaceholderText(QStringLiteral("Referencia (3 a 64 caracteres)"));
    ZeltoAccessibility::identify(reference, QStringLiteral("zelto-connected-sale-transfer-reference"),
                                 QStringLiteral("Referencia de transferencia"));
    connect(reference, &QLineEdit::textEdited, this,
            [this](const QString& text) { edit([&](State& s) { s.form.transferReference = text; }); });
    rows->addRow(QStringLiteral("Referencia de transferencia"), reference);
    column->addLayout(rows);
    if (m_state.options.transferInstructions && !m_state.options.transferInstructions->isEmpty())
        column->addWidget(note(*m_state.options.transferInstructions, m_content));
    column->addWidget(
        note(QStringLiteral("Registra la transferencia cuando el importe ya esté recibido en tu cuenta."), m_content));
    // The checkout sets this flag when it has an upload callback; without one the proof controls
    // would lead nowhere.
    if (m_state.canUploadAttachment)
        addAttachment(column);
}

// Shows one of three stages: uploading, nothing attached, or attached. Uploading is tested first,
// so neither the attach nor the remove button exists while a file is on its way. A failure shows
// under whichever stage is current, which lets the cashier try again after a failed upload.
void ZeltoConnectedPaymentInputs::addAttachment(QVBoxLayout* column)
{
    if (m_state.isUploading) {
        column->addWidget(new QLabel(QStringLiteral("Subiendo comprobante…"), m_content));
    } else if (!m_state.form.attachmentID) {
        auto* attach = new QPushButton(QStringLiteral("Adjuntar foto o PDF (opcional)"), m_content);
        ZeltoAccessibility::identify(attach, QStringLiteral("zelto-connected-sale-attach-proof"), attach->text());
        connect(attach, &QPushButton::clicked, this, &ZeltoConnectedPaymentInputs::attachmentRequested);
        column->addWidget(attach);
        column->addWidget(note(QStringLiteral("Tamaño máximo de 8 MB."), m_content));
    } else {
        auto* line = new QHBoxLayout;
        auto* name = new QLabel(m_state.attachmentName, m_content);
        name->setObjectName(QStringLiteral("zelto-connected-sale-attachment-name"));
        line->addWidget(name, 1);
        auto* remove = new QToolButton(m_content);
        remove->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));
        remove->setToolTip(QStringLiteral("Quitar comprobante"));
        ZeltoAccessibility::identify(remove, QStringLiteral("zelto-connected-sale-remove-proof"),
                                     QStringLiteral("Quitar comprobante"));
        connect(remove, &QToolButton::clicked, this, [this] {
            // Id, name and failure are cleared in a single edit, so no state goes out that still
            // names a removed proof.
            edit([](State& s) {
                s.form.attachmentID.reset();
                s.attachmentName.clear();
                s.attachmentFailure.reset();
            });
        });
        line->addWidget(remove);
        column->addLayout(line);
    }
    if (m_state.attachmentFailure)
        column->addWidget(note(*m_state.attachmentFailure, m_content, true));
}
