#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QDialog>
#include <QPointer>

#include <qcoro/qcorotask.h>

#include "connected/sale/wire/ZeltoConnectedDocument.h"

class QLabel;
class QPdfDocument;
class QPushButton;
class ZeltoPDFPreview;

// The one sheet every connected screen shows a document in: its pages, "Guardar
// PDF" through the save dialog and "Imprimir" through the system's print
// dialog, the latter optionally behind the screen's own authorisation check.
class ZeltoConnectedPDFSheet final : public QDialog {
    Q_OBJECT

public:
    // Whether printing is offered now.
    using CanPrint = std::function<bool()>;
    // Awaited before every print; throws to refuse it.
    using ValidatePrint = std::function<QCoro::Task<>()>;

    static constexpr const char* kPrinted = "Enviado al sistema de impresión. Comprueba la cola o el papel.";
    static constexpr const char* kUnconfirmed = "La entrega mediante el sistema quedó sin confirmar.";
    static constexpr const char* kAuthorizationExpired = "La impresión requiere una autorización vigente.";

    ZeltoConnectedPDFSheet(ZeltoConnectedDocument document, CanPrint canPrint = {}, ValidatePrint validatePrint = {},
                           QWidget* parent = nullptr);
    ~ZeltoConnectedPDFSheet() override;

    const ZeltoConnectedDocument& document() const { return m_document; }
    QPdfDocument* pdf() const { return m_pdf.get(); }
    const std::optional<QString>& error() const { return m_error; }
    const std::optional<QString>& printStatus() const { return m_printStatus; }
    bool verifyingPrint() const { return m_verifyingPrint; }

    // "Imprimir".
    void print();
    // "Guardar PDF".
    void save();

    // Refused while a print is being checked. Shown inside another sheet
    // (setWindowFlags(Qt::Widget)), it closes that sheet instead.
    void reject() override;

private:
    static QCoro::Task<> printing(QPointer<ZeltoConnectedPDFSheet> sheet);
    void finishPrint(const std::optional<QString>& failure, const std::optional<QString>& status);
    void refresh();

    ZeltoConnectedDocument m_document;
    CanPrint m_canPrint;
    ValidatePrint m_validatePrint;
    std::unique_ptr<QPdfDocument> m_pdf;
    std::optional<QString> m_error;
    std::optional<QString> m_printStatus;
    bool m_verifyingPrint = false;

    ZeltoPDFPreview* m_preview = nullptr;
    QLabel* m_errorLine = nullptr;
    QLabel* m_statusLine = nullptr;
    QLabel* m_spinner = nullptr;
    QPushButton* m_print = nullptr;
    QPushButton* m_close = nullptr;
};
