#pragma once

#include <functional>
#include <optional>

#include <QDialog>
#include <QPointer>
#include <QTimeZone>

#include <qcoro/qcorotask.h>

#include "connected/cash/ZeltoConnectedCashClosure.h"
#include "connected/cash/ZeltoConnectedCashSettlement.h"
#include "connected/sale/wire/ZeltoConnectedDocument.h"
#include "printing/ZeltoConnectedPDFSheet.h"
#include "printing/ZeltoThermalCashClose.h"
#include "printing/ZeltoThermalPrinter.h"

class QLabel;
class QPushButton;
class QStackedWidget;
class QWidget;

// The report of one cash close: a one-page PDF "Reporte de cierre de caja"
// made here from the figures in hand, shown with preview, save and system
// printing, and, with a receipt printer set, "Imprimir térmico", which
// prints the cash-close ticket from data the opener loads, asking before a
// second copy. It calls no service itself. A send goes on inside the printer
// when the sheet is closed; its outcome then goes nowhere. Without a receipt
// printer at all it says so where the print button would be.
class ZeltoConnectedCashReportPanel final : public QDialog {
    Q_OBJECT

public:
    // The ticket data of the same close; throws to refuse.
    using LoadThermal = std::function<QCoro::Task<ZeltoThermalCashClose>()>;

    static constexpr const char* kFiguresChanged = "Las cifras cambiaron. Actualiza el cierre antes de imprimir.";
    static constexpr const char* kNoPrinter = "La impresión térmica no está disponible en este equipo.";

    // `zone` is the one the close time is shown in: the branch's, or this
    // computer's for a local register.

    ZeltoConnectedCashReportPanel(QString registerName, ZeltoConnectedCashClosure closure,
                                  std::optional<ZeltoConnectedCashSettlement> settlement, LoadThermal loadThermal,
                                  ZeltoThermalPrinter* printer, QTimeZone zone, QWidget* parent = nullptr);
    ~ZeltoConnectedCashReportPanel() override;

    // The rows from the opening float to the expected cash, printed above
    // "Efectivo esperado": made from the closure's float and cash sales when
    // it has them, or set by an opener that knows more of the drawer, before
    // the sheet is shown.
    void setCashRows(std::vector<ZeltoThermalCashClose::Row> rows) { m_cashRows = std::move(rows); }
    // Draws the report from the ticket data `loadThermal` gives, loaded
    // each time the sheet comes on screen, instead of from the figures in
    // hand: the report then tells the close in the ticket's rows, the ones
    // the cash screen showed, and their count of sales. A load that fails,
    // or gives another expected or counted cash, is the report's failure.
    void drawFromTicketData() { m_fromTicketData = true; }

    // The one-page report; throws "No se pudo preparar el PDF." or the
    // document's refusal.
    ZeltoConnectedDocument makeReport() const;

    const std::optional<ZeltoConnectedDocument>& document() const { return m_document; }
    const std::optional<QString>& error() const { return m_error; }
    const std::optional<QString>& thermalMessage() const { return m_thermalMessage; }
    bool thermalBusy() const { return m_thermalBusy; }
    bool previousThermalSend() const { return m_previousThermalSend; }
    ZeltoConnectedPDFSheet* documentSheet() const { return m_sheet; }

    // "Imprimir térmico": asks first once a copy may be on paper.
    void requestThermal();

    // Refused while a ticket is being sent.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void render();
    void draw();
    static QCoro::Task<> loadThenDraw(QPointer<ZeltoConnectedCashReportPanel> panel);
    void confirmReprint();
    static QCoro::Task<> printThermal(QPointer<ZeltoConnectedCashReportPanel> panel);
    void refresh();

    QString m_registerName;
    ZeltoConnectedCashClosure m_closure;
    std::optional<ZeltoConnectedCashSettlement> m_settlement;
    std::vector<ZeltoThermalCashClose::Row> m_cashRows;
    bool m_fromTicketData = false;
    bool m_loadingTicketData = false;
    // From the ticket data: its count of sales and its declared deposit.
    std::optional<QString> m_salesCount;
    std::optional<int64_t> m_bankDepositCents;
    LoadThermal m_loadThermal;
    QPointer<ZeltoThermalPrinter> m_printer;
    QTimeZone m_zone;

    std::optional<ZeltoConnectedDocument> m_document;
    std::optional<QString> m_error;
    std::optional<QString> m_thermalMessage;
    bool m_thermalBusy = false;
    bool m_previousThermalSend = false;

    QStackedWidget* m_states = nullptr;
    QWidget* m_documentPage = nullptr;
    QPointer<ZeltoConnectedPDFSheet> m_sheet;
    QWidget* m_thermalRow = nullptr;
    QPushButton* m_thermalButton = nullptr;
    QLabel* m_thermalLine = nullptr;
    QLabel* m_noPrinter = nullptr;
    QWidget* m_errorPage = nullptr;
    QLabel* m_errorText = nullptr;
    QWidget* m_loading = nullptr;
};
