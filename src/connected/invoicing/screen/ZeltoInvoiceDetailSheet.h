#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QDialog>
#include <QPointer>

#include <qcoro/qcorotask.h>

#include "connected/invoicing/ZeltoConnectedInvoiceService.h"

class QFormLayout;
class QLabel;
class QPdfDocument;
class QPushButton;
class QWidget;
class ZeltoConnectedDocumentCheck;
class ZeltoInvoiceCancelSheet;
class ZeltoPDFPreview;

// One invoice of the list, read again from the service as soon as the
// sheet opens: its status, and whether it may still be cancelled, are the
// service's present word, never the list row's. An outside provider's
// invoice can be previewed, saved as PDF or XML, and handed to the cancel
// sheet.
class ZeltoInvoiceDetailSheet final : public QDialog {
    Q_OBJECT
public:
    struct State {
        // The invoice as the service returned it just now.
        std::optional<ZeltoConnectedInvoiceSummary> resolved;
        bool loadingDetail = true;
        // A PDF or XML is being fetched.
        bool busy = false;
        std::optional<QString> problem;
        // The file last fetched for saving.
        std::optional<ZeltoConnectedInvoiceFile> exportFile;
        bool operator==(const State&) const = default;
    };

    // `allowCancellation` is the opener's write permission when it opened
    // the sheet; `onCancellation` becomes the cancel sheet's own callback.
    // `documents` tries a PDF from the service before the sheet opens it.
    ZeltoInvoiceDetailSheet(ZeltoConnectedInvoiceService service, std::shared_ptr<ZeltoConnectedDocumentCheck> documents,
                            ZeltoConnectedInvoiceSummary invoice,
                            ZeltoConnectedInvoiceProvider provider, bool sandbox, bool allowCancellation,
                            std::function<void()> onCancellation, QWidget* parent = nullptr);
    ~ZeltoInvoiceDetailSheet() override;

    const State& state() const { return m_state; }
    // The service's record once read, else the list's row.
    const ZeltoConnectedInvoiceSummary& item() const { return m_state.resolved ? *m_state.resolved : m_invoice; }
    // The PDF shown in the sheet, if any.
    QPdfDocument* preview() const { return m_preview.get(); }
    // Only an outside provider's invoice that the service's own record
    // says is issued or stamped, and only for an opener that may write.
    bool offersCancellation() const;
    ZeltoInvoiceCancelSheet* cancelSheet() const;

    // Reads the current record; runs once, when the sheet is first shown.
    void load();
    // Fetches the PDF or the XML; a PDF is also shown. With `save` the
    // file then goes to the save dialog.
    void fetch(ZeltoConnectedInvoiceFormat format, bool save);
    // "Cancelar CFDI".
    void openCancel();

Q_SIGNALS:
    void changed();

protected:
    void showEvent(QShowEvent* event) override;

private:
    template <typename Change>
    void update(Change&& change);
    void render();
    void exportFile();
    void showPreview(std::unique_ptr<QPdfDocument> document);
    static QCoro::Task<> loading(QPointer<ZeltoInvoiceDetailSheet> sheet);
    static QCoro::Task<> fetching(QPointer<ZeltoInvoiceDetailSheet> sheet, ZeltoConnectedInvoiceFormat format, bool save);

    ZeltoConnectedInvoiceService m_service;
    std::shared_ptr<ZeltoConnectedDocumentCheck> m_documents;
    // Cancelled when the sheet closes: its reads and the document check
    // stop with it.
    ZeltoCancelToken m_life;
    ZeltoConnectedInvoiceSummary m_invoice;
    ZeltoConnectedInvoiceProvider m_provider;
    bool m_sandbox;
    bool m_allowCancellation;
    std::function<void()> m_onCancellation;
    State m_state;
    bool m_loadStarted = false;
    std::unique_ptr<QPdfDocument> m_preview;
    QPointer<ZeltoInvoiceCancelSheet> m_cancelSheet;

    QLabel* m_title = nullptr;
    QLabel* m_total = nullptr;
    QFormLayout* m_fields = nullptr;
    QLabel* m_customer = nullptr;
    QLabel* m_rfc = nullptr;
    QLabel* m_date = nullptr;
    QLabel* m_uuid = nullptr;
    QLabel* m_status = nullptr;
    ZeltoPDFPreview* m_previewView = nullptr;
    QWidget* m_room = nullptr;
    QLabel* m_problem = nullptr;
    QLabel* m_progress = nullptr;
    QPushButton* m_viewPDF = nullptr;
    QPushButton* m_savePDF = nullptr;
    QPushButton* m_saveXML = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_close = nullptr;
};
