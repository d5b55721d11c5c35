/*
 * Collects an income invoice, has the service calculate it, and issues exactly the calculated
 * draft once the user confirms. Typed values go into m_state through update, which redraws the
 * sheet; the concept rows are the exception and are rebuilt when their number or the tax
 * treatments change. The order is treatments, calculation, confirmation, issue, and an edit that
 * alters the draft after the calculation withdraws the total until it is calculated again. The
 * requests are coroutines that lock the form while they price or issue and drop their result if
 * the sheet has closed. Once submitted is set, the form stays locked for the rest of the sheet's
 * life.
 */
#include "connected/invoicing/screen/ZeltoInvoiceIssueSheet.h"

#include <QApplication>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QVBoxLayout>

#include "connected/invoicing/ZeltoConnectedInvoiceSummary.h"
#include "connected/session/ZeltoCancelled.h"
#include "domain/ZeltoMoney.h"
#include "platform/ZeltoClock.h"
#include "ui/ZeltoAccessibility.h"
#include "ui/ZeltoCenteredLoading.h"
#include "connected/invoicing/screen/ZeltoInvoiceSheetParts.h"
#include "ui/ZeltoOperationWidgets.h"

using namespace ZeltoOperationWidgets;
using namespace ZeltoInvoiceSheetParts;

namespace {

QLabel* sectionTitle(const QString& text, QWidget* parent)
{
    return label(text, TextSize::callout, true, parent);
}

// Used by both the header and the confirmation, so the two cannot name different environments.
QString environment(bool sandbox)
{
    return sandbox ? QStringLiteral("Entorno de pruebas") : QStringLiteral("Producción");
}

// Checks the quantity and the price here, where the concept's number is known, and throws with
// that number. The other fields are only tidied; makeDraft has the whole draft validated
// afterwards.
ZeltoConnectedInvoiceDraft::Line line(const ZeltoInvoiceIssueSheet::Concept& typed, int number)
{
    // One to five digits, then optionally a point and one to six decimals. With the comma turned
    // into a point, 1,5 is accepted as 1.5 and 1,234 means 1.234, not a thousand; .5, -1 and
    // 123456 are refused.
    static const QRegularExpression quantityShape(QStringLiteral("^[0-9]{1,5}(\\.[0-9]{1,6})?$"));
    const QString quantityText = typed.quantity.trimmed().replace(u',', u'.');
    std::optional<ZeltoDecimal> quantity;
    if (quantityShape.match(quantityText).hasMatch())
        quantity = ZeltoDecimal::parse(quantityText.toStdString());
    // replace edits its string in place, so it works on a copy and leaves the typed price as it
    // is.
    const std::optional<int64_t> price = ZeltoMoney::cents(QString(typed.price).replace(u',', u'.'));
    // Either field alone is enough to refuse the concept, and the message names both because it
    // does not tell them apart.
    if (!quantity || !price)
        throw ZeltoConnectedInvoiceError::invalidInput(
            QStringLiteral("Revisa la cantidad y el precio del concepto %1.").arg(number));
    ZeltoConnectedInvoiceDraft::Line made;
    made.description = typed.description.trimmed();
    made.quantity = *quantity;
    made.unitPriceCents = *price;
    made.productKey = typed.productKey.trimmed();
    // Tidying also decides what counts as a change: h87 and H87 give equal lines, so retyping one
    // as the other keeps the calculated total in force.
    made.unitCode = typed.unitCode.trimmed().toUpper();
    made.taxCategoryCode = typed.treatment;
    return made;
}

// An optional field left empty, or holding nothing but spaces, goes into the draft as absent
// instead of as an empty text.
std::optional<QString> unlessBlank(const QString& text)
{
    const QString trimmed = text.trimmed();
    return trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
}

}  // namespace

