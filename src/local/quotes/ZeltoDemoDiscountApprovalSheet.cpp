/*
 * Shows the register's discount approvals in a dialog where an operator can request one for the
 * order and a supervising role can decide pending ones. The register holds the approvals; the
 * dialog keeps just the reason text and the last error. Button presses go through request() or
 * decide() to perform(), which runs the register call, records its outcome and redraws. refresh()
 * also runs on the register's stateChanged signal and rebuilds all the rows from scratch, so no
 * row widget outlives a redraw. The register is held by reference and must outlive the dialog.
 */
#include "local/quotes/ZeltoDemoDiscountApprovalSheet.h"

#include <QDialogButtonBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "domain/ZeltoError.h"
#include "local/ZeltoDemoOperatorProfile.h"
#include "local/engine/ZeltoDemoRegister.h"
#include "ui/ZeltoOperationWidgets.h"
#include "ui/ZeltoTabOrder.h"
#include "ui/ZeltoTypography.h"

ZeltoDemoDiscountApprovalSheet::ZeltoDemoDiscountApprovalSheet(ZeltoDemoRegister& store, std::optional<QUuid> quoteID,
                                                               const ZeltoClock& clock, QWidget* parent)
    : QDialog(parent), m_store(store), m_quoteID(std::move(quoteID)), m_clock(clock)
{
    setObjectName(QStringLiteral("zelto-demo-discount-approvals"));
    setWindowTitle(QStringLiteral("Autorizaciones de descuento"));
    setFixedSize(520, 420);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(22, 22, 22, 22);
    column->setSpacing(14);

    auto* title = new QLabel(QStringLiteral("Autorizaciones de descuento"), this);
    title->setFont(ZeltoTypography::zelto(ZeltoTextStyle::title2, QFont::DemiBold));
    column->addWidget(title);

    m_reason = new QLineEdit(this);
    m_reason->setObjectName(QStringLiteral("zelto-demo-approval-reason"));
    m_reason->setAccessibleName(QStringLiteral("Motivo"));
    m_reason->setPlaceholderText(QStringLiteral("Motivo"));
    column->addWidget(m_reason);
    m_request = new QPushButton(QStringLiteral("Solicitar autorización"), this);
    m_request->setObjectName(QStringLiteral("zelto-demo-approval-request"));
    connect(m_request, &QPushButton::clicked, this, &ZeltoDemoDiscountApprovalSheet::request);
    column->addWidget(m_request, 0, Qt::AlignLeft);

    m_scroll = new QScrollArea(this);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_list = new QWidget(m_scroll);
    m_rows = new QVBoxLayout(m_list);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setAlignment(Qt::AlignTop);
    m_scroll->setWidget(m_list);
    column->addWidget(m_scroll, 1);
    m_empty = ZeltoOperationWidgets::emptyState(QStringLiteral("Sin solicitudes"));
    m_empty->setParent(this);
    m_empty->setObjectName(QStringLiteral("zelto-demo-approval-empty"));
    column->addWidget(m_empty, 1);

    m_issueLabel = new QLabel(this);
    m_issueLabel->setObjectName(QStringLiteral("zelto-demo-approval-error"));
    m_issueLabel->setWordWrap(true);
    m_issueLabel->setStyleSheet(QStringLiteral("color: #d70015;"));
    column->addWidget(m_issueLabel);

    // Closing rejects the dialog but takes nothing back: requests and decisions reach the register
    // as soon as their buttons are pressed.
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
    m_close = buttons->button(QDialogButtonBox::Cancel);
    m_close->setText(QStringLiteral("Cerrar"));
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    column->addWidget(buttons);

    // Each time the sheet is shown a request starts from the order's own
    // discount reason.
    if (requiresApproval())
        m_reason->setText(m_store.demoDiscountOrder(m_quoteID)->discountReason.value_or(QString()));
    // Changes made elsewhere in the register redraw the sheet too. With the sheet as receiver, the
    // connection ends when it is destroyed.
    connect(&m_store, &ZeltoDemoRegister::stateChanged, this, &ZeltoDemoDiscountApprovalSheet::refresh);
    refresh();
}

