/*
 * Draws the cash-shift screen from the model's state and opens the sheets that act on it. The
 * model's changed signal runs modelChanged and then render, which rebuilds the central content
 * when the state differs from the one drawn and otherwise refreshes texts and enabled flags.
 * Buttons open sheets through present, which tracks one sheet at a time under an identity string
 * and hands each sheet callbacks into the model. Coroutines receive the view or the model as a
 * QPointer and test it, since either may be gone while something is still waiting.
 */
#include "connected/cash/ZeltoConnectedCashView.h"

#include <QDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "connected/cash/ZeltoCashBankDepositInput.h"
#include "connected/cash/ZeltoConnectedCashAuditPanel.h"
#include "connected/cash/ZeltoConnectedCashClosePanel.h"
#include "connected/cash/ZeltoConnectedCashDecisionPanel.h"
#include "connected/cash/ZeltoConnectedCashHistoryPanel.h"
#include "connected/cash/ZeltoConnectedCashModel.h"
#include "connected/cash/ZeltoConnectedCashMovementPanel.h"
#include "connected/cash/ZeltoConnectedCashOpenPanel.h"
#include "connected/cash/ZeltoConnectedCashReportPanel.h"
#include "connected/session/ZeltoCancelled.h"
#include "connected/session/ZeltoCashWireValue.h"
#include "connected/session/ZeltoConnectedCashError.h"
#include "domain/ZeltoCashDenominationRules.h"
#include "domain/ZeltoError.h"
#include "domain/ZeltoMoney.h"
#include "platform/ZeltoClock.h"
#include "ui/ZeltoAccessibility.h"
#include "ui/ZeltoCatalogSymbol.h"
#include "ui/ZeltoCenteredLoading.h"
#include "ui/ZeltoOperationWidgets.h"

using namespace ZeltoOperationWidgets;

namespace {

QPushButton* plainButton(const QString& text, const QString& symbol, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    // Qt makes a push button inside a QDialog auto-default, so Enter could press it. With this
    // off, a button that refreshes or rejects needs a deliberate click or key press of its own.
    button->setAutoDefault(false);
    // An empty symbol means a text-only button, as the reconcile and reject buttons ask for.
    if (!symbol.isEmpty())
        button->setIcon(ZeltoCatalogSymbol::icon(symbol));
    return button;
}

// One title-and-amount row. amountRow hands its value label back through the last argument, so
// emphasis can thicken the figure alone and leave the title as it was.
QWidget* cashAmount(const QString& title, int64_t cents, bool emphasized, QWidget* parent)
{
    QLabel* value = nullptr;
    QWidget* row = amountRow(title, ZeltoMoney::formatted(cents), parent, nullptr, &value);
    if (emphasized && value) {
        QFont font = value->font();
        // The label's own font is copied and only its weight changed, so size and family stay
        // those amountRow chose.
        font.setWeight(QFont::DemiBold);
        value->setFont(font);
    }
    return row;
}

// A headline with its symbol before it, in `color` when one is given.
QWidget* symbolLine(const QString& text, const QString& symbol, const QColor& color, const QString& identifier,
                    QWidget* parent)
{
    auto* line = new QWidget(parent);
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    auto* title = label(text, TextSize::body, true, line);
    // Without a valid colour the symbol takes the title's own text colour, so mark and words match
    // under whatever palette is in force.
    const QColor ink = color.isValid() ? color : title->palette().color(QPalette::WindowText);
    auto* mark = new QLabel(line);
    // The mark is a square as tall as the title's font, so it grows with the text instead of
    // having a fixed pixel size.
    const int size = title->fontMetrics().height();
    mark->setPixmap(ZeltoCatalogSymbol::icon(symbol, size, ink).pixmap(size, size));
    // The mark repeats what the title says, so it is kept out of accessibility and the line is
    // announced by its text alone.
    ZeltoAccessibility::hide(mark);
    row->addWidget(mark);
    if (color.isValid()) {
        QPalette palette = title->palette();
        palette.setColor(QPalette::WindowText, color);
        title->setPalette(palette);
    }
    // An empty identifier leaves the title unnamed. The recovery banner does this because its
    // surrounding box already has a name.
    if (!identifier.isEmpty())
        ZeltoAccessibility::identify(title, identifier, text);
    row->addWidget(title, 1);
    return line;
}

// The headlines of the open, pending and closed states share one identifier. That stays
// unambiguous because stateContent adds one such line per state and the old content is discarded
// on a rebuild.
QWidget* status(const QString& text, const QString& symbol, const QColor& color, QWidget* parent)
{
    return symbolLine(text, symbol, color, QStringLiteral("zelto-connected-cash-status"), parent);
}

// A wrapped line for failures in a fixed red. Both uses are created empty, and render fills them
// and shows them when there is a failure to tell.
QLabel* red(const QString& text, QWidget* parent)
{
    auto* line = new QLabel(text, parent);
    line->setWordWrap(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::WindowText, QColor(0xC6, 0x28, 0x28));
    line->setPalette(palette);
    return line;
}

// The ticket of a closed shift, its times in the branch's zone. Everything
// it needs is copied in: the sheet that asked may go while it loads.
QCoro::Task<ZeltoThermalCashClose> cashTicket(QPointer<ZeltoConnectedCashModel> model, std::optional<QString> sessionID,
                                              bool imported, ZeltoThermalCashClose::Identity identity, QTimeZone zone)
{
    // Tested before the model is looked at, so an imported close gets its explanation even when
    // the model is already gone.
    if (imported)
        throw ZeltoError::invalid(QStringLiteral("Consulta el PDF del cierre importado. Sus cifras de venta por turno "
                                                 "no están disponibles para el ticket."));
    if (!sessionID)
        throw ZeltoConnectedCashError::invalidResponse();
    if (!model)
        throw ZeltoCancelled();
    // The identity is moved into the request, so it must not be read again further down.
    QCoro::Task<ZeltoThermalCashClose> reading = model->thermalReport(*sessionID, std::move(identity));
    ZeltoThermalCashClose close = co_await reading;
    // After the wait the model is not touched, just the ticket and the zone, and both belong to
    // this coroutine. The zone replaces whatever the ticket arrived with, so its times print as
    // the branch reads them.
    close.timeZone = zone;
    co_return close;
}

// The audit sheet's load: `read` of the model, while the model is there.
ZeltoConnectedCashAuditPanel::Load auditLoad(QPointer<ZeltoConnectedCashModel> model,
                                            QCoro::Task<ZeltoConnectedCashAudit> (ZeltoConnectedCashModel::*read)())
{
    // The captures live in the closure, not in the coroutine's own frame, so they are read before
    // the wait and not after it. Code added after the co_await should keep to that unless the
    // closure is sure to outlive the task.
    return [model, read]() -> QCoro::Task<ZeltoConnectedCashAudit> {
        if (!model)
            throw ZeltoCancelled();
        // QPointer has no ->* operator, so the raw pointer is taken to call the member. It was
        // tested just above, with no wait in between.
        QCoro::Task<ZeltoConnectedCashAudit> reading = (model.data()->*read)();
        co_return co_await reading;
    };
}

}  // namespace

