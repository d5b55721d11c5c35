/*
 * Lets the operator pick a tax treatment and sends it for the whole selection in one batch. The
 * constructor builds the widgets and starts loadTreatments(), which fills the picker; apply()
 * looks the choice up in that list and starts send(). Both coroutines hold the sheet through a
 * QPointer and own copies of what they need, so they can finish after it is gone. refresh()
 * derives the buttons and the failure line from m_working, m_locked, m_failure and the picker, and
 * is called after each change of them.
 */
#include "connected/inventory/ZeltoConnectedInventoryTaxSheet.h"

#include <algorithm>

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "connected/directory/ZeltoDirectoryError.h"
#include "connected/session/ZeltoCancelled.h"
#include "domain/ZeltoDescribedError.h"
#include "ui/ZeltoAccessibility.h"
#include "ui/ZeltoOperationWidgets.h"

using namespace ZeltoOperationWidgets;
using Sheet = ZeltoConnectedInventoryTaxSheet;

Sheet::ZeltoConnectedInventoryTaxSheet(ZeltoConnectedDirectoryAdministration administration,
                                       std::set<QString> selection, std::function<void()> onChange, QWidget* parent)
    : QDialog(parent), m_administration(std::move(administration)), m_selection(std::move(selection)),
      m_onChange(std::move(onChange))
{
    ZeltoAccessibility::identify(this, QStringLiteral("zelto-connected-inventory-tax-sheet"));
    setWindowTitle(QStringLiteral("Tratamiento fiscal"));
    setModal(true);
    setMinimumWidth(440);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(15);
    column->addWidget(heading(QStringLiteral("Tratamiento fiscal"), TextSize::title2, this));
    // A plain count inside a fixed sentence.
    QLabel* count = secondaryLine(QStringLiteral("Artículos seleccionados: ") + QString::number(m_selection.size()), this);
    ZeltoAccessibility::identify(count, QStringLiteral("zelto-connected-inventory-tax-count"));
    column->addWidget(count);
    auto* form = new QFormLayout;
    m_picker = new QComboBox(this);
    ZeltoAccessibility::identify(m_picker, QStringLiteral("zelto-connected-inventory-tax-picker"),
                                 QStringLiteral("Tratamiento"));
    // Until the treatments arrive only "Seleccionar" is offered.
    m_picker->addItem(QStringLiteral("Seleccionar"), QString());
    form->addRow(QStringLiteral("Tratamiento"), m_picker);
    column->addLayout(form);
    m_failureLabel = failureLabel(this);
    // A message of the service is never read as markup.
    m_failureLabel->setTextFormat(Qt::PlainText);
    ZeltoAccessibility::identify(m_failureLabel, QStringLiteral("zelto-connected-inventory-tax-failure"));
    column->addWidget(m_failureLabel);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_close = new QPushButton(QStringLiteral("Cerrar"), this);
    m_close->setAutoDefault(false);
    ZeltoAccessibility::identify(m_close, QStringLiteral("zelto-connected-inventory-tax-close"));
    buttons->addWidget(m_close);
    m_apply = prominentButton(QStringLiteral("Aplicar tratamiento"), this);
    ZeltoAccessibility::identify(m_apply, QStringLiteral("zelto-connected-inventory-tax-apply"));
    buttons->addWidget(m_apply);
    column->addLayout(buttons);

    connect(m_close, &QPushButton::clicked, this, &Sheet::reject);
    connect(m_apply, &QPushButton::clicked, this, &Sheet::apply);
    connect(m_picker, &QComboBox::currentIndexChanged, this, &Sheet::refresh);
    // These two calls come last because refresh() touches both buttons, the picker and the failure
    // label, and a QCoro task starts running at once, before the constructor has returned.
    refresh();
    loadTreatments(this, m_administration);
}

QCoro::Task<> Sheet::loadTreatments(QPointer<Sheet> sheet, ZeltoConnectedDirectoryAdministration administration)
{
    try {
        auto reading = administration.taxTreatments();
        std::vector<TaxTreatment> treatments = co_await reading;
        if (!sheet)
            co_return;
        sheet->m_treatments = std::move(treatments);
        // Refilling the picker changes its current index several times; the blocker keeps
        // refresh() from running on a half-filled list. It also swallows the final change, so
        // refresh() is called by hand at the end.
        const QSignalBlocker quiet(sheet->m_picker);
        sheet->m_picker->clear();
        sheet->m_picker->addItem(QStringLiteral("Seleccionar"), QString());
        // A name from the service is shown as plain text.
        for (const TaxTreatment& treatment : sheet->m_treatments)
            sheet->m_picker->addItem(treatment.name, treatment.id());
    } catch (const ZeltoCancelled&) {
        co_return;
    } catch (const std::exception& error) {
        // The picker then still holds only "Seleccionar", whose empty id keeps the apply button
        // off.
        if (sheet)
            sheet->m_failure = ZeltoDescribedError::shown(error);
    }
    if (sheet)
        sheet->refresh();
}

void Sheet::apply()
{
    if (m_working || m_locked)
        return;
    const QString chosen = m_picker->currentData().toString();
    // The empty id of "Seleccionar" matches no treatment, so applying without a choice sends
    // nothing.
    const auto found = std::find_if(m_treatments.begin(), m_treatments.end(),
                                    [&](const TaxTreatment& t) { return !chosen.isEmpty() && t.id() == chosen; });
    if (found == m_treatments.end())
        return;
    m_working = true;
    refresh();
    // The treatment and the selection are passed by value: the coroutine must not depend on
    // members of a sheet that may be deleted while it waits.
    send(this, m_administration, m_selection, *found, m_onChange);
}

QCoro::Task<> Sheet::send(QPointer<Sheet> sheet, ZeltoConnectedDirectoryAdministration administration,
                          std::set<QString> selection, TaxTreatment treatment, std::function<void()> onChange)
{
    try {
        auto sending = administration.updateTax(std::move(selection), std::move(treatment));
        co_await sending;
        // The batch is applied whether or not the sheet is still open.
        if (onChange)
            onChange();
        // Checked after onChange(), which runs outside code that may have closed the sheet.
        if (sheet) {
            sheet->m_working = false;
            sheet->accept();
        }
        co_return;
    } catch (const ZeltoCancelled&) {
    } catch (const ZeltoDirectoryError& error) {
        // An unconfirmed batch may have taken effect, so the lock is never lifted again and the
        // opener is told even when the sheet is gone. Other refusals leave the sheet open for
        // another attempt.
        const bool uncertain = error.kind() == ZeltoDirectoryError::Case::uncertain;
        if (sheet) {
            sheet->m_locked = sheet->m_locked || uncertain;
            sheet->m_failure = error.description();
        }
        if (uncertain && onChange)
            onChange();
    } catch (const std::exception& error) {
        if (sheet)
            sheet->m_failure = ZeltoDescribedError::shown(error);
    }
    if (sheet) {
        sheet->m_working = false;
        sheet->refresh();
    }
}

// refresh() turns the close button off while a batch runs, but Escape and the window frame come
// here directly.
void Sheet::reject()
{
    // Escape and the window's close wait for the batch's answer.
    if (m_working)
        return;
    QDialog::reject();
}

void Sheet::refresh()
{
    m_close->setEnabled(!m_working);
    // A locked sheet can still be closed, as only the apply button looks at the lock.
    m_apply->setEnabled(!m_working && !m_locked && !m_picker->currentData().toString().isEmpty());
    showFailure(m_failureLabel, m_failure.value_or(QString()));
}
