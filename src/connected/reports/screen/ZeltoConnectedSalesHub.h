#pragma once

#include <memory>

#include <QWidget>

#include "connected/quotes/screen/ZeltoConnectedQuotesView.h"
#include "connected/session/ZeltoConnectedContext.h"
#include "domain/ZeltoConnectedScope.h"

class QButtonGroup;
class QStackedWidget;
class ZeltoClock;
class ZeltoConnectedDocumentCheck;
class ZeltoConnectedInvoiceTransport;

// The connected register's "Ventas" section: its tabs in one segmented row,
// the chosen tab's screen below. Every tab is offered whatever the role;
// the hosted screens apply their own restrictions.
class ZeltoConnectedSalesHub final : public QWidget {
    Q_OBJECT
public:
    enum class Tab { orders, pending, quotes, reports, invoices };

    // The segment's title, which is also the tab's identity.
    static QString rawValue(Tab tab);

    ZeltoConnectedSalesHub(ZeltoConnectedScope scope, ZeltoConnectedContext context,
                           ZeltoConnectedInvoiceTransport& invoiceTransport,
                           std::shared_ptr<ZeltoConnectedDocumentCheck> documents, const ZeltoClock& clock,
                           Tab tab = Tab::orders, QWidget* parent = nullptr,
                           std::optional<ZeltoConnectedQuotesView::Inputs> quotes = std::nullopt);

    Tab tab() const { return m_tab; }
    void setTab(Tab tab);

private:
    QWidget* content(Tab tab);

    ZeltoConnectedScope m_scope;
    ZeltoConnectedContext m_context;
    ZeltoConnectedInvoiceTransport& m_invoiceTransport;
    std::shared_ptr<ZeltoConnectedDocumentCheck> m_documents;
    const ZeltoClock& m_clock;
    Tab m_tab;
    // What the "Cotizaciones" tab is built from; it shows "Disponible
    // próximamente" without it.
    std::optional<ZeltoConnectedQuotesView::Inputs> m_quotes;
    QButtonGroup* m_segments = nullptr;
    QStackedWidget* m_stack = nullptr;
    QWidget* m_shown = nullptr;
};