// Builds the fixed frame once: header, notice, failure line and recovery banner. The state's
// content goes below them and is the part that gets replaced later. An invalid zone falls back to
// the system's. m_seenRecovery starts at the model's present message, so one that already stands
// is not taken for a new one at the first change.
ZeltoConnectedCashView::ZeltoConnectedCashView(ZeltoConnectedCashModel& model, QString registerName,
                                               ZeltoThermalCashClose::Identity receiptIdentity, QTimeZone zone,
                                               const ZeltoClock& clock, ZeltoThermalPrinter* printer, QWidget* parent)
    : QWidget(parent),
      m_model(model),
      m_registerName(std::move(registerName)),
      m_receiptIdentity(std::move(receiptIdentity)),
      m_zone(zone.isValid() ? std::move(zone) : QTimeZone::systemTimeZone()),
      m_clock(clock),
      m_printer(printer),
      m_seenRecovery(model.recoveryMessage())
{
    setObjectName(QStringLiteral("zelto-connected-cash"));
    setMaximumWidth(780);
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(24, 24, 24, 24);
    m_column->setSpacing(16);

    auto* header = new QHBoxLayout;
    auto* titles = new QVBoxLayout;
    titles->setSpacing(3);
    titles->addWidget(heading(QStringLiteral("Turno de caja"), TextSize::largeTitle, this));
    titles->addWidget(secondaryLine(m_registerName, this));
    header->addLayout(titles);
    header->addStretch(1);
    m_history = plainButton(QStringLiteral("Historial de cierres"), QStringLiteral("calendar"), this);
    ZeltoAccessibility::identify(m_history, QStringLiteral("zelto-connected-cash-history"));
    header->addWidget(m_history, 0, Qt::AlignTop);
    m_refresh = plainButton(QStringLiteral("Actualizar"), QStringLiteral("arrow.clockwise"), this);
    ZeltoAccessibility::identify(m_refresh, QStringLiteral("zelto-connected-cash-refresh"));
    header->addWidget(m_refresh, 0, Qt::AlignTop);
    m_column->addLayout(header);

    m_notice = secondary(QString(), this);
    ZeltoAccessibility::identify(m_notice, QStringLiteral("zelto-connected-cash-notice"));
    m_column->addWidget(m_notice);
    m_actionFailureLabel = red(QString(), this);
    m_actionFailureLabel->setObjectName(QStringLiteral("zelto-connected-cash-action-failure"));
    m_column->addWidget(m_actionFailureLabel);

    // The banner keeps its place in the column for the life of the view; render shows or hides it
    // as the model's recovery message comes and goes.
    m_recovery = new QGroupBox(this);
    m_recovery->setObjectName(QStringLiteral("zelto-connected-cash-recovery"));
    auto* banner = new QVBoxLayout(m_recovery);
    banner->setContentsMargins(8, 8, 8, 8);
    banner->setSpacing(8);
    banner->addWidget(symbolLine(QStringLiteral("Operación por verificar"), QStringLiteral("exclamationmark.shield"),
                                 QColor(), QString(), m_recovery));
    m_recoveryMessage = secondary(QString(), m_recovery);
    banner->addWidget(m_recoveryMessage);
    m_recoveryFailureLabel = red(QString(), m_recovery);
    m_recoveryFailureLabel->setObjectName(QStringLiteral("zelto-connected-cash-recovery-failure"));
    banner->addWidget(m_recoveryFailureLabel);
    // Both recovery buttons sit in one widget so that render can enable or disable them with a
    // single call.
    m_recoveryRow = new QWidget(m_recovery);
    auto* recoveryButtons = new QHBoxLayout(m_recoveryRow);
    recoveryButtons->setContentsMargins(0, 0, 0, 0);
    m_reconcile = plainButton(QStringLiteral("Verificar en Quembino"), QString(), m_recoveryRow);
    ZeltoAccessibility::identify(m_reconcile, QStringLiteral("zelto-connected-cash-reconcile"));
    recoveryButtons->addWidget(m_reconcile);
    m_review = plainButton(QStringLiteral("Revisar coincidencias"), QStringLiteral("list.bullet.rectangle"),
                           m_recoveryRow);
    ZeltoAccessibility::identify(m_review, QStringLiteral("zelto-connected-cash-reconcile-review"));
    recoveryButtons->addWidget(m_review);
    recoveryButtons->addStretch(1);
    banner->addWidget(m_recoveryRow);
    m_column->addWidget(m_recovery);

    // The task returned here is dropped and QCoro lets the coroutine run on by itself. This is why
    // refresh and reconcile take the view as a QPointer and test it again after waiting.
    connect(m_refresh, &QPushButton::clicked, this, [this] { refresh(this); });
    connect(m_reconcile, &QPushButton::clicked, this, [this] { reconcile(this); });
    connect(m_review, &QPushButton::clicked, this, &ZeltoConnectedCashView::openReconciliation);
    connect(m_history, &QPushButton::clicked, this, &ZeltoConnectedCashView::openHistory);
    connect(&m_model, &ZeltoConnectedCashModel::changed, this, &ZeltoConnectedCashView::modelChanged);
    // Must come last, since render writes to every label and button made above. No state has been
    // shown yet, so this first call also builds the content.
    render();
}