// The order of building matters: the state gets its folio and date before the fields that show
// them, and m_form exists before field uses it as a parent. The tax treatments are not asked for
// until the sheet is shown.
ZeltoInvoiceIssueSheet::ZeltoInvoiceIssueSheet(ZeltoConnectedInvoiceService service, ZeltoConnectedInvoiceProvider provider,
                                               bool sandbox, std::function<void()> onIssued, QTimeZone timeZone,
                                               const ZeltoClock& clock, QWidget* parent)
    : QDialog(parent), m_service(std::move(service)), m_provider(provider), m_sandbox(sandbox), m_onIssued(std::move(onIssued))
{
    setObjectName(QStringLiteral("zelto-invoice-issue-sheet"));
    setWindowTitle(QStringLiteral("Nueva factura"));
    setModal(true);
    holdWhileBusy(this, [this] { return m_state.busy; });
    m_life = cancelledOnClose(this);
    setMinimumSize(650, 620);
    resize(650, 620);
    // Made once per sheet and not changed afterwards, so a recalculation or a second attempt
    // carries the same folio. Another invoice needs another sheet.
    m_state.folio = QStringLiteral("ZL-") + QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
    // Takes the clock's time in the given zone, drops the milliseconds and labels the result UTC
    // without converting it. With a zone six hours behind, 18:30:15.250 UTC becomes 12:30:15, and
    // the UTC label keeps later steps from shifting it.
    const QDateTime wall = clock.now().toTimeZone(timeZone);
    m_state.date = QDateTime(wall.date(), QTime(wall.time().hour(), wall.time().minute(), wall.time().second()), Qt::UTC);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* header = new QVBoxLayout;
    header->setContentsMargins(20, 20, 20, 20);
    header->setSpacing(4);
    header->addWidget(label(QStringLiteral("Nueva factura"), TextSize::title2, true, this));
    header->addWidget(secondaryLine(ZeltoConnectedInvoiceProviders::title(provider) + QStringLiteral(" · ") + environment(sandbox), this));
    column->addLayout(header);
    column->addWidget(divider(this));

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // Parent of the input widgets, so disabling this one widget in render locks the whole form
    // while the footer keeps its own rules.
    m_form = new QWidget(scroll);
    auto* sections = new QVBoxLayout(m_form);
    sections->setContentsMargins(20, 12, 20, 12);
    sections->setSpacing(10);
    // Taller than the window, the form scrolls rather than squeezing its rows.
    sections->setSizeConstraint(QLayout::SetMinimumSize);

    sections->addWidget(sectionTitle(QStringLiteral("Factura de ingreso"), m_form));
    auto* invoice = new QFormLayout;
    // The folio is a key to the service; a person reads its short form.
    auto* folio = new QLabel(ZeltoConnectedInvoiceSummary::readableFolio(m_state.folio), m_form);
    named(folio, QStringLiteral("zelto-invoice-folio"));
    folio->setTextInteractionFlags(Qt::TextSelectableByMouse);
    invoice->addRow(QStringLiteral("Folio"), folio);
    invoice->addRow(QStringLiteral("Serie"), field(QStringLiteral("zelto-invoice-serie"), QStringLiteral("Opcional"), &State::serie));
    auto* date = new QDateTimeEdit(m_state.date, m_form);
    named(date, QStringLiteral("zelto-invoice-date"));
    // The editor uses the same UTC label as the state, so it shows the wall time without
    // converting it to the computer's zone.
    date->setTimeSpec(Qt::UTC);
    date->setLocale(displayLocale());
    date->setDisplayFormat(QStringLiteral("dd/MM/yyyy HH:mm"));
    date->setCalendarPopup(true);
    // Puts the date and time parts together again under the UTC label, so the state keeps the time
    // as the user reads it.
    connect(date, &QDateTimeEdit::dateTimeChanged, this, [this](const QDateTime& moment) {
        update([&](State& state) { state.date = QDateTime(moment.date(), moment.time(), Qt::UTC); });
    });
    invoice->addRow(QStringLiteral("Fecha de emisión"), date);
    sections->addLayout(invoice);

    sections->addWidget(sectionTitle(QStringLiteral("Receptor"), m_form));
    auto* receptor = new QFormLayout;
    receptor->addRow(QStringLiteral("Nombre fiscal"), field(QStringLiteral("zelto-invoice-name"), {}, &State::name));
    receptor->addRow(QStringLiteral("RFC"), field(QStringLiteral("zelto-invoice-rfc"), {}, &State::rfc));
    receptor->addRow(QStringLiteral("Correo"), field(QStringLiteral("zelto-invoice-email"), QStringLiteral("Opcional"), &State::email));
    receptor->addRow(QStringLiteral("Código postal fiscal"), field(QStringLiteral("zelto-invoice-postal"), {}, &State::postal));
    receptor->addRow(QStringLiteral("Régimen fiscal"),
                     field(QStringLiteral("zelto-invoice-regime"), QStringLiteral("Tres dígitos"), &State::regime));
    receptor->addRow(QStringLiteral("Uso CFDI"), field(QStringLiteral("zelto-invoice-use"), QStringLiteral("Clave SAT"), &State::use));
    sections->addLayout(receptor);

    sections->addWidget(sectionTitle(QStringLiteral("Pago"), m_form));
    auto* payment = new QFormLayout;
    m_method = new QComboBox(m_form);
    named(m_method, QStringLiteral("zelto-invoice-method"));
    // Filled before the signal is connected, so the selection the box makes while being filled
    // does not reach the state.
    m_method->addItems({QStringLiteral("PUE"), QStringLiteral("PPD")});
    // Method and form change in one update, so no redraw shows a mismatched pair. With form 03
    // typed, choosing PPD sets 99, and going back to PUE sets 01: the earlier 03 is not
    // remembered.
    connect(m_method, &QComboBox::currentTextChanged, this, [this](const QString& method) {
        update([&](State& state) {
            // "99" stands for a form still to be defined; it goes with PPD.
            if (method == QLatin1String("PPD"))
                state.paymentForm = QStringLiteral("99");
            else if (state.paymentForm == QLatin1String("99"))
                state.paymentForm = QStringLiteral("01");
            state.paymentMethod = method;
        });
    });
    payment->addRow(QStringLiteral("Método"), m_method);
    // Kept as a member because the method can change its text from outside; the other fields
    // change when the user types in them.
    m_paymentForm = field(QStringLiteral("zelto-invoice-payment-form"), {}, &State::paymentForm);
    payment->addRow(QStringLiteral("Forma de pago SAT"), m_paymentForm);
    payment->addRow(QStringLiteral("Código postal de expedición"),
                    field(QStringLiteral("zelto-invoice-expedition"), {}, &State::expedition));
    // A fixed text, not a field. makeDraft writes the same currency on its own, so the two must be
    // changed together.
    payment->addRow(QStringLiteral("Moneda"), new QLabel(QStringLiteral("MXN"), m_form));
    sections->addLayout(payment);

    sections->addWidget(sectionTitle(QStringLiteral("Conceptos"), m_form));
    m_categoryLoading = secondaryLine(QStringLiteral("Consultando tratamientos fiscales…"), m_form);
    sections->addWidget(m_categoryLoading);
    m_categoryFailure = new QWidget(m_form);
    auto* failure = new QVBoxLayout(m_categoryFailure);
    failure->setContentsMargins(0, 0, 0, 0);
    failure->setSpacing(7);
    m_categoryError = failureLabel(m_categoryFailure);
    named(m_categoryError, QStringLiteral("zelto-invoice-category-problem"));
    m_categoryError->setWordWrap(true);
    failure->addWidget(m_categoryError);
    auto* retry = new QPushButton(QStringLiteral("Consultar tratamientos"), m_categoryFailure);
    named(retry, QStringLiteral("zelto-invoice-categories-retry"));
    // The button lies inside the failure box, so it can be pressed only after a reading has ended
    // with an error to show.
    connect(retry, &QPushButton::clicked, this, &ZeltoInvoiceIssueSheet::loadCategories);
    failure->addWidget(retry, 0, Qt::AlignLeft);
    sections->addWidget(m_categoryFailure);
    // Holds concept rows and nothing else, since rebuildConcepts empties it completely.
    m_conceptRows = new QVBoxLayout;
    m_conceptRows->setSpacing(0);
    sections->addLayout(m_conceptRows);
    m_addConcept = new QPushButton(QStringLiteral("Agregar concepto"), m_form);
    named(m_addConcept, QStringLiteral("zelto-invoice-add-concept"));
    // The limit is tested here too, although render disables the button once it is reached.
    connect(m_addConcept, &QPushButton::clicked, this, [this] {
        if (m_state.concepts.size() >= size_t(kMostConcepts))
            return;
        // The update alone would show no new row, because render touches existing widgets;
        // rebuildConcepts then makes the rows from the state.
        update([](State& state) { state.concepts.push_back(Concept{}); });
        rebuildConcepts();
    });
    sections->addWidget(m_addConcept, 0, Qt::AlignLeft);

    m_previewSection = new QWidget(m_form);
    auto* totals = new QVBoxLayout(m_previewSection);
    totals->setContentsMargins(0, 0, 0, 0);
    totals->addWidget(sectionTitle(QStringLiteral("Cálculo fiscal"), m_previewSection));
    auto* amounts = new QFormLayout;
    m_subtotal = new QLabel(m_previewSection);
    m_tax = new QLabel(m_previewSection);
    m_total = label(QString(), TextSize::callout, true, m_previewSection);
    named(m_total, QStringLiteral("zelto-invoice-preview-total"));
    amounts->addRow(QStringLiteral("Subtotal"), m_subtotal);
    amounts->addRow(QStringLiteral("Impuestos"), m_tax);
    amounts->addRow(QStringLiteral("Total"), m_total);
    totals->addLayout(amounts);
    sections->addWidget(m_previewSection);
    sections->addStretch();
    // Given to the scroll area last, since Qt expects the widget's layout to be in place by then.
    scroll->setWidget(m_form);
    column->addWidget(scroll, 1);
    column->addWidget(divider(this));

    auto* footer = new QVBoxLayout;
    footer->setContentsMargins(17, 17, 17, 17);
    footer->setSpacing(10);
    m_problem = failureLabel(this);
    named(m_problem, QStringLiteral("zelto-invoice-problem"));
    m_problem->setWordWrap(true);
    m_problem->setTextInteractionFlags(Qt::TextSelectableByMouse);
    footer->addWidget(m_problem);
    m_waiting = secondary(QString(), this);
    named(m_waiting, QStringLiteral("zelto-invoice-waiting"));
    // Its place is kept, so the buttons under it never move.
    QSizePolicy kept = m_waiting->sizePolicy();
    kept.setRetainSizeWhenHidden(true);
    m_waiting->setSizePolicy(kept);
    footer->addWidget(m_waiting);
    auto* buttons = new QHBoxLayout;
    m_busyLine = busyLine(this);
    buttons->addWidget(m_busyLine);
    buttons->addStretch();
    m_close = new QPushButton(QStringLiteral("Cerrar"), this);
    named(m_close, QStringLiteral("zelto-invoice-close"));
    connect(m_close, &QPushButton::clicked, this, &ZeltoInvoiceIssueSheet::reject);
    buttons->addWidget(m_close);
    m_calculate = new QPushButton(QStringLiteral("Calcular total"), this);
    named(m_calculate, QStringLiteral("zelto-invoice-calculate"));
    // Keeps Enter, typed in one of the fields, from starting a calculation through this button.
    m_calculate->setAutoDefault(false);
    connect(m_calculate, &QPushButton::clicked, this, &ZeltoInvoiceIssueSheet::calculate);
    buttons->addWidget(m_calculate);
    m_issue = prominentButton(QStringLiteral("Emitir factura"), this);
    named(m_issue, QStringLiteral("zelto-invoice-issue"));
    connect(m_issue, &QPushButton::clicked, this, &ZeltoInvoiceIssueSheet::askToConfirm);
    buttons->addWidget(m_issue);
    footer->addLayout(buttons);
    column->addLayout(footer);

    rebuildConcepts();
    render();
}

