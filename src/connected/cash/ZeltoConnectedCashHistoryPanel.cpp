/*
 * Looks up the close of a chosen day, shows its figures and audit trail, and lets the operator
 * revise it or ask for its report. A new day or a refresh changes m_search and starts load(),
 * which fills m_record or m_failure and calls rebuild() to replace the middle of the sheet. Reads
 * may overlap, so an answer counts only if m_search still equals the search it was started with.
 * Revisions run through submit(), which reloads the day on success, while modelChanged() keeps the
 * notice and the actions button in step with the model.
 */
#include "connected/cash/ZeltoConnectedCashHistoryPanel.h"

#include <exception>

#include <QAction>
#include <QDateEdit>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "connected/cash/ZeltoCashDay.h"
#include "connected/cash/ZeltoConnectedCashEventsView.h"
#include "connected/cash/ZeltoConnectedCashModel.h"
#include "connected/cash/ZeltoConnectedCashRevisionPanel.h"
#include "connected/session/ZeltoCancelled.h"
#include "domain/ZeltoMoney.h"
#include "platform/ZeltoClock.h"
#include "ui/ZeltoAccessibility.h"
#include "ui/ZeltoCatalogSymbol.h"
#include "ui/ZeltoCenteredLoading.h"
#include "ui/ZeltoOperationWidgets.h"

using namespace ZeltoOperationWidgets;

ZeltoConnectedCashHistoryPanel::ZeltoConnectedCashHistoryPanel(ZeltoConnectedCashModel& model, QTimeZone zone,
                                                               const ZeltoClock& clock, QWidget* parent)
    : QDialog(parent),
      m_model(model),
      m_zone(zone.isValid() ? std::move(zone) : QTimeZone::systemTimeZone())
{
    setObjectName(QStringLiteral("zelto-connected-cash-history-sheet"));
    setWindowTitle(QStringLiteral("Historial de cierres"));
    setMinimumSize(650, 530);
    resize(740, 625);

    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(24, 24, 24, 24);
    m_column->setSpacing(14);
    m_column->addWidget(heading(QStringLiteral("Historial de cierres"), TextSize::title2, this));

    auto* dateRow = new QHBoxLayout;
    dateRow->addWidget(new QLabel(QStringLiteral("Fecha de cierre"), this));
    // Today is the branch's: a close made near midnight is filed under the
    // branch's day, whatever this computer's zone says.
    m_date = new QDateEdit(clock.now().toTimeZone(m_zone).date(), this);
    m_date->setCalendarPopup(true);
    m_date->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    ZeltoAccessibility::identify(m_date, QStringLiteral("zelto-connected-cash-history-date"),
                                 QStringLiteral("Fecha de cierre"));
    dateRow->addWidget(m_date);
    dateRow->addStretch(1);
    auto* refresh = new QPushButton(ZeltoCatalogSymbol::icon(QStringLiteral("arrow.clockwise")),
                                    QStringLiteral("Actualizar"), this);
    // Buttons in a QDialog are auto-default; without this, Enter in the date field could press one
    // of them.
    refresh->setAutoDefault(false);
    ZeltoAccessibility::identify(refresh, QStringLiteral("zelto-connected-cash-history-refresh"));
    dateRow->addWidget(refresh);
    m_column->addLayout(dateRow);

    m_notice = secondary(QString(), this);
    ZeltoAccessibility::identify(m_notice, QStringLiteral("zelto-connected-cash-history-notice"));
    m_column->addWidget(m_notice);

    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    auto* close = new QPushButton(QStringLiteral("Cerrar"), this);
    close->setAutoDefault(false);
    ZeltoAccessibility::identify(close, QStringLiteral("zelto-connected-cash-history-close"));
    bottom->addWidget(close);
    m_column->addLayout(bottom);

    // Connected after the date field got its first value, so that value starts no search; the
    // constructor does it once, below.
    connect(m_date, &QDateEdit::dateChanged, this, &ZeltoConnectedCashHistoryPanel::setDay);
    connect(refresh, &QPushButton::clicked, this, &ZeltoConnectedCashHistoryPanel::refresh);
    connect(close, &QPushButton::clicked, this, &ZeltoConnectedCashHistoryPanel::reject);
    connect(&m_model, &ZeltoConnectedCashModel::changed, this, &ZeltoConnectedCashHistoryPanel::modelChanged);
    // The key must be set before start(), which passes m_search on as the identity of the read.
    m_search.day = dayKey(m_date->date());
    modelChanged();
    start();
}

