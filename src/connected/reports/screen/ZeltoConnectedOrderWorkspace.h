#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QDialog>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include "connected/orders/followup/ZeltoConnectedOrderJournal.h"
#include "connected/orders/wire/ZeltoConnectedOrderDocumentAction.h"
#include "connected/session/ZeltoConnectedScope.h"

class ZeltoConnectedAccount;
class ZeltoConnectedDocumentCheck;
class ZeltoConnectedOrderDetailView;
struct ZeltoConnectedOrderDetail;
class ZeltoConnectedOrderTransport;
class ZeltoConnectedProofChooser;
class ZeltoThermalPrinter;

// The pane that shows one order of the service for follow-up: the order's
// detail screen, and the two documents it leaves to its owner, the
// remission as a PDF and the receipt sent to the customer, each in a sheet
// over the pane.
class ZeltoConnectedOrderWorkspace final : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        QString documentID;
        ZeltoConnectedScope scope;
        ZeltoConnectedAccount* account = nullptr;
        // The account as the order's transport, kept as long as the account.
        ZeltoConnectedOrderTransport* transport = nullptr;
        // Tries the remission and the receipts' PDFs before this process
        // opens them.
        std::shared_ptr<ZeltoConnectedDocumentCheck> documents;
        std::optional<QString> currency;
        std::optional<QString> locale;
        std::optional<QString> timeZone;
        bool readOnly = false;
        std::function<void()> onChange;
        ZeltoThermalPrinter* printer = nullptr;
        ZeltoConnectedProofChooser* proofChooser = nullptr;
        std::function<void(const QUrl&)> openURL;
        std::function<void()> dismiss;
        bool uiTesting = false;
        // Tests keep the order journal in a folder of their own.
        std::optional<ZeltoConnectedOrderJournal> journal;
    };

    explicit ZeltoConnectedOrderWorkspace(Inputs inputs, QWidget* parent = nullptr);
    ~ZeltoConnectedOrderWorkspace() override;

    ZeltoConnectedOrderDetailView& detail() { return *m_detail; }
    // The document sheet open over the pane, if any.
    QDialog* document() const { return m_document; }

private:
    static QCoro::Task<> openDocument(QPointer<ZeltoConnectedOrderWorkspace> self,
                                      ZeltoConnectedOrderDocumentAction action, ZeltoConnectedOrderDetail order);
    void present(QDialog* sheet);

    Inputs m_inputs;
    ZeltoConnectedOrderDetailView* m_detail = nullptr;
    QPointer<QDialog> m_document;
};
