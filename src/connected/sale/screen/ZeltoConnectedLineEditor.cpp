/*
 * Builds a modal form from its own copy of one order line and hands the typed values to callbacks
 * when they are applied. Staff and appointment live in m_staffInput and m_appointment, which the
 * widgets' signals update, while quantity and price are read from their fields at apply time. The
 * first show of a service line starts a coroutine that loads the staff and refills the picker
 * around the current choice. Applying validates, calls one of two callbacks, then either closes
 * the sheet or shows the message of what was thrown.
 */
#include "connected/sale/screen/ZeltoConnectedLineEditor.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

#include "connected/session/ZeltoCancelled.h"
#include "domain/ZeltoError.h"
#include "domain/ZeltoMoney.h"
#include "ui/ZeltoAccessibility.h"
#include "ui/ZeltoOperationWidgets.h"
#include "ui/ZeltoTypography.h"

namespace {

QLineEdit* field(const QString& title, const QString& identifier, const QString& text, QFormLayout* form,
                 QWidget* parent)
{
    auto* edit = new QLineEdit(text, parent);
    ZeltoAccessibility::identify(edit, identifier, title);
    form->addRow(title, edit);
    return edit;
}

}  // namespace

// The later initializers read m_line rather than line, which has been moved from by then; this
// works because the header declares m_line before m_staffInput and m_appointment. The clock is
// held by reference, so it must outlive the sheet.
ZeltoConnectedLineEditor::ZeltoConnectedLineEditor(ZeltoConnectedSaleLine line, EditLine editLine,
                                                   SetQuantity setQuantity, LoadStaff loadStaff,
                                                   std::optional<QTimeZone> branchTimeZone,
                                                   std::optional<QString> failure, QWidget* parent,
                                                   const ZeltoClock& clock)
    : QDialog(parent), m_line(std::move(line)), m_editLine(std::move(editLine)),
      m_setQuantity(std::move(setQuantity)), m_loadStaff(std::move(loadStaff)),
      m_branchTimeZone(std::move(branchTimeZone)), m_clock(clock), m_staffInput(m_line.serviceStaffID),
      m_appointment(m_line.serviceAppointment ? std::optional<QDateTime>(m_line.serviceAppointment->toDateTime())
                                                       : std::nullopt),
      m_failure(std::move(failure))
{
    setObjectName(QStringLiteral("zelto-connected-line-editor"));
    setWindowTitle(m_line.name);
    setModal(true);
    setFixedWidth(m_line.isService ? 425 : 350);
    setFont(ZeltoTypography::zelto(ZeltoTextStyle::body));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(12);

    auto* name = new QLabel(m_line.name, this);
    name->setFont(ZeltoTypography::zelto(ZeltoTextStyle::headline));
    name->setWordWrap(true);
    column->addWidget(name);

    auto* form = new QFormLayout;
    m_quantity = field(QStringLiteral("Cantidad"), QStringLiteral("zelto-connected-line-quantity"),
                       QString::number(m_line.quantity), form, this);
    // editsPrice() also guards the dereference of unitPriceCents. When it is false m_price stays
    // null, so any code that reads the field must test the same condition first, as apply() does.
    if (editsPrice())
        m_price = field(QStringLiteral("Precio unitario"), QStringLiteral("zelto-connected-line-price"),
                        ZeltoMoney::input(*m_line.unitPriceCents), form, this);
    if (m_line.isService) {
        m_staffPicker = new QComboBox(this);
        ZeltoAccessibility::identify(m_staffPicker, QStringLiteral("zelto-connected-line-staff"),
                                     QStringLiteral("Responsable"));
        form->addRow(QStringLiteral("Responsable"), m_staffPicker);
        m_staffFailureLine = ZeltoOperationWidgets::secondary(QString(), this);
        m_staffFailureLine->setObjectName(QStringLiteral("zelto-connected-line-staff-failure"));
        m_staffFailureLine->hide();
        form->addRow(m_staffFailureLine);
        m_schedules = new QCheckBox(QStringLiteral("Programar una cita"), this);
        m_schedules->setObjectName(QStringLiteral("zelto-connected-line-schedules"));
        // Set before the toggled handler is connected; otherwise opening a line that has an
        // appointment would replace it with the current time.
        m_schedules->setChecked(m_appointment.has_value());
        form->addRow(m_schedules);
        m_appointmentRow = new QWidget(this);
        auto* appointmentForm = new QFormLayout(m_appointmentRow);
        appointmentForm->setContentsMargins(0, 0, 0, 0);
        m_appointmentPicker = new QDateTimeEdit(m_appointmentRow);
        // The picker has no zone of its own: it shows the branch's wall time
        // as if it were UTC and the sheet converts both ways.
        m_appointmentPicker->setTimeSpec(Qt::UTC);
        m_appointmentPicker->setDisplayFormat(QStringLiteral("dd/MM/yyyy HH:mm"));
        m_appointmentPicker->setCalendarPopup(true);
        ZeltoAccessibility::identify(m_appointmentPicker, QStringLiteral("zelto-connected-line-appointment"),
                                     QStringLiteral("Fecha y hora"));
        appointmentForm->addRow(QStringLiteral("Fecha y hora"), m_appointmentPicker);
        form->addRow(m_appointmentRow);
        // Both calls write to widgets created above, including the failure label and the
        // appointment row, so they must come after all of those exist.
        fillStaffPicker();
        showAppointment();
        // QComboBox emits activated for a user's choice and not for index changes made in code.
        // The null data of "Sin asignar" becomes an absent staff ID.
        connect(m_staffPicker, &QComboBox::activated, this, [this](int index) {
            const QVariant id = m_staffPicker->itemData(index);
            m_staffInput = id.isNull() ? std::nullopt : std::optional<QString>(id.toString());
        });
        // Ticking the box starts from the current time, and unticking drops the appointment, so a
        // time typed earlier does not come back when the box is ticked again.
        connect(m_schedules, &QCheckBox::toggled, this, [this](bool on) {
            m_appointment = on ? std::optional<QDateTime>(m_clock.now()) : std::nullopt;
            showAppointment();
        });
        // Takes the picker's digits, ignores its nominal UTC and reads them in the branch's zone.
        // With a branch at UTC-6, 15:00 in the picker is stored as 21:00 UTC.
        connect(m_appointmentPicker, &QDateTimeEdit::dateTimeChanged, this, [this](const QDateTime& wall) {
            m_appointment = QDateTime(wall.date(), wall.time(), zone()).toUTC();
        });
    }
    column->addLayout(form);

    m_failureLine = ZeltoOperationWidgets::failureLabel(this);
    m_failureLine->setObjectName(QStringLiteral("zelto-connected-line-error"));
    ZeltoOperationWidgets::showFailure(m_failureLine, m_failure.value_or(QString()));
    column->addWidget(m_failureLine);

    auto* buttons = new QHBoxLayout;
    auto* cancel = new QPushButton(QStringLiteral("Cancelar"), this);
    cancel->setObjectName(QStringLiteral("zelto-connected-line-cancel"));
    // QDialog makes its push buttons auto-default, so without this Enter in a text field could
    // press Cancel.
    cancel->setAutoDefault(false);
    cancel->setShortcut(QKeySequence::Cancel);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(cancel);
    buttons->addStretch(1);
    auto* applyButton = ZeltoOperationWidgets::prominentButton(QStringLiteral("Aplicar"), this);
    applyButton->setObjectName(QStringLiteral("zelto-connected-line-apply"));
    connect(applyButton, &QPushButton::clicked, this, &ZeltoConnectedLineEditor::apply);
    buttons->addWidget(applyButton);
    column->addLayout(buttons);
}

