/*
 * A dialog that either edits an existing quote or creates one in two submissions: the first
 * prepares and shows the total, the second creates from that prepared result. The members
 * m_expiry, m_reviewed, m_busy and m_failure hold the state; handlers change them and call
 * refresh(), which derives the widgets from them. submit() checks the input, sets m_busy and
 * starts submitting(), which awaits one of the functions in Inputs and reports back if the form
 * still exists. defaultValidity() fills in an expiry for a new quote when the operator has not set
 * one.
 */
#include "connected/quotes/screen/ZeltoConnectedQuoteForm.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "connected/orders/wire/ZeltoConnectedQuoteWire.h"
#include "connected/session/ZeltoCancelled.h"
#include "platform/ZeltoClock.h"
#include "ui/ZeltoAccessibility.h"
#include "ui/ZeltoOperationWidgets.h"

using namespace ZeltoOperationWidgets;
using Form = ZeltoConnectedQuoteForm;

// The initializers read m_inputs, not the moved-from parameter. That relies on m_inputs being
// declared before m_expiry and m_customerID.
Form::ZeltoConnectedQuoteForm(Inputs inputs, ZeltoClock& clock, QWidget* parent)
    : QDialog(parent), m_inputs(std::move(inputs)), m_clock(clock), m_expiry(m_inputs.expiry), m_customerID(m_inputs.customerID)
{
    const bool editing = bool(m_inputs.update);
    ZeltoAccessibility::identify(this, QStringLiteral("zelto-connected-quote-form"));
    setWindowTitle(editing ? QStringLiteral("Editar cotización") : QStringLiteral("Cotización desde la orden"));
    setMinimumSize(460, 305);
    resize(520, 420);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(13);
    column->addWidget(heading(windowTitle(), TextSize::title2, this));

    m_fields = new QWidget(this);
    m_fields->setMinimumHeight(195);
    auto* form = new QFormLayout(m_fields);
    form->setContentsMargins(0, 0, 0, 0);
    m_title = new QLineEdit(m_inputs.title, m_fields);
    ZeltoAccessibility::identify(m_title, QStringLiteral("zelto-connected-quote-title"), QStringLiteral("Título"));
    form->addRow(QStringLiteral("Título"), m_title);
    m_hasExpiry = new QCheckBox(QStringLiteral("Fecha de vencimiento"), m_fields);
    ZeltoAccessibility::identify(m_hasExpiry, QStringLiteral("zelto-connected-quote-expiry-switch"), QStringLiteral("Fecha de vencimiento"));
    form->addRow(m_hasExpiry);
    m_date = new QDateEdit(m_fields);
    m_date->setCalendarPopup(true);
    m_date->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    ZeltoAccessibility::identify(m_date, QStringLiteral("zelto-connected-quote-expiry"), QStringLiteral("Válida hasta"));
    m_expiryRow = m_date;
    form->addRow(QStringLiteral("Válida hasta"), m_date);
    m_notes = growingTextBox(3, 5, m_fields);
    m_notes->setPlainText(m_inputs.notes);
    ZeltoAccessibility::identify(m_notes, QStringLiteral("zelto-connected-quote-notes"), QStringLiteral("Notas"));
    form->addRow(QStringLiteral("Notas"), m_notes);
    if (m_inputs.searchCustomers) {
        m_customer = new QPushButton(m_fields);
        ZeltoAccessibility::identify(m_customer, QStringLiteral("zelto-connected-quote-customer"), QStringLiteral("Cliente"));
        form->addRow(QStringLiteral("Cliente"), m_customer);
        connect(m_customer, &QPushButton::clicked, this, [this] { chooseCustomer(); });
    }
    column->addWidget(m_fields);

    m_total = new QLabel(this);
    m_total->setFont(styled(m_total->font(), 1.15, QFont::DemiBold));
    ZeltoAccessibility::identify(m_total, QStringLiteral("zelto-connected-quote-total"), QStringLiteral("Total fiscal confirmado"));
    m_totalRow = new QWidget(this);
    auto* totalRow = new QHBoxLayout(m_totalRow);
    totalRow->setContentsMargins(0, 0, 0, 0);
    totalRow->addWidget(new QLabel(QStringLiteral("Total fiscal confirmado"), m_totalRow));
    totalRow->addStretch();
    totalRow->addWidget(m_total);
    column->addWidget(m_totalRow);
    m_failureLine = failureLabel(this);
    column->addWidget(m_failureLine);
    column->addStretch();

    auto* buttons = new QHBoxLayout;
    auto* close = new QPushButton(QStringLiteral("Cerrar"), this);
    ZeltoAccessibility::identify(close, QStringLiteral("zelto-connected-quote-close"));
    buttons->addWidget(close);
    m_back = new QPushButton(QStringLiteral("Volver a editar"), this);
    ZeltoAccessibility::identify(m_back, QStringLiteral("zelto-connected-quote-back"));
    buttons->addWidget(m_back);
    buttons->addStretch();
    m_spinner = new QProgressBar(this);
    ZeltoAccessibility::label(m_spinner, QStringLiteral("Guardando cotización"));
    m_spinner->setRange(0, 0);
    m_spinner->setTextVisible(false);
    m_spinner->setFixedSize(48, 6);
    buttons->addWidget(m_spinner);
    m_submit = prominentButton(QString(), this);
    m_submit->setDefault(true);
    ZeltoAccessibility::identify(m_submit, QStringLiteral("zelto-connected-quote-submit"));
    buttons->addWidget(m_submit);
    column->addLayout(buttons);

    // "Cerrar" closes even while a submission runs: its operation completes
    // and its effects stand.
    connect(close, &QPushButton::clicked, this, [this] { done(QDialog::Rejected); });
    // Dropping the prepared creation unlocks the fields, and the next submission prepares again,
    // so an edited quote cannot be created with an old total.
    connect(m_back, &QPushButton::clicked, this, [this] {
        if (m_busy)
            return;
        m_reviewed.reset();
        refresh();
    });
    connect(m_submit, &QPushButton::clicked, this, &Form::submit);
    connect(m_title, &QLineEdit::textChanged, this, [this] { refresh(); });
    connect(m_title, &QLineEdit::returnPressed, this, &Form::submit);
    // clicked, unlike toggled, is not emitted by setChecked(), so refresh() can set the box
    // without being taken for an edit. Switching on starts from today in the given time zone;
    // switching off empties the expiry.
    connect(m_hasExpiry, &QCheckBox::clicked, this, [this](bool on) {
        setExpiry(on ? dayText(m_clock.now().toTimeZone(m_inputs.timeZone).date()) : QString(), true);
    });
    connect(m_date, &QDateEdit::userDateChanged, this, [this](const QDate& date) { setExpiry(dayText(date), true); });
    refresh();
    // Comes after the widgets exist, because the coroutine starts at once and may reach refresh()
    // through setExpiry(). A quote being edited keeps its own expiry, even an empty one.
    if (!editing)
        defaultValidity(this);
}

