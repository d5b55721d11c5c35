/*
 * Shows a cash shift's audit events in a dialog and, when given a confirm callback, lets the user
 * settle a pending operation with one of them or release it. refresh() starts fetch(), which
 * stores an audit or a failure and has rebuild() replace the middle of the dialog; render() then
 * sets what is enabled and visible. choose() and askRelease() ask first, and a yes leads both to
 * settle(). fetch() clears the audit before loading and refresh() refuses while m_saving is set,
 * so a load and a settlement do not overlap.
 */
#include "connected/cash/ZeltoConnectedCashAuditPanel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "connected/cash/ZeltoCashSheetAttempt.h"
#include "connected/cash/ZeltoConnectedCashEventsView.h"
#include "connected/session/ZeltoCancelled.h"
#include "printing/ZeltoPrintingWidgets.h"
#include "ui/ZeltoAccessibility.h"
#include "ui/ZeltoCatalogSymbol.h"
#include "ui/ZeltoCenteredLoading.h"
#include "ui/ZeltoOperationWidgets.h"

using namespace ZeltoOperationWidgets;

// A release callback is kept only together with a confirm one, so a plain audit trail cannot offer
// the release. That initializer reads m_confirm, so m_confirm has to be declared before m_release.
ZeltoConnectedCashAuditPanel::ZeltoConnectedCashAuditPanel(Load load, Confirm confirm, Release release, QTimeZone zone,
                                                           QWidget* parent)
    : QDialog(parent),
      m_load(std::move(load)),
      m_confirm(std::move(confirm)),
      m_release(m_confirm ? std::move(release) : Release()),
      m_zone(std::move(zone))
{
    const QString title = m_confirm ? QStringLiteral("Conciliar operación") : QStringLiteral("Auditoría del turno");
    setObjectName(QStringLiteral("zelto-connected-cash-audit"));
    setWindowTitle(title);
    setMinimumSize(570, 410);
    resize(650, 510);

    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(24, 24, 24, 24);
    m_column->setSpacing(14);
    auto* header = new QHBoxLayout;
    header->addWidget(heading(title, TextSize::title2, this));
    header->addStretch(1);
    m_refresh = new QPushButton(ZeltoCatalogSymbol::icon(QStringLiteral("arrow.clockwise")),
                                QStringLiteral("Actualizar"), this);
    m_refresh->setAutoDefault(false);
    ZeltoAccessibility::identify(m_refresh, QStringLiteral("zelto-connected-cash-audit-refresh"));
    header->addWidget(m_refresh);
    m_column->addLayout(header);

    m_actionFailureLabel = failureLabel(this);
    m_column->addWidget(m_actionFailureLabel);

    auto* bottom = new QHBoxLayout;
    m_releaseButton = new QPushButton(QStringLiteral("Liberar caja"), this);
    m_releaseButton->setAutoDefault(false);
    ZeltoAccessibility::identify(m_releaseButton, QStringLiteral("zelto-connected-cash-audit-release"));
    bottom->addWidget(m_releaseButton);
    bottom->addStretch(1);
    auto* close = new QPushButton(QStringLiteral("Cerrar"), this);
    close->setAutoDefault(false);
    ZeltoAccessibility::identify(close, QStringLiteral("zelto-connected-cash-audit-close"));
    bottom->addWidget(close);
    // Stretch 1 is the content's, inserted above this row.
    m_column->addLayout(bottom);

    connect(m_refresh, &QPushButton::clicked, this, &ZeltoConnectedCashAuditPanel::refresh);
    connect(m_releaseButton, &QPushButton::clicked, this, &ZeltoConnectedCashAuditPanel::askRelease);
    // "Cerrar" stays on while a confirmation runs; closing is refused then.
    connect(close, &QPushButton::clicked, this, &ZeltoConnectedCashAuditPanel::reject);
    // Last, because fetch() runs at once up to its first wait and already uses the failure line,
    // the column and the buttons made above.
    refresh();
}

void ZeltoConnectedCashAuditPanel::refresh()
{
    if (m_saving)
        return;
    // The raised number makes earlier loads stale: with load 4 still waiting, starting 5 means
    // that 4's answer is dropped even if it comes last.
    fetch(this, ++m_refreshID);
}

// Escape and the window's close button also end up here in a QDialog, so this one check keeps the
// sheet open until the settlement has ended.
void ZeltoConnectedCashAuditPanel::reject()
{
    if (m_saving)
        return;
    QDialog::reject();
}

QCoro::Task<> ZeltoConnectedCashAuditPanel::fetch(QPointer<ZeltoConnectedCashAuditPanel> panel, int generation)
{
    panel->m_audit.reset();
    panel->m_failure.reset();
    showFailure(panel->m_actionFailureLabel, QString());
    // Kept in locals across the wait, since the panel may be destroyed meanwhile; the members are
    // written only after the check below.
    std::optional<ZeltoConnectedCashAudit> audit;
    std::optional<QString> failure;
    try {
        QCoro::Task<ZeltoConnectedCashAudit> loading = panel->m_load();
        // The wait is shown only when there is one.
        if (!loading.isReady())
            panel->rebuild();
        audit = co_await loading;
    } catch (const ZeltoCancelled&) {
        co_return;
    } catch (const std::exception& error) {
        failure = failureText(error);
    }
    // A newer load, or the sheet gone: this answer is no longer asked for.
    if (!panel || panel->m_refreshID != generation)
        co_return;
    panel->m_audit = std::move(audit);
    panel->m_failure = failure;
    panel->rebuild();
}