ZeltoConnectedCashView::~ZeltoConnectedCashView()
{
    // Takes an open sheet off the screen and clears m_sheet while the view is still whole, before
    // Qt deletes the child widgets.
    closePanel();
}

// Text that does not parse as a date comes back unchanged, so the row shows what was received
// instead of going blank.
QString ZeltoConnectedCashView::displayDate(const QString& text, const QTimeZone& zone)
{
    const std::optional<QDateTime> moment = ZeltoCashWireValue::date(text);
    if (!moment)
        return text;
    return abbreviatedDateTime(ZeltoDate::fromDateTime(*moment), zone);
}

// The identity string is not cleared when a sheet goes, so the sheet itself is tested first.
// Without that test a closed sheet's identity would still be reported.
std::optional<QString> ZeltoConnectedCashView::panel() const
{
    if (!m_sheet)
        return std::nullopt;
    return m_sheetIdentity;
}

void ZeltoConnectedCashView::modelChanged()
{
    // A new recovery message takes the screen: whatever sheet was open is
    // about a write that may not have happened.
    if (m_model.recoveryMessage() != m_seenRecovery) {
        // The model signals many kinds of change, so the message is compared with the last one
        // seen. From none to a message closes the sheet; from a message to none leaves the sheet
        // open and just drops the old failure.
        m_seenRecovery = m_model.recoveryMessage();
        // The failure told of trying to settle the previous message, so it must not appear beside
        // a new one.
        m_recoveryFailure.reset();
        if (m_seenRecovery)
            closePanel();
    }
    render();
}

// Brings the widgets in line with the model and with the view's own m_working and failure texts.
// It can be called at any time and any number of times, so code that changes one of those fields
// calls it afterwards.
void ZeltoConnectedCashView::render()
{
    const std::optional<QString>& notice = m_model.notice();
    m_notice->setText(notice.value_or(QString()));
    m_notice->setVisible(notice.has_value());
    m_actionFailureLabel->setText(m_actionFailure.value_or(QString()));
    m_actionFailureLabel->setVisible(m_actionFailure.has_value());

    const std::optional<QString>& recovery = m_model.recoveryMessage();
    m_recovery->setVisible(recovery.has_value());
    m_recoveryMessage->setText(recovery.value_or(QString()));
    m_recoveryFailureLabel->setText(m_recoveryFailure.value_or(QString()));
    // Three conditions meet here: no task of this view is running, the model is not busy, and the
    // operator may settle. The banner's text stays visible even when its buttons are disabled.
    m_recoveryFailureLabel->setVisible(m_recoveryFailure.has_value());
    // Only an operator who may settle the pending write is offered to.
    m_recoveryRow->setEnabled(!m_working && !m_model.busy() && m_model.canSettle());

    m_history->setEnabled(!m_working && !m_model.busy());
    // Unlike the history, refreshing does not depend on the model being busy, just on this view's
    // own running task.
    m_refresh->setEnabled(!m_working);

    // Content is rebuilt for a different state and otherwise kept, so a change of notice or a busy
    // flag does not throw away the scroll position or the button under the pointer.
    if (!m_shownState || *m_shownState != m_model.state())
        rebuildContent();
    // Disabling the container disables everything in it. Qt keeps a child disabled while its
    // parent is, so the loop below cannot bring a write button back during a running task.
    m_content->setEnabled(!m_working);
    // While a write is still to be verified, no further one may be started from the content.
    // Reading controls such as the audit and the report are not in this list and stay usable.
    for (const QPointer<QWidget>& control : m_writeControls)
        if (control)
            control->setEnabled(!recovery.has_value());
}