QString ZeltoDemoDiscountApprovalSheet::reason() const
{
    return m_reason->text();
}

// Evaluated afresh from the current policy, order and operator role, so a change in one of them
// can show or hide the request button at the next refresh. An order that is not found gives false;
// the constructor relies on this when it dereferences the order without a check of its own.
bool ZeltoDemoDiscountApprovalSheet::requiresApproval() const
{
    const std::optional<ZeltoOrder> target = m_store.demoDiscountOrder(m_quoteID);
    return target
           && ZeltoDemoDiscountRules::evaluate(m_store.demoDiscountPolicy(), *target, m_store.demoOperatorRole())
                  == ZeltoDemoDiscountRules::Outcome::approvalRequired;
}

// The index is a position in the register's present list, not a lasting identity. One outside the
// list makes at() throw.
QString ZeltoDemoDiscountApprovalSheet::statusText(int index) const
{
    const ZeltoDemoDiscountApproval& approval = m_store.demoDiscountApprovals().at(size_t(index));
    // Expiry outranks the status, so an approved or rejected entry past its time also reads
    // "Vencido". An expiry equal to now already counts as past, matching the strict comparison
    // that offers the decision buttons in refresh().
    if (!(approval.expiresAt > ZeltoDate::now(m_clock)))
        return QStringLiteral("Vencido");
    switch (approval.status) {
    case ZeltoDemoDiscountApproval::Status::pending:
        return QStringLiteral("Pendiente");
    case ZeltoDemoDiscountApproval::Status::approved:
        return QStringLiteral("Autorizado");
    case ZeltoDemoDiscountApproval::Status::rejected:
        return QStringLiteral("Rechazado");
    }
    // Reached only if the status holds none of the three values. Leaving out a default case lets
    // the compiler warn when a new status is added.
    return {};
}

void ZeltoDemoDiscountApprovalSheet::request()
{
    perform([this] { m_store.requestDemoDiscount(m_reason->text(), m_quoteID); });
}

// The reason field serves both purposes: the text that would justify a request is here sent as the
// reason for the decision.
void ZeltoDemoDiscountApprovalSheet::decide(const QUuid& id, bool approved)
{
    perform([this, id, approved] { m_store.decideDemoDiscount(id, approved, m_reason->text()); });
}

// Runs a register call and turns a thrown error into the message under the list. The redraw
// follows success and failure alike.
void ZeltoDemoDiscountApprovalSheet::perform(const std::function<void()>& action)
{
    try {
        action();
        // Must come after the action, which reads the field itself. When the action throws, this
        // is skipped and the typed reason stays for another try.
        m_reason->clear();
        // An earlier error stays on screen until an action succeeds or a newer error replaces it.
        // The action's own stateChanged may redraw before this point, so the final refresh() is
        // what removes the message.
        m_issue.reset();
    } catch (const ZeltoError& error) {
        m_issue = error.description();
    } catch (const std::exception& error) {
        m_issue = ZeltoDescribedError::shown(error);
    }
    refresh();
}