QString ZeltoConnectedCashHistoryPanel::dayKey(const QDate& day)
{
    // A calendar day already: its key is read at its noon in UTC, where no
    // offset can move it to another day.
    const QTimeZone utc = QTimeZone::utc();
    return ZeltoCashDay::key(QDateTime(day, QTime(12, 0), utc), utc);
}

void ZeltoConnectedCashHistoryPanel::setDay(const QDate& day)
{
    if (m_date->date() != day) {
        m_date->setDate(day);  // comes back here through dateChanged
        return;
    }
    const QString key = dayKey(day);
    // The same day starts nothing here; reading it again is what refresh() is for.
    if (key == m_search.day)
        return;
    m_search.day = key;
    start();
}

void ZeltoConnectedCashHistoryPanel::refresh()
{
    // The number makes two searches of one day differ: a read begun with 1 no longer matches once
    // this is 2, and its late answer is dropped.
    ++m_search.refreshID;
    start();
}

void ZeltoConnectedCashHistoryPanel::start()
{
    load(this, m_search);
}

// Takes the search by value, as m_search may change during the wait. Runs at once up to its first
// wait, so `panel`, just given by start(), needs no check before that.
QCoro::Task<> ZeltoConnectedCashHistoryPanel::load(QPointer<ZeltoConnectedCashHistoryPanel> panel, Search search)
{
    panel->m_loading = true;
    // The last failure and record are cleared before the wait, so the previous day's close is not
    // shown, revised or reported under the new date.
    panel->m_failure.reset();
    panel->m_record.reset();
    panel->rebuild();
    std::optional<ZeltoConnectedCashHistory> found;
    std::optional<QString> failure;
    try {
        QCoro::Task<std::optional<ZeltoConnectedCashHistory>> reading = panel->m_model.closedHistory(search.day);
        found = co_await reading;
    } catch (const ZeltoCancelled&) {
        co_return;
    } catch (const std::exception& error) {
        failure = failureText(error);
    }
    // Another day or a reload since: this answer and its end of loading
    // belong to no search on screen.
    if (!panel)
        co_return;
    // Compares day and refresh number together. The newer load has its own loading state, which
    // this one must leave alone.
    if (panel->m_search != search) {
        ++panel->m_dropped;
        co_return;
    }
    // The whole state is in place before rebuild(), which picks what to show from these three
    // members.
    panel->m_record = std::move(found);
    panel->m_failure = failure;
    panel->m_loading = false;
    panel->rebuild();
}

void ZeltoConnectedCashHistoryPanel::modelChanged()
{
    const std::optional<QString>& notice = m_model.notice();
    m_notice->setText(notice.value_or(QString()));
    m_notice->setVisible(notice.has_value());
    // Locked while the model is busy or has a recovery message. The button exists only while a
    // record that may be revised is shown.
    if (m_actions)
        m_actions->setEnabled(!m_model.busy() && !m_model.recoveryMessage());
}

// Replaces the content by the first state that applies: loading, failure, a record with a
// settlement, or the empty notice. Loading comes first, so whoever wants another state shown must
// clear m_loading.
void ZeltoConnectedCashHistoryPanel::rebuild()
{
    if (m_content)
        discard(m_content);
    // The button belongs to the content being discarded; modelChanged() would otherwise reach it
    // through a stale pointer.
    m_actions = nullptr;
    if (m_loading) {
        m_content = new ZeltoCenteredLoading(QStringLiteral("Consultando cierres…"), this);
    } else if (m_failure) {
        m_content = emptyState(QStringLiteral("No se pudo consultar el cierre"), *m_failure, nullptr, this);
    } else if (m_record && m_record->session.settlement) {
        auto* scroll = new QScrollArea(this);
        scroll->setObjectName(QStringLiteral("zelto-connected-cash-history-record"));
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        auto* body = new QWidget(scroll);
        auto* rows = new QVBoxLayout(body);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(12);
        rows->addWidget(details(*m_record));
        rows->addWidget(label(QStringLiteral("Auditoría del turno"), TextSize::body, false, body));
        // The empty callback leaves out the choose buttons. The body was created inside the scroll
        // area, so the view finds that area among its parents and builds its cards as they are
        // needed.
        rows->addWidget(new ZeltoConnectedCashEventsView(m_record->events, {}, m_zone, body));
        rows->addStretch(1);
        scroll->setWidget(body);
        m_content = scroll;
    } else {
        m_content = emptyState(QStringLiteral("Sin cierre para esta fecha"),
                               QStringLiteral("Elige otro día para consultar el último cierre de la caja."), nullptr,
                               this);
    }
    // Under the title, the date row and the notice.
    m_column->insertWidget(3, m_content, 1);
    // On screen at once: what the sheet says and what it shows agree.
    if (isVisible())
        m_content->show();
    // A new actions button starts out enabled, so the model's state is applied to it here.
    modelChanged();
}