void ZeltoConnectedCashView::rebuildContent()
{
    // The state is copied, so the next render has something to compare with after the model has
    // replaced its own.
    m_shownState = m_model.state();
    // Emptied before stateContent runs, because that call appends the new content's buttons to
    // this list. Clearing it afterwards would lose them and leave them enabled during a recovery.
    m_writeControls.clear();
    if (m_content)
        discard(m_content);
    m_content = stateContent();
    // The stretch gives the content the height left over by the header and the banners.
    m_column->addWidget(m_content, 1);
}

// Makes a new widget for the model's current state and, as a side effect, registers its write
// buttons in m_writeControls. Loading, unavailable and no shift return a single message widget;
// the other three kinds share a scrolling body.
QWidget* ZeltoConnectedCashView::stateContent()
{
    const ZeltoConnectedCashState& state = m_model.state();
    using Kind = ZeltoConnectedCashState::Kind;
    switch (state.kind) {
    case Kind::loading:
        return new ZeltoCenteredLoading(QStringLiteral("Consultando el turno…"), this);
    case Kind::unavailable:
        return emptyState(QStringLiteral("Turno sin confirmar"), state.message, nullptr, this);
    case Kind::noShift: {
        // Stays null when the operator may not open, in which case the empty state has no button
        // and its text asks to verify the register instead.
        QPushButton* open = nullptr;
        if (state.canOpen) {
            open = prominentButton(QStringLiteral("Abrir turno"));
            ZeltoAccessibility::identify(open, QStringLiteral("zelto-connected-cash-open"));
            connect(open, &QPushButton::clicked, this, &ZeltoConnectedCashView::openOpening);
            m_writeControls.append(open);
        }
        return emptyState(QStringLiteral("Sin turno abierto"),
                          state.canOpen ? QStringLiteral("Registra el fondo inicial para abrir la caja.")
                                        : QStringLiteral("Verifica el estado de la caja para continuar."),
                          open, this);
    }
    case Kind::open:
    case Kind::pendingReview:
    case Kind::closed:
        // These kinds go on to the shared body below and differ in the rows and buttons they put
        // in it.
        break;
    }

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* body = new QWidget(scroll);
    auto* rows = new QVBoxLayout(body);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(16);
    // Filled by the branches but added to the body after them, so the buttons end up under the
    // rows whichever branch ran. The buttons are created as children of the body, so they do not
    // depend on this layout for an owner.
    auto* buttons = new QHBoxLayout;
    const auto auditButton = [this, body] {
        QPushButton* audit = plainButton(QStringLiteral("Auditoría del turno"), QStringLiteral("list.bullet.rectangle"), body);
        ZeltoAccessibility::identify(audit, QStringLiteral("zelto-connected-cash-audit-open"));
        connect(audit, &QPushButton::clicked, this, &ZeltoConnectedCashView::openAudit);
        return audit;
    };
    if (state.kind == Kind::open) {
        rows->addWidget(status(QStringLiteral("Turno abierto"), QStringLiteral("checkmark.circle"),
                               QColor(0x2E, 0x7D, 0x32), body));
        if (state.shift)
            rows->addWidget(turnDetails(*state.shift));
        // The figures are optional even for an open shift. Without them the screen asks for a
        // refresh, and the buttons that need them are left out further down.
        if (state.summary) {
            auto* box = new QGroupBox(QStringLiteral("Resumen del turno"), body);
            auto* inBox = new QVBoxLayout(box);
            inBox->addWidget(summaryDetails(*state.summary));
            rows->addWidget(box);
        } else {
            rows->addWidget(secondary(QStringLiteral("Actualiza la caja para consultar las cifras del turno."), body));
        }
        // A refused close request leaves the shift open, so the refusal is told here beside the
        // normal figures.
        if (state.shift && state.shift->approvalStatus == QStringLiteral("rejected"))
            rows->addWidget(secondary(QStringLiteral("La solicitud anterior fue rechazada."), body));
        buttons->addWidget(auditButton());
        // Permission alone is not enough: the sheets need the shift's id and its figures, so both
        // must be present before either button is offered.
        if (state.canClose && state.summary && state.shift) {
            QPushButton* movement = plainButton(QStringLiteral("Registrar movimiento"),
                                                QStringLiteral("arrow.left.arrow.right"), body);
            ZeltoAccessibility::identify(movement, QStringLiteral("zelto-connected-cash-movement-open"));
            // The id and the summary are copied into the handler because state refers to the
            // model's own object, which may change before the click. A changed state rebuilds the
            // content, and the new button carries the new figures.
            connect(movement, &QPushButton::clicked, this,
                    [this, shiftID = state.shift->documentID, summary = *state.summary] { openMovement(shiftID, summary); });
            buttons->addWidget(movement);
            QPushButton* close = prominentButton(QStringLiteral("Preparar cierre"), body);
            ZeltoAccessibility::identify(close, QStringLiteral("zelto-connected-cash-close"));
            connect(close, &QPushButton::clicked, this,
                    [this, shiftID = state.shift->documentID, summary = *state.summary] { openClosing(shiftID, summary); });
            buttons->addWidget(close);
            m_writeControls.append(movement);
            m_writeControls.append(close);
        }
    } else if (state.kind == Kind::pendingReview) {
        // Left-aligned because it goes straight into the column, where it would otherwise stretch
        // to the full width.
        rows->addWidget(auditButton(), 0, Qt::AlignLeft);
        rows->addWidget(status(QStringLiteral("Pendiente de autorización"), QStringLiteral("clock.badge.exclamationmark"),
                               QColor(0xE6, 0x7E, 0x00), body));
        if (state.shift)
            rows->addWidget(turnDetails(*state.shift));
        if (state.pending) {
            const ZeltoConnectedPendingClose& pending = *state.pending;
            // Rows for what the request really carries: a missing time or operator and an empty
            // note are left out, not shown blank.
            QList<std::pair<QString, QString>> details;
            if (pending.requestedAt)
                details.append({QStringLiteral("Solicitada"), displayDate(*pending.requestedAt, m_zone)});
            if (pending.requestedBy)
                details.append({QStringLiteral("Operador"), *pending.requestedBy});
            if (!pending.note.isEmpty())
                details.append({QStringLiteral("Nota"), pending.note});
            rows->addWidget(closeBox(QStringLiteral("Solicitud de cierre"), pending.expectedCents, pending.countedCents,
                                     pending.differenceCents, details));
            if (state.canDecide) {
                auto* decision = new QWidget(body);
                auto* decisionRow = new QHBoxLayout(decision);
                decisionRow->setContentsMargins(0, 0, 0, 0);
                QPushButton* reject = plainButton(QStringLiteral("Rechazar solicitud"), QString(), decision);
                ZeltoAccessibility::identify(reject, QStringLiteral("zelto-connected-cash-reject"));
                decisionRow->addWidget(reject);
                QPushButton* approve = prominentButton(QStringLiteral("Autorizar cierre"), decision);
                ZeltoAccessibility::identify(approve, QStringLiteral("zelto-connected-cash-approve"));
                const QString shiftID = state.shift ? state.shift->documentID : QString();
                connect(reject, &QPushButton::clicked, this, [this, shiftID] { openDecision(shiftID, false); });
                connect(approve, &QPushButton::clicked, this, [this, shiftID] { openDecision(shiftID, true); });
                decisionRow->addWidget(approve);
                decisionRow->addStretch(1);
                rows->addWidget(decision);
                // The row is registered as a whole, so disabling it covers both reject and
                // approve.
                m_writeControls.append(decision);
            }
        } else {
            // The review is known but its detail is not, so no figures and no decision buttons are
            // offered until a refresh brings them.
            rows->addWidget(secondary(
                QStringLiteral("Quembino confirmó la revisión. Actualiza la caja para consultar el detalle."), body));
        }
    } else {
        rows->addWidget(status(QStringLiteral("Turno cerrado"), QStringLiteral("checkmark.seal"), QColor(), body));
        if (state.closure) {
            const ZeltoConnectedCashClosure& closure = *state.closure;
            QList<std::pair<QString, QString>> details;
            if (closure.closedAt)
                details.append({QStringLiteral("Cerrado"), displayDate(*closure.closedAt, m_zone)});
            // Approval is mentioned for this one status; any other value adds no row.
            if (closure.approvalStatus == QStringLiteral("approved"))
                details.append({QStringLiteral("Autorización"), QStringLiteral("Aprobada")});
            if (!closure.note.isEmpty())
                details.append({QStringLiteral("Nota"), closure.note});
            rows->addWidget(closeBox(QStringLiteral("Cierre del turno"), closure.expectedCents, closure.countedCents,
                                     closure.differenceCents, details));
        }
        QPushButton* report = plainButton(QStringLiteral("Ver reporte del cierre"), QStringLiteral("doc.text"), body);
        ZeltoAccessibility::identify(report, QStringLiteral("zelto-connected-cash-report"));
        // The closure is copied into the handler. A state without one still opens a report, from a
        // default-made closure.
        connect(report, &QPushButton::clicked, this, [this, closure = state.closure.value_or(ZeltoConnectedCashClosure{})] {
            openReport(closure, std::nullopt, closure.sessionID);
        });
        buttons->addWidget(report);
        if (state.canOpen) {
            QPushButton* open = prominentButton(QStringLiteral("Abrir turno"), body);
            ZeltoAccessibility::identify(open, QStringLiteral("zelto-connected-cash-open"));
            connect(open, &QPushButton::clicked, this, &ZeltoConnectedCashView::openOpening);
            buttons->addWidget(open);
            m_writeControls.append(open);
        } else {
            // When a new shift cannot be opened from here, the button reads the state again
            // instead, which may show a shift that is now running.
            QPushButton* current = plainButton(QStringLiteral("Consultar turno actual"), QString(), body);
            connect(current, &QPushButton::clicked, this, [this] { refresh(this); });
            buttons->addWidget(current);
        }
    }
    buttons->addStretch(1);
    rows->addLayout(buttons);
    rows->addStretch(1);
    // Qt asks for the body's layout to exist before the body is handed over. From here the scroll
    // area owns it.
    scroll->setWidget(body);
    return scroll;
}