bool ZeltoConnectedLineEditor::editsPrice() const
{
    return m_editLine && m_line.unitPriceCents.has_value();
}

int64_t ZeltoConnectedLineEditor::quantity(const QString& text)
{
    // The pattern limits input to ASCII digits with an optional sign, and toLongLong reports
    // overflow through ok. So "+12" gives 12, while an empty text, "1.5" and a number too long for
    // 64 bits leave ok false; "0", "-3" and "10000" parse but fail the range check.
    static const QRegularExpression pattern(QStringLiteral("^[+-]?[0-9]+$"));
    const QString trimmed = text.trimmed();
    bool ok = false;
    const qlonglong value = pattern.match(trimmed).hasMatch() ? trimmed.toLongLong(&ok) : 0;
    if (!ok || value < 1 || value > 9'999)
        throw ZeltoError::invalid(QString::fromUtf8(kQuantityRefused));
    return value;
}

void ZeltoConnectedLineEditor::apply()
{
    // Everything that can refuse sits in this block: both parsers and the callback itself. The
    // quantity is parsed first, so when both fields are wrong its message is the one shown, and no
    // callback runs until the typed values have passed.
    try {
        const int64_t count = quantity(m_quantity->text());
        if (editsPrice()) {
            const std::optional<int64_t> cents = ZeltoMoney::cents(m_price->text());
            if (!cents)
                throw ZeltoError::invalid(QString::fromUtf8(kPriceRefused));
            m_editLine(m_line.id, count, *cents, m_staffInput,
                       m_appointment ? std::optional<ZeltoDate>(ZeltoDate::fromDateTime(*m_appointment)) : std::nullopt);
        } else {
            m_setQuantity(m_line.id, count);
        }
    } catch (const std::exception& error) {
        // Returning before accept() keeps the dialog open, and no field is touched, so the user
        // can correct the entry and apply again.
        m_failure = ZeltoOperationWidgets::failureText(error);
        ZeltoOperationWidgets::showFailure(m_failureLine, *m_failure);
        Q_EMIT failed(*m_failure);
        return;
    }
    // The dialog is closed before applied is emitted, so directly connected slots already find it
    // hidden with an accepted result.
    m_failure.reset();
    accept();
    Q_EMIT applied();
}

void ZeltoConnectedLineEditor::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The flag is set before loading and is not reset here, so showing the sheet again does not
    // start a second load, even after a failed or cancelled one.
    if (m_staffRequested || !m_line.isService || !m_loadStaff)
        return;
    m_staffRequested = true;
    // The returned task is dropped on purpose of design: a QCoro task starts at once and keeps
    // running after its handle is gone.
    loadingStaff(this);
}