ZeltoInvoiceIssueSheet::~ZeltoInvoiceIssueSheet() = default;

// Ties a line edit to one text of the state, named by a member pointer. textEdited fires for
// typing but not for setText, so a text written by render does not come back as an edit.
QLineEdit* ZeltoInvoiceIssueSheet::field(const QString& name, const QString& placeholder, QString State::*member)
{
    auto* edit = new QLineEdit(m_state.*member, m_form);
    named(edit, name);
    edit->setPlaceholderText(placeholder);
    connect(edit, &QLineEdit::textEdited, this,
            [this, member](const QString& text) { update([&](State& state) { state.*member = text; }); });
    return edit;
}

// Discards all the concept rows and makes them again from m_state. It runs when concepts are added
// or removed and when the treatments change, but not on typing, which would destroy the field in
// use.
void ZeltoInvoiceIssueSheet::rebuildConcepts()
{
    // takeAt hands over the layout item, and deleting that does not delete its widget, so the row
    // is dealt with separately. The call may come from a button inside one of these rows, which is
    // why the row goes through discard and not a plain delete.
    while (QLayoutItem* item = m_conceptRows->takeAt(0)) {
        if (QWidget* row = item->widget())
            discard(row);
        delete item;
    }
    const size_t count = m_state.concepts.size();
    for (size_t i = 0; i < count; ++i) {
        const Concept& typed = m_state.concepts[i];
        // Names follow the position, counted from 1: the first row's quantity is
        // zelto-invoice-concept-1-quantity. When a row is removed, those after it take new
        // numbers.
        const QString prefix = QStringLiteral("zelto-invoice-concept-%1-").arg(i + 1);
        auto* row = new QWidget(m_form);
        auto* fields = new QVBoxLayout(row);
        fields->setContentsMargins(0, 6, 0, 6);
        fields->setSpacing(6);
        // The handlers find their concept by this ID. An index would go stale when an earlier
        // concept is removed, and a reference would dangle because update replaces the whole list.
        const QUuid id = typed.id;
        // Captures the loop's variables by reference, so it may be used only within this pass. The
        // handler inside it lives as long as the field and therefore takes copies of the ID and
        // the member pointer.
        const auto edit = [&](const QString& key, const QString& placeholder, QString Concept::*member) {
            auto* text = new QLineEdit(typed.*member, row);
            named(text, prefix + key);
            text->setPlaceholderText(placeholder);
            text->setAccessibleName(QStringLiteral("%1 del concepto %2").arg(placeholder, QString::number(i + 1)));
            connect(text, &QLineEdit::textEdited, this, [this, id, member](const QString& typed) {
                update([&](State& state) {
                    for (Concept& each : state.concepts)
                        if (each.id == id)
                            each.*member = typed;
                });
            });
            return text;
        };
        fields->addWidget(edit(QStringLiteral("description"), QStringLiteral("Descripción"), &Concept::description));
        auto* amounts = new QHBoxLayout;
        amounts->addWidget(edit(QStringLiteral("quantity"), QStringLiteral("Cantidad"), &Concept::quantity));
        amounts->addWidget(edit(QStringLiteral("price"), QStringLiteral("Precio unitario"), &Concept::price));
        fields->addLayout(amounts);
        auto* keys = new QHBoxLayout;
        keys->addWidget(edit(QStringLiteral("product-key"), QStringLiteral("Clave producto SAT"), &Concept::productKey));
        keys->addWidget(edit(QStringLiteral("unit-code"), QStringLiteral("Clave unidad SAT"), &Concept::unitCode));
        fields->addLayout(keys);
        auto* treatment = new QComboBox(row);
        named(treatment, prefix + QStringLiteral("treatment"));
        ZeltoAccessibility::label(treatment, QStringLiteral("Tratamiento fiscal del concepto %1").arg(QString::number(i + 1)));
        treatment->addItem(QStringLiteral("Seleccionar"), QString());
        for (const ZeltoConnectedInvoiceCategory& category : m_state.categories)
            treatment->addItem(category.title(), category.code);
        // findData gives -1 for a code that is not among the categories; the maximum turns that
        // into 0, the entry Seleccionar. A code that is listed keeps its selection across a
        // rebuild.
        treatment->setCurrentIndex(std::max(0, treatment->findData(typed.treatment)));
        // Settled when the row is built, so the rows must be rebuilt after a reading starts or
        // ends.
        treatment->setEnabled(!m_state.loadingCategories && !m_state.categories.empty());
        // activated reports the user's own choice and not a selection made by code, so restoring
        // the entry above does not count as an edit.
        connect(treatment, &QComboBox::activated, this, [this, id, treatment](int index) {
            const QString code = treatment->itemData(index).toString();
            update([&](State& state) {
                for (Concept& each : state.concepts)
                    if (each.id == id)
                        each.treatment = code;
            });
        });
        fields->addWidget(treatment);
        // The button appears from two concepts up, so the form cannot be left without one.
        if (count >= 2) {
            auto* remove = new QPushButton(QStringLiteral("Quitar concepto"), row);
            named(remove, prefix + QStringLiteral("remove"));
            remove->setAccessibleName(QStringLiteral("Quitar concepto %1").arg(QString::number(i + 1)));
            // The concept leaves the state first; the rebuild then renumbers the rest and, with
            // one left, drops its remove button.
            connect(remove, &QPushButton::clicked, this, [this, id] {
                update([&](State& state) {
                    std::erase_if(state.concepts, [&](const Concept& each) { return each.id == id; });
                });
                rebuildConcepts();
            });
            fields->addWidget(remove, 0, Qt::AlignRight);
        }
        m_conceptRows->addWidget(row);
    }
    render();
}