// Returned without a parent; the layout it is added to gives it one. Either row is left out when
// its value is missing, so the result can be empty.
QWidget* ZeltoConnectedCashView::turnDetails(const ZeltoConnectedShift& shift) const
{
    auto* details = new QWidget;
    auto* rows = new QVBoxLayout(details);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(6);
    if (shift.sequenceNumber)
        rows->addWidget(textRow(QStringLiteral("Turno"), displayLocale().toString(qlonglong(*shift.sequenceNumber)),
                                details));
    if (shift.openedAt)
        rows->addWidget(textRow(QStringLiteral("Apertura"), displayDate(*shift.openedAt, m_zone), details));
    return details;
}

// Prints the figures as given and adds nothing up. With an opening of 50000, cash sales of 120000
// and net movements of -20000 cents, expectedCents should arrive as 150000 and is shown in bold
// under the rows.
QWidget* ZeltoConnectedCashView::summaryDetails(const ZeltoConnectedCashSummary& summary) const
{
    auto* details = new QWidget;
    auto* rows = new QVBoxLayout(details);
    rows->setContentsMargins(8, 8, 8, 8);
    rows->setSpacing(8);
    if (summary.salesCount)
        rows->addWidget(textRow(QStringLiteral("Ventas registradas"), displayLocale().toString(qlonglong(*summary.salesCount)),
                                details));
    for (const ZeltoThermalCashClose::Row& row : summary.rows)
        rows->addWidget(cashAmount(row.label, row.cents, false, details));
    rows->addWidget(cashAmount(QStringLiteral("Efectivo esperado"), summary.expectedCents, true, details));
    return details;
}

