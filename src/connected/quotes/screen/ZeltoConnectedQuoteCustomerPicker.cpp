/*
 * A customer search dialog whose state lives in m_loading, m_error and m_rows, with refresh()
 * turning that state into one of three stacked pages. Opening the dialog and each change of the
 * text go through start(), which begins a new generation and launches the searching() coroutine.
 * That coroutine waits out the debounce, runs the search function it was given and stores the rows
 * or the error text, as long as its generation is still the current one. Picking a row or "Público
 * general" calls m_choose and leaves the dialog open.
 */
#include "connected/quotes/screen/ZeltoConnectedQuoteCustomerPicker.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "connected/session/ZeltoCancelled.h"
#include "platform/ZeltoClock.h"
#include "ui/ZeltoAccessibility.h"
#include "ui/ZeltoOperationWidgets.h"

using namespace ZeltoOperationWidgets;
using Picker = ZeltoConnectedQuoteCustomerPicker;

Picker::ZeltoConnectedQuoteCustomerPicker(Search search, Choose choose, ZeltoClock& clock, QWidget* parent)
    : QDialog(parent), m_search(std::move(search)), m_choose(std::move(choose)), m_clock(clock)
{
    ZeltoAccessibility::identify(this, QStringLiteral("zelto-connected-quote-customer-picker"));
    setWindowTitle(QStringLiteral("Cliente de la cotización"));
    setFixedSize(390, 360);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(18, 18, 18, 18);
    column->setSpacing(11);
    column->addWidget(heading(QStringLiteral("Cliente de la cotización"), TextSize::body, this));
    m_query = new QLineEdit(this);
    m_query->setPlaceholderText(QStringLiteral("Buscar por nombre"));
    ZeltoAccessibility::identify(m_query, QStringLiteral("zelto-connected-quote-customer-search"), QStringLiteral("Buscar por nombre"));
    column->addWidget(m_query);
    auto* general = new QPushButton(QStringLiteral("Público general"), this);
    ZeltoAccessibility::identify(general, QStringLiteral("zelto-connected-quote-customer-general"));
    column->addWidget(general, 0, Qt::AlignLeft);

    // The order in which pages are added is their index in refresh(): 0 progress, 1 error, 2 list.
    // Inserting a page in between means changing the indexes there.
    m_body = new QStackedWidget(this);
    auto* progress = new QProgressBar(m_body);
    ZeltoAccessibility::label(progress, QStringLiteral("Buscando clientes"));
    // An empty range makes Qt draw a moving busy bar, since a search has no measurable progress.
    progress->setRange(0, 0);
    progress->setTextVisible(false);
    progress->setMaximumHeight(6);
    auto* progressPage = new QWidget(m_body);
    auto* progressColumn = new QVBoxLayout(progressPage);
    progressColumn->addWidget(progress);
    progressColumn->addStretch();
    m_body->addWidget(progressPage);
    m_errorLine = new QLabel(m_body);
    m_errorLine->setWordWrap(true);
    m_errorLine->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_errorLine->setStyleSheet(QStringLiteral("color: #c62828;"));
    ZeltoAccessibility::identify(m_errorLine, QStringLiteral("zelto-connected-quote-customer-error"));
    m_body->addWidget(m_errorLine);
    m_list = new QListWidget(m_body);
    ZeltoAccessibility::identify(m_list, QStringLiteral("zelto-connected-quote-customer-list"));
    m_body->addWidget(m_list);
    column->addWidget(m_body, 1);

    auto* close = new QPushButton(QStringLiteral("Cerrar"), this);
    ZeltoAccessibility::identify(close, QStringLiteral("zelto-connected-quote-customer-close"));
    column->addWidget(close, 0, Qt::AlignRight);

    connect(general, &QPushButton::clicked, this, [this] { m_choose(std::nullopt); });
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    // The list shows names alone, so the row number leads back to the full customer. This holds
    // because refresh() adds the items in the order of m_rows.
    connect(m_list, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
        const int row = m_list->row(item);
        if (row >= 0 && size_t(row) < m_rows.size())
            m_choose(m_rows[size_t(row)]);
    });
    connect(m_list, &QListWidget::itemClicked, m_list, &QListWidget::itemActivated);
    connect(m_query, &QLineEdit::textChanged, this, [this] { start(); });
    // Runs last because start() reads m_query and switches the pages of m_body. The first search
    // is made with the field's initial, empty text.
    start();
}

void Picker::start()
{
    // Raising the number first makes every earlier searching() stale at its next check. The old
    // rows stay in m_rows meanwhile, hidden behind the progress page.
    ++m_generation;
    m_loading = true;
    m_error.reset();
    refresh();
    searching(this, m_generation, m_query->text());
}

// Static and holding a QPointer, so the coroutine can resume after the dialog is gone and notice
// it. For example, the constructor starts generation 1; typing "a" and then "n" within 170 ms
// starts 2 and 3. Generations 1 and 2, if still waiting, wake to find 3 and end without searching.
QCoro::Task<> Picker::searching(QPointer<Picker> picker, int generation, QString query)
{
    const auto current = [&] { return picker && picker->m_generation == generation; };
    ZeltoClock& clock = picker->m_clock;
    co_await clock.sleep(kDebounce);
    if (!current())
        co_return;
    // The text as typed: the search trims it and sets its own limits.
    try {
        std::vector<ZeltoConnectedCheckoutCustomer> rows = co_await picker->m_search(query);
        // The check is repeated because the text may have changed, or the dialog closed and been
        // deleted, while the search ran. A slow reply for old text must not replace newer rows.
        if (!current())
            co_return;
        picker->m_rows = std::move(rows);
    } catch (const ZeltoCancelled&) {
        co_return;
    } catch (const std::exception& error) {
        if (!current())
            co_return;
        picker->m_error = failureText(error);
    }
    picker->m_loading = false;
    picker->refresh();
}

void Picker::refresh()
{
    if (m_loading) {
        m_body->setCurrentIndex(0);
        return;
    }
    // The error is tested before the rows, as m_rows may still hold the result of an earlier
    // search.
    if (m_error) {
        m_errorLine->setText(*m_error);
        m_body->setCurrentIndex(1);
        return;
    }
    m_list->clear();
    for (const ZeltoConnectedCheckoutCustomer& customer : m_rows)
        m_list->addItem(customer.name);
    m_body->setCurrentIndex(2);
}
