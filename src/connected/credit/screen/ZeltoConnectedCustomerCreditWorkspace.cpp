/*
 * Puts one credit view into a column without margins and gives it the transport and callbacks it
 * works with. The pane owns the transport and lends it to the view as a plain pointer. A PDF
 * request from the view goes through onPDF to statementPDF, which downloads the document and then
 * opens a viewer with the pane as its parent.
 */
#include "connected/credit/screen/ZeltoConnectedCustomerCreditWorkspace.h"

#include <QVBoxLayout>

#include "connected/credit/screen/ZeltoConnectedCustomerCreditView.h"
#include "connected/gateway/ZeltoConnectedAccountTransport.h"
#include "connected/gateway/ZeltoConnectedCustomerCredit.h"
#include "printing/ZeltoConnectedPDFSheet.h"

using Workspace = ZeltoConnectedCustomerCreditWorkspace;

// inputs.account must not be null: it is dereferenced before the body runs.
Workspace::ZeltoConnectedCustomerCreditWorkspace(Inputs inputs, QWidget* parent)
    : QWidget(parent), m_transport(std::make_unique<ZeltoConnectedAccountTransport>(*inputs.account))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    QPointer<Workspace> self(this);
    ZeltoConnectedCustomerCreditView::Inputs credit;
    credit.documentID = inputs.documentID;
    credit.scope = inputs.scope;
    credit.transport = m_transport.get();
    credit.onChange = std::move(inputs.onChange);
    credit.onPDF = [self, account = inputs.account, id = inputs.documentID, scope = inputs.scope,
                    documents = inputs.documents] { return statementPDF(self, account, id, scope, documents); };
    credit.uiTesting = inputs.uiTesting;
    credit.journal = std::move(inputs.journal);
    m_view = new ZeltoConnectedCustomerCreditView(std::move(credit), this);
    column->addWidget(m_view);
}

Workspace::~ZeltoConnectedCustomerCreditWorkspace() = default;

QCoro::Task<> Workspace::statementPDF(QPointer<Workspace> self, ZeltoConnectedAccount* account, QString documentID,
                                      ZeltoConnectedScope scope, std::shared_ptr<ZeltoConnectedDocumentCheck> documents)
{
    // The coroutine holds its own share of the check, which therefore outlives a pane closed
    // during the download. It must not be null.
    auto fetching = ZeltoConnectedCustomerCredit::customerCreditStatementPDF(*account, std::move(documentID),
                                                                             std::move(scope), *documents);
    ZeltoConnectedDocument document = co_await fetching;
    // The pane may have gone during the wait; the document is then dropped.
    if (!self)
        co_return;
    auto* sheet = new ZeltoConnectedPDFSheet(std::move(document), {}, {}, self);
    // Closing deletes the sheet, which sets m_pdf back to null.
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    self->m_pdf = sheet;
    sheet->open();
}