// Serves both the pending request and the finished close. The difference is shown as passed in,
// sign included, and is not worked out from the other two amounts.
QWidget* ZeltoConnectedCashView::closeBox(const QString& title, int64_t expected, int64_t counted, int64_t difference,
                                          const QList<std::pair<QString, QString>>& details) const
{
    auto* box = new QGroupBox(title);
    auto* rows = new QVBoxLayout(box);
    rows->setContentsMargins(8, 8, 8, 8);
    rows->setSpacing(8);
    rows->addWidget(cashAmount(QStringLiteral("Efectivo esperado"), expected, false, box));
    rows->addWidget(cashAmount(QStringLiteral("Efectivo contado"), counted, false, box));
    rows->addWidget(cashAmount(QStringLiteral("Diferencia"), difference, true, box));
    for (const auto& [name, value] : details)
        rows->addWidget(textRow(name, value, box));
    return box;
}

// Takes ownership of the sheet. If one with the same identity is on screen, the new one is deleted
// and the old stays with whatever was typed in it, so callers must not use their pointer
// afterwards. Another identity replaces the open sheet: going from "movement-7" to "closing-7"
// closes the first.
void ZeltoConnectedCashView::present(const QString& identity, QDialog* sheet)
{
    if (m_sheet && m_sheetIdentity == identity) {
        delete sheet;
        return;
    }
    closePanel();
    m_sheet = sheet;
    m_sheetIdentity = identity;
    sheet->setWindowModality(Qt::WindowModal);
    // Runs when the sheet finishes by itself. By then another sheet may be the tracked one, so
    // m_sheet is cleared just if it still points here; the finished sheet is deleted either way.
    connect(sheet, &QDialog::finished, this, [this, sheet] {
        if (m_sheet == sheet)
            m_sheet = nullptr;
        sheet->deleteLater();
    });
    // Returns at once instead of blocking as exec() would, so the code after present runs while
    // the sheet is up.
    sheet->open();
}

void ZeltoConnectedCashView::closePanel()
{
    if (!m_sheet)
        return;
    QPointer<QDialog> sheet = m_sheet;
    // Cleared before hiding, so anything that runs meanwhile already finds no tracked sheet.
    m_sheet = nullptr;
    // Closed from here, not by the person: the sheet's own refusal to close
    // while it saves does not apply, and a task it runs finds it gone.
    sheet->hide();
    // QDialog does not emit finished for hide(), so the handler set in present will not run and
    // deletion is arranged here. It is deferred because the call can come from a task the sheet
    // itself is waiting on.
    sheet->deleteLater();
}

void ZeltoConnectedCashView::openOpening()
{
    QPointer<ZeltoConnectedCashModel> model(&m_model);
    present(QStringLiteral("opening"),
            new ZeltoConnectedCashOpenPanel(
                [model](int64_t cents, QString note) -> QCoro::Task<> {
                    if (!model)
                        co_return;
                    QCoro::Task<> opening = model->open(cents, std::move(note));
                    co_await opening;
                },
                this));
}