// Turns the form into a draft, or throws on the first concept that cannot be read. It depends on
// nothing but the state, with no clock and no new ID, so an unchanged form gives an equal draft;
// activePreview relies on that. It runs on each redraw while a preview is held, so it must stay
// free of requests and side effects.
ZeltoConnectedInvoiceDraft ZeltoInvoiceIssueSheet::makeDraft() const
{
    const State& s = m_state;
    ZeltoConnectedInvoiceDraft draft;
    // Raised before it is passed on, so messages count the concepts from 1, as the rows do.
    int number = 0;
    for (const Concept& typed : s.concepts)
        draft.lines.push_back(line(typed, ++number));
    draft.serie = unlessBlank(s.serie);
    draft.folio = s.folio;
    // The C locale keeps the digits and the layout independent of the user's settings. No offset
    // is written: 9:05 on 2 March 2025 gives 2025-03-02T09:05:00.
    draft.invoiceDate = QLocale::c().toString(s.date, QStringLiteral("yyyy-MM-dd'T'HH:mm:ss"));
    draft.currency = QStringLiteral("MXN");
    draft.paymentForm = s.paymentForm.trimmed();
    draft.paymentMethod = s.paymentMethod;
    draft.expeditionPlace = s.expedition.trimmed();
    draft.customer.name = s.name.trimmed();
    draft.customer.rfc = s.rfc.trimmed().toUpper();
    draft.customer.email = unlessBlank(s.email);
    draft.customer.taxRegime = s.regime.trimmed();
    draft.customer.cfdiUse = s.use.trimmed().toUpper();
    draft.customer.fiscalAddress.postalCode = s.postal.trimmed();
    draft.observations = QStringLiteral("Generado desde Quembino Zelto");
    // Comes after the last field is set, so the check sees the draft as it will be sent.
    draft.validate();
    return draft;
}