void ZeltoDemoDiscountApprovalSheet::refresh()
{
    // A request made or decided takes its button away: the focus goes on
    // to the same button of the rows drawn anew, else to "Cerrar".
    const bool onRequest = focusWidget() == m_request;
    // Both focus readings are taken before anything is hidden or removed, since hiding the focused
    // widget moves the focus away.
    const QString inRows = ZeltoTabOrder::focusedIn(m_list);
    const bool enabled = m_store.demoDiscountPolicy().enabled;
    // The field depends on the policy alone, not on whether this order needs approval, because
    // supervisors also type their decision's reason in it.
    m_reason->setVisible(enabled);
    m_request->setVisible(enabled && requiresApproval());

    while (QLayoutItem* item = m_rows->takeAt(0)) {
        // Later, and out of the sheet at once: the pressed button may be one
        // of them.
        if (QWidget* old = item->widget()) {
            old->hide();
            old->setParent(nullptr);
            old->deleteLater();
        }
        // takeAt() hands over ownership of the layout item, and deleting that item does not delete
        // its widget; hence the separate disposal above.
        delete item;
    }
    const std::vector<ZeltoDemoDiscountApproval>& approvals = m_store.demoDiscountApprovals();
    const ZeltoDate now = ZeltoDate::now(m_clock);
    const bool supervises = canSupervise(m_store.demoOperatorRole());
    for (size_t index = 0; index < approvals.size(); ++index) {
        const ZeltoDemoDiscountApproval& approval = approvals[index];
        auto* row = new QWidget(m_list);
        row->setObjectName(QStringLiteral("zelto-demo-approval-row-%1").arg(index));
        auto* stack = new QVBoxLayout(row);
        stack->setContentsMargins(0, 3, 0, 3);
        stack->setSpacing(5);
        auto* heading = new QHBoxLayout;
        auto* folio = new QLabel(approval.folio, row);
        folio->setFont(ZeltoTypography::zelto(ZeltoTextStyle::headline));
        heading->addWidget(folio);
        heading->addWidget(ZeltoOperationWidgets::secondaryLine(ZeltoDemoOperatorProfile::roleTitle(approval.requester), row));
        heading->addStretch(1);
        QLabel* status = ZeltoOperationWidgets::secondaryLine(statusText(int(index)), row);
        status->setObjectName(QStringLiteral("zelto-demo-approval-status"));
        heading->addWidget(status);
        stack->addLayout(heading);
        if (!approval.reason.isEmpty())
            stack->addWidget(new QLabel(approval.reason, row));
        if (approval.decision)
            stack->addWidget(ZeltoOperationWidgets::secondaryLine(ZeltoDemoOperatorProfile::roleTitle(approval.decision->role)
                                           + QStringLiteral(" · ") + approval.decision->reason,
                                       row));
        // Buttons appear only for a supervising role, on a pending entry that has not expired. One
        // expiring at 10:00 has none when drawn at exactly 10:00.
        if (supervises && approval.status == ZeltoDemoDiscountApproval::Status::pending && approval.expiresAt > now) {
            auto* decisions = new QHBoxLayout;
            auto* approve = new QPushButton(QStringLiteral("Autorizar"), row);
            approve->setObjectName(QStringLiteral("zelto-demo-approval-approve"));
            auto* reject = new QPushButton(QStringLiteral("Rechazar"), row);
            reject->setObjectName(QStringLiteral("zelto-demo-approval-reject"));
            // Copied because the approval is a reference into the register's list, which may
            // change before the button is pressed.
            const QUuid id = approval.id;
            connect(approve, &QPushButton::clicked, this, [this, id] { decide(id, true); });
            connect(reject, &QPushButton::clicked, this, [this, id] { decide(id, false); });
            decisions->addWidget(approve);
            decisions->addWidget(reject);
            decisions->addStretch(1);
            stack->addLayout(decisions);
        }
        m_rows->addWidget(row);
    }
    // Exactly one of the two shows. Both have the same stretch in the column, so either fills the
    // same space.
    m_scroll->setVisible(!approvals.empty());
    m_empty->setVisible(approvals.empty());
    ZeltoTabOrder::refocus(m_list, inRows);
    // "Cerrar" takes the focus in two cases: the request button had it and is now hidden, or a row
    // button had it and the focus did not return to the new rows. Having no focused widget at all
    // counts as not returned.
    if ((onRequest && !m_request->isVisible()) || (!inRows.isEmpty() && !m_list->isAncestorOf(focusWidget())))
        m_close->setFocus(Qt::OtherFocusReason);
    // Hidden without an issue, so that the empty label takes no room in the column.
    m_issueLabel->setVisible(m_issue.has_value());
    m_issueLabel->setText(m_issue.value_or(QString()));
}