void ZeltoConnectedCashView::openMovement(const QString& shiftID, const ZeltoConnectedCashSummary& summary)
{
    QPointer<ZeltoConnectedCashModel> model(&m_model);
    // The shift's id is part of the identity, so a sheet left open for one shift is not mistaken
    // for the sheet of another.
    present(QStringLiteral("movement-") + shiftID,
            new ZeltoConnectedCashMovementPanel(
                summary,
                [model, shiftID](ZeltoConnectedCashMovement movement) -> QCoro::Task<> {
                    if (!model)
                        co_return;
                    QCoro::Task<> recording = model->recordMovement(shiftID, std::move(movement));
                    co_await recording;
                },
                this));
}

void ZeltoConnectedCashView::openClosing(const QString& shiftID, const ZeltoConnectedCashSummary& summary)
{
    // A new attempt starts without the last failure. The line disappears at the render that ends
    // this method.
    m_actionFailure.reset();
    QPointer<ZeltoConnectedCashModel> model(&m_model);
    const QPointer<ZeltoConnectedCashView> self(this);
    present(QStringLiteral("closing-") + shiftID,
            new ZeltoConnectedCashClosePanel(
                summary,
                [model, shiftID] {
                    if (!model)
                        throw ZeltoCancelled();
                    return model->savedDenominations(shiftID);
                },
                [model, shiftID](std::vector<ZeltoCashDenomination> items) {
                    if (!model)
                        throw ZeltoCancelled();
                    // A count that cannot be a count is refused here, in its own words.
                    (void)ZeltoCashDenominationRules::total(items);
                    // Reached just when the total above did not throw. The items are moved here,
                    // so the check has to come first.
                    return model->saveDenominations(shiftID, std::move(items));
                },
                [model, self, shiftID](int64_t counted, QString note,
                                       std::optional<std::vector<ZeltoCashDenomination>> denominations,
                                       std::optional<ZeltoConnectedCashBankDeposit> deposit) {
                    // This callback is not a coroutine, so the cancellation is thrown at the call
                    // itself, before there is any task to await.
                    if (!model)
                        throw ZeltoCancelled();
                    return onScreenWhenMoved(
                        self, model->close(shiftID, counted, std::move(note), std::move(denominations), std::move(deposit)),
                        true);
                },
                ZeltoCashBankDepositInput::starting(m_clock.now(), m_zone), this));
    render();
}

void ZeltoConnectedCashView::openDecision(const QString& shiftID, bool approve)
{
    m_actionFailure.reset();
    QPointer<ZeltoConnectedCashModel> model(&m_model);
    const QPointer<ZeltoConnectedCashView> self(this);
    // The choice is part of the identity: going from rejecting to approving shift 7 changes
    // "decision-7-false" to "decision-7-true" and brings up a new sheet instead of keeping the
    // wrong one.
    present(QStringLiteral("decision-") + shiftID + (approve ? QStringLiteral("-true") : QStringLiteral("-false")),
            new ZeltoConnectedCashDecisionPanel(
                approve,
                [model, self, shiftID, approve](QString reason, std::optional<ZeltoConnectedCashBankDeposit> deposit) {
                    if (!model)
                        throw ZeltoCancelled();
                    // With false, just a changed shift takes the sheet away. Changed figures are
                    // passed on as an error for the sheet to show.
                    return onScreenWhenMoved(self, model->decide(shiftID, approve, std::move(reason), std::move(deposit)),
                                             false);
                },
                ZeltoCashBankDepositInput::starting(m_clock.now(), m_zone), this));
    render();
}

void ZeltoConnectedCashView::openHistory()
{
    // Repeats the conditions that enable the button, so the method holds to them however it is
    // called.
    if (m_working || m_model.busy())
        return;
    auto* sheet = new ZeltoConnectedCashHistoryPanel(m_model, m_zone, m_clock, this);
    // Connected before present, which may delete this sheet; the connection then goes with it. The
    // sheet is passed on as the parent, so a report opens over the history instead of replacing
    // it.
    connect(sheet, &ZeltoConnectedCashHistoryPanel::reportRequested, this,
            [this, sheet](const ZeltoConnectedCashHistoryPanel::Report& report) {
                openReport(report.closure, report.settlement, report.sessionID, report.imported, sheet);
            });
    present(QStringLiteral("history"), sheet);
}

// Uses the panel that also serves reconciliation, but with both settling callbacks empty, so from
// here the audit has nothing to settle with.
void ZeltoConnectedCashView::openAudit()
{
    QPointer<ZeltoConnectedCashModel> model(&m_model);
    present(QStringLiteral("audit"),
            new ZeltoConnectedCashAuditPanel(
                auditLoad(model, &ZeltoConnectedCashModel::currentAudit),
                {}, {}, m_zone, this));
}

// Opens the audit panel with its two ways out of a pending write: tie it to an event the person
// picks, or release it as not applied.
void ZeltoConnectedCashView::openReconciliation()
{
    if (m_working || m_model.busy() || !m_model.canSettle())
        return;
    QPointer<ZeltoConnectedCashModel> model(&m_model);
    present(QStringLiteral("reconciliation"),
            new ZeltoConnectedCashAuditPanel(
                auditLoad(model, &ZeltoConnectedCashModel::reconciliationAudit),
                [model](QUuid pendingID, ZeltoConnectedCashEvent event) -> QCoro::Task<> {
                    if (!model)
                        throw ZeltoCancelled();
                    // The event's id comes first and the pending write's second, the reverse of
                    // the order in which the callback receives them.
                    QCoro::Task<> settling = model->reconcile(event.id, pendingID);
                    co_await settling;
                },
                [model](QUuid pendingID) -> QCoro::Task<> {
                    if (!model)
                        throw ZeltoCancelled();
                    QCoro::Task<> releasing = model->releaseUnapplied(pendingID);
                    co_await releasing;
                },
                m_zone, this));
}