QString Form::dayText(const QDate& date) const
{
    return date.toString(QStringLiteral("yyyy-MM-dd"));
}

// The edited mark is never taken back: once the operator has touched the expiry, even to clear it,
// a default arriving late is ignored. The default itself passes false.
void Form::setExpiry(QString expiry, bool edited)
{
    m_expiry = std::move(expiry);
    m_editedExpiry = m_editedExpiry || edited;
    refresh();
}

QCoro::Task<> Form::defaultValidity(QPointer<Form> form)
{
    if (!form || form->m_loadedValidity || !form->m_inputs.validityDays)
        co_return;
    form->m_loadedValidity = true;
    int64_t days = 0;
    try {
        days = co_await form->m_inputs.validityDays();
    } catch (...) {
        // Without the branch's default the switch stays as it is.
        co_return;
    }
    // Everything may have changed during the wait. The default is applied only to an untouched,
    // empty expiry, and not once a creation is under review or a submission runs, as its values
    // are already fixed.
    if (!form || form->m_editedExpiry || !form->m_expiry.isEmpty() || form->m_reviewed || form->m_busy)
        co_return;
    const QDate today = form->m_clock.now().toTimeZone(form->m_inputs.timeZone).date();
    // With 15 days on 30 January the expiry becomes 14 February; 0 days gives today. A count that
    // leads outside the range of QDate gives an invalid date and is dropped.
    const QDate until = today.addDays(days);
    if (until.isValid())
        form->setExpiry(form->dayText(until), false);
}

void Form::chooseCustomer()
{
    // m_picker is a QPointer and turns null when the closed picker is deleted, which is what
    // allows it to be opened again.
    if (!m_inputs.searchCustomers || m_picker)
        return;
    m_picker = new ZeltoConnectedQuoteCustomerPicker(
        m_inputs.searchCustomers,
        [this](std::optional<ZeltoConnectedCheckoutCustomer> customer) {
            // The picker does not close itself, so this callback stores the choice and then
            // accepts it. No customer is stored as an empty id together with an explicit name,
            // which keeps refresh() from falling back to the order's customer.
            m_customerID = customer ? std::optional(customer->id) : std::nullopt;
            m_customerName = customer ? customer->name : QStringLiteral("Público general");
            if (m_picker)
                m_picker->accept();
            refresh();
        },
        m_clock, this);
    m_picker->setAttribute(Qt::WA_DeleteOnClose);
    m_picker->open();
}

