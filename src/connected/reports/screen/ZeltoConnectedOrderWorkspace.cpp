/*
 * Hosts the detail view of one order and opens the documents which that view leaves to its owner.
 * The constructor passes its inputs on to the detail view along with openDocument as a callback;
 * that coroutine either builds a delivery sheet or fetches the remission as a PDF, and both end in
 * present. The pane and the account can go away while a request is out, so later steps hold
 * guarded pointers and test them again after a wait.
 */
#include "connected/reports/screen/ZeltoConnectedOrderWorkspace.h"

#include <memory>

#include <QDialog>
#include <QVBoxLayout>

#include "connected/gateway/ZeltoConnectedAccountReceipts.h"
#include "connected/gateway/ZeltoConnectedOrderRequests.h"
#include "connected/orders/screen/ZeltoConnectedOrderDetailView.h"
#include "connected/sale/ZeltoConnectedDeliverySheet.h"
#include "connected/sale/ZeltoConnectedReceiptActions.h"
#include "connected/session/ZeltoCancelled.h"
#include "connected/session/ZeltoConnectedAccount.h"
#include "printing/ZeltoConnectedPDFSheet.h"

using Pane = ZeltoConnectedOrderWorkspace;
using Detail = ZeltoConnectedOrderDetail;

namespace {

// The receipt actions of the account's current operator; they outlive no
// account.
struct ReceiptActionsHolder final : QObject {
    ReceiptActionsHolder(ZeltoConnectedAccount& account, std::shared_ptr<ZeltoConnectedDocumentCheck> documents,
                         const ZeltoConnectedScope& scope, QObject* parent)
        : QObject(parent),
          actions(account, std::make_shared<ZeltoConnectedAccountReceipts>(account, std::move(documents)), scope)
    {
    }
    ZeltoConnectedReceiptActions actions;
};

}  // namespace

Pane::ZeltoConnectedOrderWorkspace(Inputs inputs, QWidget* parent) : QWidget(parent), m_inputs(std::move(inputs))
{
    setObjectName(QStringLiteral("zelto-connected-order-workspace"));
    // The account is dereferenced here, so it must not be null. The pane owns the holder as its
    // parent; the detail view gets only a plain pointer to the actions inside.
    auto* holder = new ReceiptActionsHolder(*m_inputs.account, m_inputs.documents, m_inputs.scope, this);
    const QPointer<Pane> self(this);

    ZeltoConnectedOrderDetailView::Inputs detail;
    detail.documentID = m_inputs.documentID;
    detail.scope = m_inputs.scope;
    detail.transport = m_inputs.transport;
    detail.currency = m_inputs.currency;
    detail.locale = m_inputs.locale;
    detail.timeZone = m_inputs.timeZone;
    detail.readOnly = m_inputs.readOnly;
    detail.uiTesting = m_inputs.uiTesting;
    detail.journal = m_inputs.journal;
    // An unset callback becomes one that does nothing, so the detail view always receives
    // something it can call.
    detail.onChange = m_inputs.onChange ? m_inputs.onChange : [] {};
    detail.receiptActions = &holder->actions;
    detail.printer = m_inputs.printer;
    detail.proofChooser = m_inputs.proofChooser;
    detail.openURL = m_inputs.openURL;
    detail.dismiss = m_inputs.dismiss;
    // Captures the guarded pointer instead of this: a call after the pane has gone then ends in
    // ZeltoCancelled.
    detail.onDocument = [self](ZeltoConnectedOrderDocumentAction action, Detail order) {
        return openDocument(self, action, std::move(order));
    };

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_detail = new ZeltoConnectedOrderDetailView(std::move(detail), this);
    column->addWidget(m_detail);
}

Pane::~ZeltoConnectedOrderWorkspace() = default;

// Everything the document's wait needs is its own: the detail view that
// asked for it may be gone when the document arrives.
QCoro::Task<> Pane::openDocument(QPointer<Pane> self, ZeltoConnectedOrderDocumentAction action, Detail order)
{
    if (!self)
        throw ZeltoCancelled();
    if (action == ZeltoConnectedOrderDocumentAction::send) {
        // Copied out because the sheet runs its callback after this coroutine has returned, when
        // its order is gone and the pane may be too.
        const QPointer<ZeltoConnectedAccount> account(self->m_inputs.account);
        const ZeltoConnectedScope scope = self->m_inputs.scope;
        const QString id = order.id;
        self->present(new ZeltoConnectedDeliverySheet(
            order.folio(), order.customerName, order.customerEmail, order.customerWhatsapp,
            [account, scope, id](ZeltoConnectedDeliveryRequest request) -> QCoro::Task<> {
                if (!account)
                    throw ZeltoCancelled();
                auto sending = ZeltoConnectedOrderRequests::deliverOrder(*account, std::move(request), id, scope);
                co_await sending;
            },
            self));
        co_return;
    }
    // This shared pointer keeps the check alive through the wait even if the pane, with its own
    // copy, is destroyed.
    const std::shared_ptr<ZeltoConnectedDocumentCheck> documents = self->m_inputs.documents;
    auto fetching = ZeltoConnectedOrderRequests::orderRemission(*self->m_inputs.account, order.id, self->m_inputs.scope,
                                                                *documents);
    ZeltoConnectedDocument document = co_await fetching;
    // The pane may have been destroyed during the wait; the fetched document is then dropped.
    if (!self)
        throw ZeltoCancelled();
    self->present(new ZeltoConnectedPDFSheet(std::move(document), {}, {}, self));
}

void Pane::present(QDialog* sheet)
{
    // One sheet at a time: the earlier one closes first. m_document is a QPointer and turns null
    // when its sheet is deleted, so no dead dialog is closed here.
    if (m_document)
        m_document->close();
    // open returns at once and nobody waits for the sheet, so it has to delete itself when closed.
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    m_document = sheet;
    sheet->open();
}