// Gives the stored preview only while the form still makes the draft it was calculated from.
// Changing a quantity from 1 to 2 withdraws the total, and typing 1 again brings it back without
// asking the service.
std::optional<ZeltoConnectedInvoicePreview> ZeltoInvoiceIssueSheet::activePreview() const
{
    if (!m_state.preview)
        return std::nullopt;
    // A form that is half edited may not make a draft at all; that counts as having no valid
    // preview, not as an error to show.
    try {
        if (makeDraft() == m_state.preview->draft)
            return m_state.preview;
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

// After construction the state changes through here alone. A change that leaves the state equal
// stops at the comparison, so it causes neither a redraw nor a signal.
template <typename Change>
void ZeltoInvoiceIssueSheet::update(Change&& change)
{
    State next = m_state;
    change(next);
    if (next == m_state)
        return;
    m_state = std::move(next);
    render();
    Q_EMIT changed();
}

// Brings the existing widgets into line with the state; concept rows are not made here. The
// preview is worked out once at the top, so the total, the issue button and the hint agree with
// each other.
void ZeltoInvoiceIssueSheet::render()
{
    // The last to be built of the widgets used here, so once it exists the others do too.
    if (!m_issue)
        return;
    const State& s = m_state;
    const std::optional<ZeltoConnectedInvoicePreview> active = activePreview();
    m_form->setEnabled(!s.busy && !s.submitted);
    // Written only when it differs, because setText moves the cursor to the end and would disturb
    // someone typing in the middle.
    if (m_paymentForm->text() != s.paymentForm)
        m_paymentForm->setText(s.paymentForm);
    // With PPD the form is fixed at 99, so it cannot be edited until the method changes.
    m_paymentForm->setEnabled(s.paymentMethod != QLatin1String("PPD"));
    m_categoryLoading->setVisible(s.loadingCategories);
    m_categoryFailure->setVisible(s.categoryError.has_value());
    showFailure(m_categoryError, s.categoryError.value_or(QString()));
    m_addConcept->setEnabled(s.concepts.size() < size_t(kMostConcepts));
    m_previewSection->setVisible(active.has_value());
    if (active) {
        m_subtotal->setText(ZeltoMoney::formatted(active->subtotal));
        m_tax->setText(ZeltoMoney::formatted(active->tax));
        m_total->setText(ZeltoMoney::formatted(active->total));
    }
    m_problem->setText(s.problem.value_or(QString()));
    m_problem->setVisible(s.problem.has_value());
    m_busyLine->setVisible(s.busy);
    m_close->setEnabled(!s.busy);
    // Does not look at the typed values: an incomplete form can be sent to calculate, which then
    // says what is wrong with it.
    m_calculate->setEnabled(!s.busy && !s.submitted && !s.loadingCategories && !s.categories.empty());
    m_issue->setEnabled(!s.busy && !s.submitted && active.has_value());
    // A button that waits says what for; a problem or a submitted invoice
    // speaks for itself.
    QString waiting;
    // The first reason that applies is the one shown. Loading is asked before the empty list
    // because during the first reading both are true. A preview that is held but no longer active
    // means an edit; no preview means there is no calculation to compare with.
    if (!s.busy && !s.submitted && !s.problem) {
        if (s.loadingCategories)
            waiting = QStringLiteral("Para calcular el total espera los tratamientos fiscales.");
        else if (s.categories.empty())
            waiting = QStringLiteral("Sin tratamientos fiscales no se puede calcular el total ni emitir la factura.");
        else if (!active && s.preview)
            waiting = QStringLiteral("La factura cambió desde el último cálculo: calcula el total otra vez para emitirla.");
        else if (!active)
            waiting = QStringLiteral("Calcula el total para poder emitir la factura.");
    }
    m_waiting->setText(waiting);
    m_waiting->setVisible(!waiting.isEmpty());
}

void ZeltoInvoiceIssueSheet::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Showing the sheet again does not repeat the reading. The retry button goes round this flag
    // through loadCategories.
    if (m_categoriesStarted)
        return;
    m_categoriesStarted = true;
    loadingCategories(this);
}

void ZeltoInvoiceIssueSheet::loadCategories()
{
    loadingCategories(this);
}

QCoro::Task<> ZeltoInvoiceIssueSheet::loadingCategories(QPointer<ZeltoInvoiceIssueSheet> sheet)
{
    // "Consultar tratamientos" goes while the reading runs. The focus it
    // held stays on the form, in place: left to find another control, it
    // would scroll the form back to its top.
    if (QWidget* focused = QApplication::focusWidget(); focused && sheet->m_categoryFailure->isAncestorOf(focused))
        sheet->m_form->setFocus(Qt::OtherFocusReason);
    // Clearing the error hides the retry button with it, so a second reading cannot be started
    // from there while this one runs.
    sheet->update([](State& state) {
        state.loadingCategories = true;
        state.categoryError.reset();
    });
    // The treatment boxes take their enabled state when they are made, so this rebuild is what
    // disables them during the reading.
    sheet->rebuildConcepts();
    // Copied into the coroutine, since the sheet and its members may be gone when the reply comes.
    const ZeltoConnectedInvoiceService service = sheet->m_service;
    const ZeltoCancelToken life = sheet->m_life;
    std::optional<std::vector<ZeltoConnectedInvoiceCategory>> categories;
    std::optional<QString> failure;
    try {
        categories = co_await service.categories(life);
    } catch (const ZeltoCancelled&) {
    } catch (const std::exception& error) {
        failure = failureText(error);
    }
    // Both are asked: a deleted sheet clears the pointer, while one that was closed but still
    // exists is known by its cancelled token.
    if (!sheet || life.isCancelled())
        co_return;
    sheet->update([&](State& state) {
        state.loadingCategories = false;
        // An empty list is a successful reply with nothing to choose from, so it is shown as a
        // problem and brings the retry button. A failed reading leaves the categories already held
        // untouched.
        if (categories) {
            state.categories = *categories;
            if (categories->empty())
                state.categoryError = QStringLiteral("Configura los tratamientos fiscales en Quembino.");
        } else if (failure) {
            state.categoryError = failure;
        }
    });
    // Fills the treatment boxes with the new categories and selects again the code each concept
    // already had, if it is still listed.
    sheet->rebuildConcepts();
}

void ZeltoInvoiceIssueSheet::calculate()
{
    if (m_state.busy || m_state.submitted)
        return;
    calculating(this);
}

QCoro::Task<> ZeltoInvoiceIssueSheet::calculating(QPointer<ZeltoInvoiceIssueSheet> sheet)
{
    // The old preview goes before the new one is asked for, so a failed calculation leaves no
    // earlier total that could be issued.
    sheet->update([](State& state) {
        state.busy = true;
        state.problem.reset();
        state.preview.reset();
    });
    const ZeltoCancelToken life = sheet->m_life;
    std::optional<ZeltoConnectedInvoicePreview> preview;
    std::optional<QString> failure;
    try {
        // Made inside the try, so a mistake in the form becomes the shown problem just like a
        // failed request. It is also made before the first wait, from the form as it stood at the
        // click.
        const ZeltoConnectedInvoiceDraft draft = sheet->makeDraft();
        const ZeltoConnectedInvoiceService service = sheet->m_service;
        preview = co_await service.preview(draft, life);
    } catch (const ZeltoCancelled&) {
    } catch (const std::exception& error) {
        failure = failureText(error);
    }
    if (!sheet || life.isCancelled())
        co_return;
    // Result, message and unlocking arrive in one update, so the sheet is redrawn once. When the
    // request fails, the preview stays empty and the issue button disabled.
    sheet->update([&](State& state) {
        state.busy = false;
        state.preview = preview;
        state.problem = failure;
    });
}

// Issues nothing itself. It shows the environment, the total and the short folio, and leaves the
// rest to the button of the box.
void ZeltoInvoiceIssueSheet::askToConfirm()
{
    const std::optional<ZeltoConnectedInvoicePreview> active = activePreview();
    if (m_state.busy || m_state.submitted || !active)
        return;
    auto* confirm = new QMessageBox(this);
    confirm->setObjectName(QStringLiteral("zelto-invoice-confirm"));
    confirm->setAttribute(Qt::WA_DeleteOnClose);
    confirm->setIcon(QMessageBox::Question);
    confirm->setText(QStringLiteral("Emitir factura con ") + ZeltoConnectedInvoiceProviders::title(m_provider));
    confirm->setInformativeText(environment(m_sandbox) + QStringLiteral(" · ") + ZeltoMoney::formatted(active->total)
                                + QStringLiteral(" · ") + ZeltoConnectedInvoiceSummary::readableFolio(m_state.folio));
    QPushButton* go = confirm->addButton(QStringLiteral("Confirmar emisión"), QMessageBox::AcceptRole);
    named(go, QStringLiteral("zelto-invoice-confirm-issue"));
    confirm->addButton(QStringLiteral("Cancelar"), QMessageBox::RejectRole);
    connect(go, &QPushButton::clicked, this, &ZeltoInvoiceIssueSheet::issue);
    // open returns at once and the box deletes itself on closing, so the answer arrives through
    // the button's signal and not as a return value.
    confirm->open();
}

// Tests the conditions again, because the box was opened earlier and the state may have changed
// since. issuing depends on this, as it takes the preview without a test of its own.
void ZeltoInvoiceIssueSheet::issue()
{
    if (m_state.busy || m_state.submitted || !activePreview())
        return;
    issuing(this);
}

QCoro::Task<> ZeltoInvoiceIssueSheet::issuing(QPointer<ZeltoInvoiceIssueSheet> sheet)
{
    // The coroutine runs at once up to its first wait, so the preview issue has just tested is
    // still there. The copy stays fixed while the service is awaited.
    const ZeltoConnectedInvoicePreview priced = *sheet->activePreview();
    sheet->update([](State& state) {
        state.busy = true;
        state.problem.reset();
    });
    const ZeltoConnectedInvoiceService service = sheet->m_service;
    const ZeltoConnectedInvoiceProvider provider = sheet->m_provider;
    const bool sandbox = sheet->m_sandbox;
    const ZeltoCancelToken life = sheet->m_life;
    bool issued = false;
    std::optional<QString> failure;
    try {
        // Sends the draft kept in the preview, not one made afresh, so what is issued is what was
        // calculated and confirmed.
        co_await service.issue(priced.draft, priced, provider, sandbox, life);
        // Reached only when the call returns normally; a cancellation or an error leaves the flag
        // false.
        issued = true;
    } catch (const ZeltoCancelled&) {
    } catch (const std::exception& error) {
        failure = failureText(error);
    }
    // A sheet that closed gave the issue up; one already journaled waits in
    // the list's banner.
    if (!sheet || life.isCancelled())
        co_return;
    if (issued) {
        // submitted is set while busy still holds, so the form is locked before the opener's
        // callback runs and stays so after busy is cleared.
        sheet->update([](State& state) { state.submitted = true; });
        // An empty std::function throws when called, so it is tested first. The callback may
        // delete the sheet, which is why the pointer is looked at once more after it.
        if (sheet->m_onIssued)
            sheet->m_onIssued();
        if (sheet)
            sheet->update([](State& state) { state.busy = false; });
        co_return;
    }
    // Whatever the journal still holds open keeps this folio from going out
    // again from here.
    const bool open = leftOpen(service);
    // With something left open, the form stays locked and the hint to look in Facturas replaces
    // the failure text. With nothing open, the failure is shown and the form unlocks; the preview
    // was not touched, so the same total can be issued again without a new calculation.
    sheet->update([&](State& state) {
        state.submitted = open;
        state.problem = open ? QStringLiteral("Consulta el resultado pendiente en Facturas antes de emitir otra.") : failure;
        state.busy = false;
    });
}