void Form::submit()
{
    if (m_busy || m_title->text().trimmed().isEmpty())
        return;
    const QString trimmed = m_expiry.trimmed();
    // The day must already equal its canonical form. The form's own controls write it through
    // dayText(), but the initial text from Inputs is taken as it came and is checked here for the
    // first time.
    if (!trimmed.isEmpty() && ZeltoConnectedQuoteWire::canonicalDay(trimmed) != trimmed) {
        m_failure = QString::fromUtf8(kFormatMessage);
        refresh();
        return;
    }
    // Set before the operation starts, so a second click or Return while it runs stops at the
    // guard above.
    m_busy = true;
    m_failure.reset();
    refresh();
    submitting(this, m_inputs, m_reviewed, m_title->text(), trimmed.isEmpty() ? std::nullopt : std::optional(trimmed),
               m_notes->toPlainText(), m_customerID);
}

// Takes its arguments by value: they live in the coroutine's frame, so the functions and texts
// stay valid even if the form is deleted during an await.
QCoro::Task<> Form::submitting(QPointer<Form> form, Inputs inputs, std::optional<Creation> reviewed, QString title,
                               std::optional<QString> validity, QString notes, std::optional<QString> customerID)
{
    // The operations run to their end whether or not the form is still open.
    std::optional<QString> failure;
    std::optional<Creation> prepared;
    bool finished = false;
    try {
        // The update function decides edit mode and wins over the others. Without it, a reviewed
        // creation is created exactly as prepared, ignoring the texts passed along; otherwise one
        // is prepared. Preparing leaves finished false, so the form stays open for the review.
        if (inputs.update) {
            co_await inputs.update(title, validity, notes);
            finished = true;
        } else if (reviewed && inputs.create) {
            co_await inputs.create(*reviewed);
            finished = true;
        } else if (inputs.prepare) {
            prepared = co_await inputs.prepare(title, validity, notes, customerID);
        }
    } catch (const ZeltoCancelled&) {
    } catch (const std::exception& error) {
        failure = failureText(error);
    }
    if (!form)
        co_return;
    // After a failed creation m_reviewed is kept, so the operator can submit the same creation
    // again. A cancelled operation ends here too, with no message.
    form->m_busy = false;
    form->m_failure = failure;
    if (prepared)
        form->m_reviewed = std::move(prepared);
    form->refresh();
    if (finished)
        form->done(QDialog::Accepted);
}

// QDialog sends Escape and the window's close through this method. "Cerrar" calls done() directly
// and so is not held back.
void Form::reject()
{
    if (m_busy)
        return;
    QDialog::reject();
}

void Form::refresh()
{
    const bool editing = bool(m_inputs.update);
    // Locked during the review as well, so that what is shown stays what the creation was prepared
    // from.
    m_fields->setEnabled(!m_busy && !m_reviewed);
    m_hasExpiry->setChecked(!m_expiry.isEmpty());
    m_expiryRow->setVisible(!m_expiry.isEmpty());
    // Hiding the date editor alone would leave its label behind; the form layout hides the whole
    // row.
    if (auto* form = qobject_cast<QFormLayout*>(m_fields->layout()))
        form->setRowVisible(m_date, !m_expiry.isEmpty());
    const QDate shown = QDate::fromString(m_expiry.trimmed(), QStringLiteral("yyyy-MM-dd"));
    // setDate() would otherwise emit userDateChanged and come back through setExpiry() as an
    // operator's edit. With no expiry the editor is set to today, so that signal would switch the
    // expiry on by itself.
    const QSignalBlocker quiet(m_date);
    m_date->setDate(shown.isValid() ? shown : m_clock.now().toTimeZone(m_inputs.timeZone).date());
    // A name is known only after a choice in the picker. Until then an id from Inputs is shown as
    // the order's customer, and no id as the general public.
    if (m_customer)
        m_customer->setText(m_customerName ? *m_customerName
                                           : m_customerID ? QStringLiteral("Cliente de la orden") : QStringLiteral("Público general"));
    m_totalRow->setVisible(bool(m_reviewed));
    if (m_reviewed && m_inputs.format)
        m_total->setText(m_inputs.format(m_reviewed->draft.total));
    showFailure(m_failureLine, m_failure.value_or(QString()));
    m_back->setVisible(bool(m_reviewed));
    m_back->setEnabled(!m_busy);
    m_spinner->setVisible(m_busy);
    m_submit->setText(editing      ? QStringLiteral("Guardar cambios")
                      : m_reviewed ? QStringLiteral("Crear cotización")
                                   : QStringLiteral("Revisar importes"));
    // A title of blanks counts as empty, the same test submit() makes for Return in the title
    // field.
    m_submit->setEnabled(!m_busy && !m_title->text().trimmed().isEmpty());
    // Rows shown or hidden here are measured before the next paint.
    m_totalRow->layout()->activate();
    layout()->activate();
}
