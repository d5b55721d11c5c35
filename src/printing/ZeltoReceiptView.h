#pragma once

#include <memory>
#include <optional>

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include "domain/ZeltoSale.h"
#include "printing/ZeltoPrinterConfiguration.h"
#include "printing/ZeltoReceiptFile.h"
#include "printing/ZeltoThermalPrinter.h"

class QDialog;
class QLabel;
class QPdfDocument;
class QPushButton;
class QStackedWidget;
class ZeltoPDFPreview;

// The receipt of one completed local sale: its PDF on the paper the printer
// settings chose (made again whenever they change), saved as a file, printed
// through the system's print dialog or, with a receipt printer set, sent as
// a ticket. Right after a charge it prints the ticket by itself, once at
// most for the sale across screens, processes and restarts, when the
// settings ask for it. A send goes on inside the printer when the receipt is
// closed; its outcome then goes nowhere.
class ZeltoReceiptView final : public QWidget {
    Q_OBJECT

public:
    using Outcome = ZeltoThermalPrinter::Outcome;

    static constexpr const char* kAlreadyRequested =
        "La impresión automática ya se solicitó. Revisa el papel antes de imprimir otra copia.";

    // `afterCheckout` only when the checkout has just recorded the sale.
    // `uiTesting` (the program's test switch) turns automatic printing off.
    ZeltoReceiptView(ZeltoSale sale, bool afterCheckout, ZeltoThermalPrinter& printer, bool uiTesting,
                     QWidget* parent = nullptr);
    ~ZeltoReceiptView() override;

    // A sheet holding the receipt of an earlier sale (from a list or a scan).
    static QDialog* sheet(const ZeltoSale& sale, ZeltoThermalPrinter& printer, bool uiTesting,
                          QWidget* parent = nullptr);

    const ZeltoSale& sale() const { return m_sale; }
    bool afterCheckout() const { return m_afterCheckout; }
    // The rendered receipt; none until rendered or after a failure.
    QPdfDocument* preview() const { return m_preview.get(); }
    // The same bytes, ready to be saved.
    const std::optional<ZeltoReceiptFile>& exportFile() const { return m_export; }
    const std::optional<QString>& failure() const { return m_failure; }
    const std::optional<Outcome>& ticketOutcome() const { return m_ticketOutcome; }
    // "Zelto-Demo-42.pdf" in the demonstration, "Zelto-42.pdf" for a
    // business.
    QString suggestedFileName() const;

    // "Imprimir ticket": asks first when the last ticket may be on paper.
    void requestTicket();
    // "Imprimir": the receipt through the system's print dialog.
    void printReceipt();
    // "Guardar PDF".
    void saveReceipt();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void prepareReceipt();
    void autoPrintIfConfigured();
    void printTicket();
    void confirmReprint();
    void setTicketOutcome(const Outcome& outcome);
    void setFailure(const std::optional<QString>& failure);
    void followPrinter();
    void refresh();
    // Sends the ticket and shows the outcome on the view, if it is still
    // there when the printer answers.
    static QCoro::Task<> deliver(QPointer<ZeltoReceiptView> view, QPointer<ZeltoThermalPrinter> printer,
                                 QByteArray ticket);

    ZeltoSale m_sale;
    bool m_afterCheckout;
    ZeltoThermalPrinter& m_printer;
    bool m_uiTesting;

    std::unique_ptr<QPdfDocument> m_preview;
    std::optional<ZeltoReceiptFile> m_export;
    std::optional<QString> m_failure;
    std::optional<Outcome> m_ticketOutcome;
    // The configuration the shown receipt was made for.
    std::optional<ZeltoPrinterConfiguration> m_rendered;
    bool m_autoPrintStarted = false;

    QStackedWidget* m_document = nullptr;
    ZeltoPDFPreview* m_previewView = nullptr;
    QLabel* m_unavailable = nullptr;
    QWidget* m_unavailablePage = nullptr;
    QWidget* m_loading = nullptr;
    QLabel* m_failureLine = nullptr;
    QLabel* m_ticketResult = nullptr;
    QPushButton* m_save = nullptr;
    QPushButton* m_ticket = nullptr;
    QPushButton* m_print = nullptr;
};
