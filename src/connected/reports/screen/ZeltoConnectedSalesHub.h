#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include <QPointer>
#include <QWidget>

#include "connected/reports/screen/ZeltoConnectedOrderWorkspace.h"
#include "connected/quotes/screen/ZeltoConnectedQuotesView.h"
#include "connected/session/ZeltoConnectedContext.h"
#include "domain/ZeltoConnectedScope.h"
#include "ui/ZeltoFileChooser.h"

class QButtonGroup;
class QStackedWidget;
class ZeltoClock;
class ZeltoConnectedAccount;
class ZeltoConnectedSalesView;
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

    // What the history and the reports read through, and where an order
    // opens.
    struct Sales {
        // Required: every tab reads through it.
        ZeltoConnectedAccount* account = nullptr;
        // The register's payment revision: a new value reloads the history.
        int64_t reloadRevision = 0;
        // Told whenever an order opened from the section changed.
        std::function<void()> onOrderChange;
        // The pane a sale of the history opens in, all but its document id
        // and its change callback; without it the sale's summary shows.
        std::optional<ZeltoConnectedOrderWorkspace::Inputs> orderPane;
        ZeltoFileChooser::ChooseExportPath chooseExportPath;
    };

    ZeltoConnectedSalesHub(ZeltoConnectedScope scope, ZeltoConnectedContext context,
                           ZeltoConnectedInvoiceTransport& invoiceTransport,
                           std::shared_ptr<ZeltoConnectedDocumentCheck> documents, const ZeltoClock& clock,
                           Sales sales, ZeltoConnectedQuotesView::Inputs quotes, Tab tab = Tab::orders,
                           QWidget* parent = nullptr);

    Tab tab() const { return m_tab; }
    void setTab(Tab tab);
    // Reaches the history list only.
    void setReloadRevision(int64_t revision);

private:
    QWidget* content(Tab tab);
    QWidget* history(bool pending);
    QWidget* reports();

    ZeltoConnectedScope m_scope;
    ZeltoConnectedContext m_context;
    ZeltoConnectedInvoiceTransport& m_invoiceTransport;
    std::shared_ptr<ZeltoConnectedDocumentCheck> m_documents;
    const ZeltoClock& m_clock;
    Sales m_sales;
    Tab m_tab;
    // What the "Cotizaciones" tab is built from.
    ZeltoConnectedQuotesView::Inputs m_quotes;
    QButtonGroup* m_segments = nullptr;
    QStackedWidget* m_stack = nullptr;
    QWidget* m_shown = nullptr;
    QPointer<ZeltoConnectedSalesView> m_history;
};