// The settlement must be present, as it is dereferenced unchecked; rebuild() tests it first. The
// box has no parent until the caller adds it to a layout.
QWidget* ZeltoConnectedCashHistoryPanel::details(const ZeltoConnectedCashHistory& record)
{
    const ZeltoConnectedCashSession& session = record.session;
    const ZeltoConnectedCashSettlement& settlement = *session.settlement;
    auto* box = new QGroupBox;
    auto* rows = new QVBoxLayout(box);
    rows->setContentsMargins(8, 8, 8, 8);
    rows->setSpacing(8);
    if (session.shift.sequenceNumber)
        rows->addWidget(textRow(QStringLiteral("Turno"),
                                displayLocale().toString(qlonglong(*session.shift.sequenceNumber)), box));
    if (session.imported) {
        auto* imported = new QLabel(QStringLiteral("Historial importado · consulta"), box);
        imported->setObjectName(QStringLiteral("zelto-connected-cash-history-imported"));
        rows->addWidget(imported);
    }
    rows->addWidget(amountRow(QStringLiteral("Efectivo esperado"), ZeltoMoney::formatted(settlement.expectedCents), box));
    rows->addWidget(amountRow(QStringLiteral("Efectivo contado"), ZeltoMoney::formatted(settlement.countedCents), box));
    rows->addWidget(amountRow(QStringLiteral("Diferencia"), ZeltoMoney::formatted(settlement.differenceCents), box));
    if (!settlement.note.isEmpty())
        rows->addWidget(textRow(QStringLiteral("Nota"), settlement.note, box));
    rows->addWidget(divider(box));

    auto* actions = new QHBoxLayout;
    auto* report = new QPushButton(ZeltoCatalogSymbol::icon(QStringLiteral("doc.text")), QStringLiteral("Ver reporte"),
                                   box);
    report->setAutoDefault(false);
    ZeltoAccessibility::identify(report, QStringLiteral("zelto-connected-cash-history-report"));
    connect(report, &QPushButton::clicked, this, &ZeltoConnectedCashHistoryPanel::requestReport);
    actions->addWidget(report);
    // Without the right to revise there is no button, and m_actions stays null as rebuild() left
    // it.
    if (record.canRevise) {
        m_actions = new QPushButton(QStringLiteral("Acciones del cierre"), box);
        m_actions->setAutoDefault(false);
        ZeltoAccessibility::identify(m_actions, QStringLiteral("zelto-connected-cash-history-actions"));
        auto* menu = new QMenu(m_actions);
        // The outer lambda works by reference and is used only within this call. The inner one
        // lives on with the action, so it copies the revision.
        const auto item = [&](const QString& name, ZeltoConnectedCashRevision revision, bool enabled) {
            QAction* action = menu->addAction(revision.action());
            action->setObjectName(name);
            action->setEnabled(enabled);
            connect(action, &QAction::triggered, this, [this, revision] { revise(revision); });
        };
        // Reopening has a condition of its own, while the two other actions need no more than
        // canRevise.
        item(QStringLiteral("zelto-connected-cash-history-reopen"), ZeltoConnectedCashRevision::reopen(),
             record.canReopen);
        // Starts from the settlement's present counted and expected figures.
        item(QStringLiteral("zelto-connected-cash-history-adjust"),
             ZeltoConnectedCashRevision::adjust(settlement.countedCents, settlement.expectedCents), true);
        item(QStringLiteral("zelto-connected-cash-history-invalidate"), ZeltoConnectedCashRevision::invalidate(), true);
        m_actions->setMenu(menu);
        actions->addWidget(m_actions);
    }
    actions->addStretch(1);
    rows->addLayout(actions);
    return box;
}

