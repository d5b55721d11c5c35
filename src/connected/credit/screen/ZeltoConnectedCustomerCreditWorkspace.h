#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include "connected/credit/ZeltoConnectedCustomerCreditJournal.h"
#include "connected/session/ZeltoConnectedScope.h"
#include "printing/ZeltoConnectedPDFSheet.h"

class ZeltoConnectedAccount;
class ZeltoConnectedAccountTransport;
class ZeltoConnectedCustomerCreditView;
class ZeltoConnectedDocumentCheck;

// The customers section's pane of one customer: the account statement and
// payments on account for the register's scope, through the account, and
// the statement as a PDF in the shared document viewer. Nothing is cached:
// every press downloads the statement again.
class ZeltoConnectedCustomerCreditWorkspace final : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        QString documentID;
        ZeltoConnectedScope scope;
        ZeltoConnectedAccount* account = nullptr;
        // The customers list's reload.
        std::function<void()> onChange;
        // Admits the statement's PDF.
        std::shared_ptr<ZeltoConnectedDocumentCheck> documents;
        bool uiTesting = false;
        // Tests give one; the user's data folder's otherwise.
        std::optional<ZeltoConnectedCustomerCreditJournal> journal;
    };

    explicit ZeltoConnectedCustomerCreditWorkspace(Inputs inputs, QWidget* parent = nullptr);
    ~ZeltoConnectedCustomerCreditWorkspace() override;

    ZeltoConnectedCustomerCreditView* view() const { return m_view; }
    // The viewer on screen, if any.
    ZeltoConnectedPDFSheet* pdfSheet() const { return m_pdf; }

private:
    static QCoro::Task<> statementPDF(QPointer<ZeltoConnectedCustomerCreditWorkspace> self,
                                      ZeltoConnectedAccount* account, QString documentID, ZeltoConnectedScope scope,
                                      std::shared_ptr<ZeltoConnectedDocumentCheck> documents);

    std::unique_ptr<ZeltoConnectedAccountTransport> m_transport;
    ZeltoConnectedCustomerCreditView* m_view = nullptr;
    QPointer<ZeltoConnectedPDFSheet> m_pdf;
};