void ZeltoConnectedCashAuditPanel::choose(const ZeltoConnectedCashEvent& event)
{
    if (!m_confirm || m_saving || !m_audit || !m_audit->pendingID)
        return;
    const QString detail = ZeltoConnectedCashEventsView::title(event) + QStringLiteral(" · ")
                           + dayMonthTime(ZeltoDate::fromDateTime(event.date), m_zone)
                           + QStringLiteral("\nReferencia de auditoría: ") + event.id;
    // The answer may come after the panel is gone, hence the guarded pointer. The event is
    // captured by copy because a reload meanwhile replaces the audit it came from.
    const QPointer<ZeltoConnectedCashAuditPanel> panel(this);
    ZeltoPrintingWidgets::askToRepeat(this,
                                      {QStringLiteral("zelto-connected-cash-audit-confirm"),
                                       QStringLiteral("¿Conciliar con este evento?"), detail,
                                       QStringLiteral("Conciliar operación"),
                                       QStringLiteral("zelto-connected-cash-audit-confirm-send")},
                                      [panel, event](bool send) {
                                          if (send && panel)
                                              settle(panel, event);
                                      });
}

void ZeltoConnectedCashAuditPanel::askRelease()
{
    // The conditions under which render() shows the button, plus m_saving; a change to one belongs
    // in the other too.
    if (!m_release || m_saving || !m_audit || !m_audit->pendingID || !m_audit->releasable)
        return;
    const QPointer<ZeltoConnectedCashAuditPanel> panel(this);
    ZeltoPrintingWidgets::askToRepeat(this,
                                      {QStringLiteral("zelto-connected-cash-audit-release-question"),
                                       QStringLiteral("¿Liberar caja?"), QString::fromUtf8(kReleaseDetail),
                                       QStringLiteral("Liberar caja"),
                                       QStringLiteral("zelto-connected-cash-audit-release-send")},
                                      [panel](bool send) {
                                          if (send && panel)
                                              settle(panel, std::nullopt);
                                      });
}

// Settles the pending write with the event, or releases it when there is none. If the answer comes
// while a reload is waiting, nothing happens, as fetch() has cleared the audit by then. On success
// confirm() closes the sheet; a refusal goes to the failure line and the audit stays, so the user
// can try again.
QCoro::Task<> ZeltoConnectedCashAuditPanel::settle(QPointer<ZeltoConnectedCashAuditPanel> panel,
                                                   std::optional<ZeltoConnectedCashEvent> event)
{
    // The audit may have been reloaded while the question was open.
    if (!panel || panel->m_saving || !panel->m_audit || !panel->m_audit->pendingID)
        co_return;
    const QUuid pendingID = *panel->m_audit->pendingID;
    // Named, not temporaries of the wait: the compiler keeps them whole.
    const auto showSaving = [panel](bool saving) {
        // confirm() turns saving on before the action starts and off once it is done, refused or
        // cancelled; the panel may have gone during that wait.
        if (!panel)
            return;
        panel->m_saving = saving;
        panel->render();
    };
    // Capturing by reference holds because confirm() calls this before its first wait, while this
    // coroutine's frame is still alive. An empty event comes from askRelease(), which has checked
    // that m_release is set.
    const ZeltoCashSheetAttempt::Start start = [&] {
        return event ? panel->m_confirm(pendingID, *event) : panel->m_release(pendingID);
    };
    QCoro::Task<> settling =
        ZeltoCashSheetAttempt::confirm(panel.data(), panel->m_actionFailureLabel, showSaving, start);
    co_await settling;
}

void ZeltoConnectedCashAuditPanel::rebuild()
{
    if (m_content)
        discard(m_content);
    // Without an audit, a stored failure tells a load that failed from one still waiting.
    if (!m_audit && m_failure) {
        m_content = emptyState(QStringLiteral("Auditoría no disponible"), *m_failure, nullptr, this);
    } else if (!m_audit) {
        m_content = new ZeltoCenteredLoading(QStringLiteral("Consultando auditoría…"), this);
    } else {
        m_content = new QWidget(this);
        auto* rows = new QVBoxLayout(m_content);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(8);
        if (m_confirm && !m_audit->events.empty())
            rows->addWidget(secondary(
                QStringLiteral("Selecciona el evento de Quembino que corresponde a la operación pendiente."), m_content));
        auto* scroll = new QScrollArea(m_content);
        scroll->setObjectName(QStringLiteral("zelto-connected-cash-audit-events"));
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        const QPointer<ZeltoConnectedCashAuditPanel> panel(this);
        ZeltoConnectedCashEventsView::Choose choose;
        // Stays empty for a plain trail, so an event there leads to no question.
        if (m_confirm)
            choose = [panel](const ZeltoConnectedCashEvent& event) {
                if (panel)
                    panel->choose(event);
            };
        scroll->setWidget(new ZeltoConnectedCashEventsView(m_audit->events, choose, m_zone, scroll));
        rows->addWidget(scroll, 1);
    }
    // The header is at 0 and the failure line at 1, so index 2 puts the content above the bottom
    // row.
    m_column->insertWidget(2, m_content, 1);
    // On screen at once: what the sheet says and what it shows agree.
    if (isVisible())
        m_content->show();
    render();
}

// Only adjusts existing widgets, so saving leaves the event list in place. rebuild() calls it last
// because a new content widget has to take on the current saving state.
void ZeltoConnectedCashAuditPanel::render()
{
    m_refresh->setEnabled(!m_saving);
    if (m_content)
        m_content->setEnabled(!m_saving);
    m_releaseButton->setVisible(m_release && m_audit && m_audit->pendingID && m_audit->releasable);
    m_releaseButton->setEnabled(!m_saving);
}