// Static with a QPointer because the sheet may be destroyed while the load is suspended; after the
// co_await, the pointer must be tested before any member is used.
QCoro::Task<> ZeltoConnectedLineEditor::loadingStaff(QPointer<ZeltoConnectedLineEditor> sheet)
{
    // The copy lives in the coroutine frame, so the callable and whatever it captured survive even
    // if the sheet does not.
    const LoadStaff load = sheet->m_loadStaff;
    std::optional<std::vector<ZeltoConnectedServiceStaff>> staff;
    std::optional<QString> failure;
    try {
        QCoro::Task<std::vector<ZeltoConnectedServiceStaff>> loading = load();
        staff = co_await loading;
    } catch (const ZeltoCancelled&) {
        // Cancellation is not a failure to report: the picker and its message stay as they are.
        co_return;
    } catch (const std::exception& error) {
        failure = ZeltoOperationWidgets::failureText(error);
    }
    // A sheet closed meanwhile takes nothing.
    if (!sheet || !sheet->isVisible())
        co_return;
    // After a failure the earlier staff list is kept and the message is set; after a success the
    // list is replaced and the empty failure clears any message.
    if (staff)
        sheet->m_staff = std::move(*staff);
    sheet->m_staffFailure = failure;
    sheet->fillStaffPicker();
}

// Rebuilds the entries from m_staff without changing m_staffInput. It runs once at construction,
// when the list is still empty, and again when a load ends.
void ZeltoConnectedLineEditor::fillStaffPicker()
{
    const QSignalBlocker blocker(m_staffPicker);
    m_staffPicker->clear();
    m_staffPicker->addItem(QStringLiteral("Sin asignar"), QVariant());
    const bool listed = m_staffInput && std::any_of(m_staff.begin(), m_staff.end(), [&](const auto& member) {
                            return member.id == *m_staffInput;
                        });
    // An assigned ID that the list lacks gets an entry of its own, so applying keeps that
    // assignment. For example, with "s7" assigned and no staff loaded, the entries are "Sin
    // asignar" and "Responsable actual", and index 1 is selected. Once "s7" is in the list, its
    // name takes that entry's place.
    if (m_staffInput && !listed)
        m_staffPicker->addItem(QStringLiteral("Responsable actual"), *m_staffInput);
    for (const auto& member : m_staff)
        m_staffPicker->addItem(member.name, member.id);
    m_staffPicker->setCurrentIndex(m_staffInput ? m_staffPicker->findData(*m_staffInput) : 0);
    m_staffFailureLine->setText(m_staffFailure.value_or(QString()));
    m_staffFailureLine->setVisible(m_staffFailure.has_value());
}

void ZeltoConnectedLineEditor::showAppointment()
{
    m_appointmentRow->setVisible(m_appointment.has_value());
    // Showing the kept moment must not round it to the picker's minutes.
    const QSignalBlocker blocker(m_appointmentPicker);
    // The inverse of the picker's handler: the moment is moved into the branch's zone, then its
    // digits are relabelled as UTC. 21:00 UTC for a branch at UTC-6 shows as 15:00. Without an
    // appointment the hidden picker is preset to the current time.
    const QDateTime wall = m_appointment.value_or(m_clock.now()).toTimeZone(zone());
    m_appointmentPicker->setDateTime(QDateTime(wall.date(), wall.time(), QTimeZone::utc()));
}

// Both conversions take their zone from here; if showing and typing used different ones, editing
// the picker would shift the appointment.
QTimeZone ZeltoConnectedLineEditor::zone() const
{
    return m_branchTimeZone.value_or(ZeltoTimeZone::branch());
}
