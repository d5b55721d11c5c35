/*
 * Edits an order's discount, notes and optional sale date in a modal form, then passes them
 * together to the save callback. The constructor fills the widgets from the order, and from then
 * on the widgets hold the edits, except for the date, which lives in m_saleDate and is updated
 * from the picker. The combo box index selects the discount kind, which decides both the visible
 * fields and how save() reads the amount. Nothing is written back to the order here.
 */
#include "local/ZeltoOrderDetailsSheet.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "domain/ZeltoMoney.h"
#include "local/engine/ZeltoLocalText.h"
#include "platform/ZeltoClock.h"
#include "ui/ZeltoAccessibility.h"
#include "ui/ZeltoOperationWidgets.h"

using namespace ZeltoOperationWidgets;

namespace {

// The combo box is filled in this order and kind() indexes this array with its row. The
// constructor also selects a row by casting the enum to int, so the array, the enum and the rows
// must keep the same order.
constexpr std::array<ZeltoOrderDetailsSheet::DiscountKind, 3> kKinds{
    ZeltoOrderDetailsSheet::DiscountKind::none, ZeltoOrderDetailsSheet::DiscountKind::fixed,
    ZeltoOrderDetailsSheet::DiscountKind::percentage};

ZeltoOrderDetailsSheet::DiscountKind kindOf(const ZeltoDiscount& discount)
{
    switch (discount.kind) {
    case ZeltoDiscount::Kind::none:
        return ZeltoOrderDetailsSheet::DiscountKind::none;
    case ZeltoDiscount::Kind::fixed:
        return ZeltoOrderDetailsSheet::DiscountKind::fixed;
    case ZeltoDiscount::Kind::percentage:
        return ZeltoOrderDetailsSheet::DiscountKind::percentage;
    }
    return ZeltoOrderDetailsSheet::DiscountKind::none;
}

// The picker has no time zone of its own on this Qt: it holds the wall time
// of the local modes' zone as if it were UTC and the sheet converts both
// ways, so the picker never applies an idea of local time of its own.
QDateTime wallTime(ZeltoDate date)
{
    // For example, in a zone six hours behind UTC, the instant 18:30 UTC is handed to the picker
    // as 12:30 labelled UTC.
    const QDateTime local = date.toDateTime().toTimeZone(ZeltoTimeZone::local());
    return QDateTime(local.date(), local.time(), QTimeZone::utc());
}

ZeltoDate fromWallTime(const QDateTime& wall)
{
    // The inverse of wallTime(): the same date and clock digits are read again as local time, so
    // 12:30 in that zone gives back the instant 18:30 UTC.
    return ZeltoDate::fromDateTime(QDateTime(wall.date(), wall.time(), ZeltoTimeZone::local()));
}

}  // namespace

QString ZeltoOrderDetailsSheet::title(DiscountKind kind)
{
    switch (kind) {
    case DiscountKind::none:
        return QStringLiteral("Sin descuento");
    case DiscountKind::fixed:
        return QStringLiteral("Importe");
    case DiscountKind::percentage:
        return QStringLiteral("Porcentaje");
    }
    return {};
}