// Has two modes. Without over, the report is the tracked sheet and goes through present. With
// over, it stands on top of that widget, is not tracked, and panel() keeps naming the sheet
// beneath. The result may be a report that was already open.
ZeltoConnectedCashReportPanel* ZeltoConnectedCashView::openReport(const ZeltoConnectedCashClosure& closure,
                                                                  std::optional<ZeltoConnectedCashSettlement> settlement,
                                                                  std::optional<QString> sessionID, bool imported,
                                                                  QWidget* over)
{
    const QPointer<ZeltoConnectedCashModel> model(&m_model);
    auto* report = new ZeltoConnectedCashReportPanel(
        m_registerName, closure, std::move(settlement),
        [model, sessionID, imported, identity = m_receiptIdentity, zone = m_zone] {
            // The handler passes copies of the identity and the zone, so it can be called again,
            // for instance to retry, with the same data.
            return cashTicket(model, sessionID, imported, identity, zone);
        },
        m_printer, m_zone, over ? over : this);
    // An imported close, or one that names no shift, has no ticket data:
    // its report keeps the figures in hand.
    if (!imported && sessionID)
        report->drawFromTicketData();
    if (!over) {
        // A report already on screen stays, and this one goes.
        present(QStringLiteral("report"), report);
        // present may have deleted the new report in favour of the one on screen, so the answer is
        // read from m_sheet and not from the local pointer.
        return qobject_cast<ZeltoConnectedCashReportPanel*>(m_sheet.data());
    }
    report->setWindowModality(Qt::WindowModal);
    // present's finished handler is not attached on this path, so the report has to delete itself
    // when closed.
    report->setAttribute(Qt::WA_DeleteOnClose);
    report->open();
    return report;
}

// Stores the text before closing the sheet and renders last, so the person finds the reason on the
// screen that was underneath.
void ZeltoConnectedCashView::showActionFailure(const QString& failure)
{
    m_actionFailure = failure;
    closePanel();
    render();
}

// Awaits a sheet's write and sorts its refusals: those that make the sheet moot end on the main
// screen, and the rest are thrown on to the sheet. The arguments are taken by value because they
// must last through the wait.
QCoro::Task<> ZeltoConnectedCashView::onScreenWhenMoved(QPointer<ZeltoConnectedCashView> view, QCoro::Task<> write,
                                                        bool figuresToo)
{
    // A shift that moved under the sheet (or, for a close, figures that
    // changed) makes what was typed there moot: the screen says so and the
    // sheet goes. Any other refusal is the sheet's to show.
    std::optional<QString> moved;
    try {
        co_await write;
    } catch (const ZeltoConnectedCashError& error) {
        using Case = ZeltoConnectedCashError::Case;
        // A changed preview counts just when figuresToo is set. For a close, previewChanged makes
        // the condition false and the message is kept; for a decision, the same error is rethrown.
        if (error.kind() != Case::shiftChanged && !(figuresToo && error.kind() == Case::previewChanged))
            throw;
        moved = error.description();
    }
    // The task then ends normally, so the sheet gets no error to show. If the view has gone, the
    // message is dropped.
    if (moved && view)
        view->showActionFailure(*moved);
}

QCoro::Task<> ZeltoConnectedCashView::refresh(QPointer<ZeltoConnectedCashView> view)
{
    // A second request while one is running is ignored, so m_working is not cleared early by an
    // overlapping task.
    if (!view || view->m_working)
        co_return;
    view->m_working = true;
    view->render();
    QCoro::Task<> reading = view->m_model.refresh();
    co_await reading;
    // The view may have been destroyed during the wait, so it is tested again before any member is
    // touched.
    if (!view)
        co_return;
    view->m_working = false;
    view->render();
}

// Tries to settle the pending write without the person choosing anything. It does nothing when no
// recovery message stands or another task of this view is running.
QCoro::Task<> ZeltoConnectedCashView::reconcile(QPointer<ZeltoConnectedCashView> view)
{
    if (!view || view->m_working || !view->m_model.recoveryMessage())
        co_return;
    view->m_working = true;
    view->m_recoveryFailure.reset();
    view->render();
    std::optional<QString> failure;
    try {
        // No event and no pending write are named, unlike in openReconciliation, where the
        // person's choice supplies both.
        QCoro::Task<> settling = view->m_model.reconcile(std::nullopt, std::nullopt);
        co_await settling;
    } catch (const std::exception& error) {
        failure = failureText(error);
    }
    if (!view)
        co_return;
    // Set after the wait because a changed recovery message may have cleared the field in
    // modelChanged meanwhile. On success this stores no failure, and m_working is released in both
    // cases, so the screen can be used again.
    view->m_recoveryFailure = failure;
    view->m_working = false;
    view->render();
}