void ZeltoConnectedCashHistoryPanel::revise(ZeltoConnectedCashRevision revision)
{
    // Checked again at the click: the model may have become busy, or the record been cleared,
    // since the menu was built.
    if (!m_record || !m_record->canRevise || m_model.busy() || m_model.recoveryMessage())
        return;
    if (m_revisionSheet) {
        m_revisionSheet->hide();
        m_revisionSheet->deleteLater();
    }
    const QPointer<ZeltoConnectedCashHistoryPanel> panel(this);
    // A copy, so that the revision applies to the close the operator saw even if a reload replaces
    // m_record while the sheet is open.
    const ZeltoConnectedCashHistory record = *m_record;
    auto* sheet = new ZeltoConnectedCashRevisionPanel(
        revision,
        [panel, record](ZeltoConnectedCashRevision chosen, QString reason) {
            return submit(panel, record, chosen, std::move(reason));
        },
        this);
    m_revisionSheet = sheet;
    sheet->setWindowModality(Qt::WindowModal);
    connect(sheet, &QDialog::finished, sheet, &QObject::deleteLater);
    // open() returns at once; the result comes through the callback, not from this call.
    sheet->open();
}

// Static, with its arguments held by value: the panel may be destroyed during the wait, so it is
// reached through a QPointer that is tested again afterwards.
QCoro::Task<> ZeltoConnectedCashHistoryPanel::submit(QPointer<ZeltoConnectedCashHistoryPanel> panel,
                                                     ZeltoConnectedCashHistory record,
                                                     ZeltoConnectedCashRevision revision, QString reason)
{
    // Thrown, not returned: a plain return would tell the revision sheet that the change had been
    // made.
    if (!panel)
        throw ZeltoCancelled();
    // The model is watched separately, since it too may be gone when the wait ends.
    const QPointer<ZeltoConnectedCashModel> model(&panel->m_model);
    std::exception_ptr failed;
    try {
        QCoro::Task<> revising = model->reviseClose(std::move(record), revision, std::move(reason));
        co_await revising;
    } catch (...) {
        // Kept so that the panel can be updated first; the same exception then goes on to the
        // revision sheet at the end.
        failed = std::current_exception();
    }
    if (!failed) {
        if (panel)
            panel->refresh();
        co_return;
    }
    // A revision whose outcome is unknown leaves nothing to show of this
    // day until it is settled: its sentence takes the sheet's place.
    if (panel && model && model->recoveryMessage()) {
        try {
            // Rethrown here just to reach its text; `failed` still holds the exception for the
            // last line.
            std::rethrow_exception(failed);
        } catch (const std::exception& error) {
            panel->m_failure = failureText(error);
        }
        panel->m_record.reset();
        // rebuild() puts loading before failure, so a load still under way would hide the
        // sentence.
        panel->m_loading = false;
        if (panel->m_revisionSheet) {
            // The message now stands in the history sheet behind, so the revision sheet is taken
            // away from in front of it.
            panel->m_revisionSheet->hide();
            panel->m_revisionSheet->deleteLater();
        }
        panel->rebuild();
    }
    // Reached for known and unknown outcomes alike, so the caller learns of the failure in both.
    std::rethrow_exception(failed);
}

// Makes a self-contained copy for the listener, which thus needs neither this panel nor its
// record. The amounts are copied as settled; the difference is not worked out again here.
void ZeltoConnectedCashHistoryPanel::requestReport()
{
    if (!m_record || !m_record->session.settlement)
        return;
    const ZeltoConnectedCashSession& session = m_record->session;
    Report report;
    report.settlement = *session.settlement;
    report.closure.expectedCents = report.settlement.expectedCents;
    report.closure.countedCents = report.settlement.countedCents;
    report.closure.differenceCents = report.settlement.differenceCents;
    report.closure.note = report.settlement.note;
    report.closure.closedAt = session.closedAt;
    report.closure.approvalStatus = session.shift.approvalStatus;
    report.sessionID = session.shift.documentID;
    report.imported = session.imported;
    report.closure.openingCents = session.shift.openingCashCents;
    // Cash sales stay unset when the settlement has no breakdown by method, which keeps unknown
    // apart from zero. With an opening of 50000, cash sales of 120000 and an expected 165000, the
    // report has -5000 left to show as the rest.
    if (const auto& byMethod = report.settlement.revenueByMethod)
        report.closure.cashSalesCents = byMethod->cashCents;
    Q_EMIT reportRequested(report);
}