// Without a date in the order, the current time is prepared in m_saleDate, but save() passes it on
// only if the box is ticked.
ZeltoOrderDetailsSheet::ZeltoOrderDetailsSheet(const ZeltoOrder& order, OnSave onSave, QWidget* parent,
                                               const ZeltoClock& clock)
    : QDialog(parent), m_onSave(std::move(onSave)), m_saleDate(order.saleDate.value_or(ZeltoDate::now(clock)))
{
    setWindowTitle(QStringLiteral("Descuento y notas"));
    setModal(true);
    setFixedWidth(430);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(13);
    column->addWidget(heading(QStringLiteral("Descuento y notas"), TextSize::title2, this));

    auto* form = new QFormLayout;
    m_kind = new QComboBox(this);
    ZeltoAccessibility::label(m_kind, QStringLiteral("Descuento"));
    for (DiscountKind kind : kKinds)
        m_kind->addItem(title(kind));
    m_kind->setCurrentIndex(int(kindOf(order.discount)));
    form->addRow(QStringLiteral("Descuento"), m_kind);

    // The amount and its reason, shown only with a discount; hiding them
    // keeps what they hold.
    m_discountFields = new QWidget(this);
    auto* discountForm = new QFormLayout(m_discountFields);
    discountForm->setContentsMargins(0, 0, 0, 0);
    m_discount = new QLineEdit(m_discountFields);
    m_discount->setPlaceholderText(QStringLiteral("0.00"));
    // With no discount the field stays empty and shows its placeholder instead of a stored value.
    if (order.discount.kind != ZeltoDiscount::Kind::none)
        m_discount->setText(ZeltoMoney::input(order.discount.value));
    m_discountLabel = new QLabel(m_discountFields);
    m_discountLabel->setBuddy(m_discount);
    discountForm->addRow(m_discountLabel, m_discount);
    m_reason = new QLineEdit(order.discountReason.value_or(QString()), m_discountFields);
    m_reason->setAccessibleName(QStringLiteral("Motivo del descuento"));
    discountForm->addRow(QStringLiteral("Motivo del descuento"), m_reason);
    form->addRow(m_discountFields);

    m_notes = growingTextBox(2, 4, this);
    m_notes->setAccessibleName(QStringLiteral("Notas"));
    m_notes->setPlainText(order.notes);
    form->addRow(QStringLiteral("Notas"), m_notes);

    m_usesSaleDate = new QCheckBox(QStringLiteral("Elegir fecha de venta"), this);
    m_usesSaleDate->setChecked(order.saleDate.has_value());
    form->addRow(m_usesSaleDate);

    m_saleDateFields = new QWidget(this);
    auto* dateColumn = new QVBoxLayout(m_saleDateFields);
    dateColumn->setContentsMargins(0, 0, 0, 0);
    auto* dateRow = new QFormLayout;
    m_saleDatePicker = new QDateTimeEdit(m_saleDateFields);
    // Matches the UTC label that wallTime() puts on its values; with another time spec the picker
    // could shift the digits it shows.
    m_saleDatePicker->setTimeSpec(Qt::UTC);
    m_saleDatePicker->setDisplayFormat(QStringLiteral("dd/MM/yyyy HH:mm"));
    m_saleDatePicker->setCalendarPopup(true);
    m_saleDatePicker->setAccessibleName(QStringLiteral("Fecha de venta"));
    dateRow->addRow(QStringLiteral("Fecha de venta"), m_saleDatePicker);
    dateColumn->addLayout(dateRow);
    dateColumn->addWidget(secondary(QStringLiteral("La caja conserva la fecha original del cobro."), m_saleDateFields));
    form->addRow(m_saleDateFields);
    column->addLayout(form);
    showSaleDate();

    m_failure = failureLabel(this);
    column->addWidget(m_failure);

    auto* saveButton = addSheetButtons(column, this, QStringLiteral("Guardar"));

    // Connected only now because updateVisibility() uses widgets created throughout the
    // constructor; selecting the initial row earlier would have called it while some pointers were
    // still unset.
    connect(m_kind, &QComboBox::currentIndexChanged, this, &ZeltoOrderDetailsSheet::updateVisibility);
    connect(m_usesSaleDate, &QCheckBox::toggled, this, &ZeltoOrderDetailsSheet::updateVisibility);
    // Only a change in the picker replaces the kept date; ticking or clearing the box leaves it
    // alone.
    connect(m_saleDatePicker, &QDateTimeEdit::dateTimeChanged, this,
            [this](const QDateTime& wall) { m_saleDate = fromWallTime(wall); });
    connect(saveButton, &QPushButton::clicked, this, &ZeltoOrderDetailsSheet::save);
    updateVisibility();
}

ZeltoOrderDetailsSheet::DiscountKind ZeltoOrderDetailsSheet::kind() const
{
    // A combo box with no selection reports -1, which is clamped to 0 and so reads as no discount.
    return kKinds[size_t(std::clamp(m_kind->currentIndex(), 0, int(kKinds.size()) - 1))];
}

void ZeltoOrderDetailsSheet::showSaleDate()
{
    // Setting the picker must not round the kept date to its minutes.
    const QSignalBlocker blocker(m_saleDatePicker);
    m_saleDatePicker->setDateTime(wallTime(m_saleDate));
}

// Also supplies the first text of the amount label, which is created empty, so the constructor
// must call this once itself.
void ZeltoOrderDetailsSheet::updateVisibility()
{
    const DiscountKind current = kind();
    m_discountFields->setVisible(current != DiscountKind::none);
    const QString amountTitle =
        current == DiscountKind::fixed ? QStringLiteral("Importe en MXN") : QStringLiteral("Porcentaje");
    m_discountLabel->setText(amountTitle);
    m_discount->setAccessibleName(amountTitle);
    m_saleDateFields->setVisible(m_usesSaleDate->isChecked());
    // Fits the dialog to the rows now visible, so hidden groups leave no gap.
    adjustSize();
}

void ZeltoOrderDetailsSheet::save()
{
    const DiscountKind current = kind();
    ZeltoDiscount discount;
    std::optional<QString> reason;
    if (current != DiscountKind::none) {
        // A percentage is typed like an amount: "12.5" is 1 250 basis points.
        const std::optional<int64_t> value = ZeltoMoney::cents(m_discount->text());
        // Text that does not parse stops the save before the callback runs, leaving the sheet
        // open.
        if (!value) {
            showFailure(m_failure, QStringLiteral("Revisa el valor del descuento."));
            return;
        }
        // The same parsed number serves both kinds: "12.5" gives 1250, meaning 12.50 MXN as a
        // fixed amount or 12.5% as a percentage.
        discount = current == DiscountKind::fixed ? ZeltoDiscount::fixed(*value) : ZeltoDiscount::percentage(*value);
        // With a discount, a blank reason is passed as an empty string, not as a missing value.
        reason = ZeltoLocalText::trimmed(m_reason->text());
    }
    // An unticked box sends no date, even though m_saleDate still holds one.
    const std::optional<ZeltoDate> saleDate = m_usesSaleDate->isChecked() ? std::optional(m_saleDate) : std::nullopt;
    const QString notes = m_notes->toPlainText();
    if (attempt(m_failure, [&] { m_onSave(notes, discount, saleDate, reason); }))
        accept();
}
