#pragma once

#include <cstdint>
#include <optional>

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include "connected/orders/wire/ZeltoConnectedOrderDetail.h"
#include "connected/sale/ZeltoConnectedReceiptActions.h"
#include "connected/sale/wire/ZeltoConnectedDocument.h"
#include "connected/sale/wire/ZeltoConnectedSaleReceiptDisplay.h"
#include "printing/ZeltoThermalPrinter.h"

class QLabel;
class QPushButton;

// The cashier's tools for the order just sold, inside the checkout's
// receipt: it prints the ticket by itself when the printer prints every
// sale (else it quietly fetches the PDF receipt), and offers the PDF, a
// printed copy and sending. One job at a time; a possible duplicate is
// asked about first. Made afresh for every order.
class ZeltoConnectedCheckoutReceipt final : public QWidget {
    Q_OBJECT

public:
    enum class Job { prepare, pdf, print, recipient, idle };

    // `uiTesting`: an automated run, which prepares the PDF instead of printing.
    ZeltoConnectedCheckoutReceipt(ZeltoConnectedSaleReceiptDisplay receipt, QString documentID,
                                  ZeltoConnectedReceiptActions actions, ZeltoThermalPrinter* thermal, bool uiTesting,
                                  QWidget* parent = nullptr);
    ~ZeltoConnectedCheckoutReceipt() override;

    const QString& documentID() const { return m_documentID; }
    Job job() const { return m_job; }
    bool working() const { return m_working; }
    const std::optional<ZeltoThermalPrinter::Outcome>& outcome() const { return m_outcome; }
    const std::optional<QString>& failure() const { return m_failure; }
    const std::optional<ZeltoConnectedDocument>& preparedPDF() const { return m_preparedPDF; }

    // "Remisión PDF", "Imprimir ticket" (asks first after a possible
    // print), "Enviar"; ignored while another job is set.
    void openPDF();
    void printTicket();
    void send();

private:
    static QCoro::Task<> run(QPointer<ZeltoConnectedCheckoutReceipt> panel, Job job, uint64_t generation);
    static QCoro::Task<> printing(QPointer<ZeltoConnectedCheckoutReceipt> panel, bool automatic);
    static QCoro::Task<> preparing(QPointer<ZeltoConnectedCheckoutReceipt> panel, bool present);
    static QCoro::Task<> reading(QPointer<ZeltoConnectedCheckoutReceipt> panel);

    void setJob(Job job);
    // Starts an action unless one runs; false when refused.
    bool begin();
    void finish(const std::optional<QString>& failure);
    bool printerOffered() const;
    void presentPDF(const ZeltoConnectedDocument& document);
    void presentRecipient(const ZeltoConnectedOrderDetail& order);
    void refresh();

    ZeltoConnectedSaleReceiptDisplay m_receipt;
    QString m_documentID;
    ZeltoConnectedReceiptActions m_actions;
    QPointer<ZeltoThermalPrinter> m_thermal;
    bool m_uiTesting = false;

    std::optional<ZeltoConnectedDocument> m_preparedPDF;
    std::optional<ZeltoThermalPrinter::Outcome> m_outcome;
    std::optional<QString> m_failure;
    bool m_working = false;
    Job m_job = Job::prepare;
    uint64_t m_jobGeneration = 0;

    QWidget* m_buttons = nullptr;
    QPushButton* m_print = nullptr;
    QLabel* m_spinner = nullptr;
    QLabel* m_status = nullptr;
};
