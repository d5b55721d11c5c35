/*
 * Shows sales one page at a time and keeps the whole screen in one State value. Buttons, the
 * search and the status filter build a Request; setRequest stores it, cancels the load before it
 * and starts fetch, which writes the loading flag, the page or the failure back. State changes go
 * through update, which emits changed() and queues a render that copies the state into the
 * widgets. A selected sale also lives in the state, and openSelection turns it into a dialog that
 * clears the selection when it finishes. A load that has lost its token, its view or its request
 * must leave the state alone.
 */
#include "connected/reports/screen/ZeltoConnectedSalesView.h"

#include <algorithm>

#include <QComboBox>
#include <QDateTime>
#include <QDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyle>
#include <QTableView>
#include <QTimeZone>
#include <QVBoxLayout>

#include "connected/reports/screen/ZeltoConnectedSalesRows.h"
#include "connected/session/ZeltoCancelled.h"
#include "ui/ZeltoAccessibility.h"
#include "ui/ZeltoCenteredLoading.h"
#include "ui/ZeltoOperationWidgets.h"
#include "ui/ZeltoTable.h"

using namespace ZeltoOperationWidgets;

namespace {

using Status = ZeltoConnectedSaleSummary::Status;

// The statuses the filter offers after "Todos"; `unknown` is no filter.
constexpr Status kFilterStatuses[] = {Status::completed, Status::pending, Status::cod_pending, Status::canceled,
                                      Status::refunded};

// The identifier is checked first because QTimeZone built from an unknown one is invalid. No name
// and an unknown name both end at the system's zone.
QTimeZone zoneNamed(const std::optional<QString>& name)
{
    if (name && QTimeZone::isTimeZoneIdAvailable(name->toUtf8()))
        return QTimeZone(name->toUtf8());
    return QTimeZone::systemTimeZone();
}

// White space, line breaks and "#" go at both ends, in any mix.
QString searchText(const QString& text)
{
    const auto strip = [](QChar c) { return c.isSpace() || c == u'#'; };
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && strip(text[start]))
        ++start;
    while (end > start && strip(text[end - 1]))
        --end;
    // For " #A-12# " start stops at 2 and end at 6, so the result is "A-12". A text of only spaces
    // and "#" leaves start equal to end and gives an empty query. A "#" between other characters
    // stays.
    return text.mid(start, end - start);
}

// The button has no text, so the title serves both as its tooltip and as the name assistive tools
// read.
QPushButton* iconButton(QStyle::StandardPixmap icon, const QString& name, const QString& title, QWidget* parent)
{
    auto* button = new QPushButton(parent);
    button->setIcon(parent->style()->standardIcon(icon));
    button->setObjectName(name);
    button->setAccessibleName(title);
    button->setToolTip(title);
    return button;
}

}  // namespace

// The body must read m_inputs, because inputs has been moved from. The rows model is made before
// the table and before the width samples that format dates with it, and the signals are connected
// once all the widgets exist.
ZeltoConnectedSalesView::ZeltoConnectedSalesView(Inputs inputs, QWidget* parent)
    : QWidget(parent), m_inputs(std::move(inputs))
{
    setObjectName(QStringLiteral("zelto-connected-sales-history"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(15);

    auto* header = new QHBoxLayout;
    if (m_inputs.showTitle) {
        QLabel* title = label(QStringLiteral("Ventas"), TextSize::largeTitle, true, this);
        title->setAccessibleDescription(QStringLiteral("Encabezado"));
        header->addWidget(title);
    }
    header->addStretch();
    m_refresh = iconButton(QStyle::SP_BrowserReload, QStringLiteral("zelto-connected-sales-refresh"),
                           QStringLiteral("Actualizar ventas"), this);
    header->addWidget(m_refresh);
    column->addLayout(header);

    auto* searchRow = new QHBoxLayout;
    searchRow->setSpacing(12);
    auto* box = new QWidget(this);
    box->setObjectName(QStringLiteral("zelto-connected-sales-search-box"));
    box->setMinimumHeight(37);
    auto* boxRow = new QHBoxLayout(box);
    boxRow->setContentsMargins(11, 0, 11, 0);
    boxRow->setSpacing(9);
    m_search = new QLineEdit(box);
    m_search->setObjectName(QStringLiteral("zelto-connected-sales-search"));
    m_search->setAccessibleName(QStringLiteral("Buscar por folio"));
    m_search->setPlaceholderText(QStringLiteral("Buscar por folio"));
    boxRow->addWidget(m_search, 1);
    m_clear = iconButton(QStyle::SP_LineEditClearButton, QStringLiteral("zelto-connected-sales-clear"),
                         QStringLiteral("Borrar búsqueda de ventas"), box);
    m_clear->setToolTip(QStringLiteral("Borrar búsqueda"));
    m_clear->setFlat(true);
    // The button "Buscar" stays where it is when the clear button shows.
    QSizePolicy keep = m_clear->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    m_clear->setSizePolicy(keep);
    m_clear->hide();
    boxRow->addWidget(m_clear);
    auto* submit = new QPushButton(QStringLiteral("Buscar"), box);
    submit->setObjectName(QStringLiteral("zelto-connected-sales-submit"));
    submit->setFlat(true);
    boxRow->addWidget(submit);
    searchRow->addWidget(box, 1);
    // m_status stays null when there is no filter, so later code has to test it. The filter needs
    // loadStatus because the plain load takes no status.
    if (!m_inputs.pendingOnly && m_inputs.loadStatus) {
        auto* statusTitle = new QLabel(QStringLiteral("Estado"), this);
        searchRow->addWidget(statusTitle);
        m_status = new QComboBox(this);
        m_status->setObjectName(QStringLiteral("zelto-connected-sales-status"));
        ZeltoAccessibility::label(m_status, QStringLiteral("Estado"));
        // The value -1 stands for no filter. The activated handler turns a negative value into an
        // empty status, and render looks up the same -1 to select this row.
        m_status->addItem(QStringLiteral("Todos"), -1);
        for (const Status status : kFilterStatuses)
            m_status->addItem(label(status), int(status));
        m_status->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        searchRow->addWidget(m_status);
    }
    column->addLayout(searchRow);

    m_results = new QStackedWidget(this);
    m_loadingPane = new ZeltoCenteredLoading(QStringLiteral("Consultando ventas…"), m_results);
    auto* retry = new QPushButton(QStringLiteral("Reintentar"));
    retry->setObjectName(QStringLiteral("zelto-connected-sales-retry"));
    // The single space is a marker: the loop below finds the failure label by exactly this text
    // and keeps it for render. Both places must use the same marker.
    m_failurePane = emptyState(QStringLiteral("No se pudieron consultar las ventas"), QStringLiteral(" "), retry,
                               m_results);
    m_failurePane->setObjectName(QStringLiteral("zelto-connected-sales-failure"));
    for (QLabel* each : m_failurePane->findChildren<QLabel*>())
        if (each->text() == QStringLiteral(" "))
            m_failureText = each;
    if (m_failureText)
        m_failureText->setObjectName(QStringLiteral("zelto-connected-sales-failure-text"));
    m_emptyPane = emptyState(QStringLiteral("Aún no hay ventas"), QString(), nullptr, m_results, &m_emptyTitle);
    m_emptyPane->setObjectName(QStringLiteral("zelto-connected-sales-empty"));
    // A table view does not own its model, so the view is the parent. The same object also formats
    // the amounts and dates of the footer and of the sale's summary.
    m_rows = new ZeltoConnectedSalesRows(m_inputs.currency, m_inputs.locale, zoneNamed(m_inputs.timeZone), this);
    m_table = zeltoTable<QTableView>(m_results);
    m_table->setObjectName(QStringLiteral("zelto-connected-sales-table"));
    m_table->setAccessibleName(QStringLiteral("Ventas"));
    m_table->setModel(m_rows);
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->verticalHeader()->hide();
    m_table->setWordWrap(false);
    m_table->setTextElideMode(Qt::ElideRight);
    QHeaderView* columns = m_table->horizontalHeader();
    columns->setSectionResizeMode(ZeltoConnectedSalesRows::folio, QHeaderView::Stretch);
    // Starting widths indexed by column number. The folio stretches, so the loop below starts at
    // the customer; it reads up to columnCount_, so a new column needs an entry here.
    int ideal[] = {0, 155, 120, 132, 115, 108};
    // The date's column fits the longest date and time its rows can show
    // ("30 sep 2026, 10:59 p. m.") with the cell's margins: at a fixed width
    // it cut them.
    const QStyle* style = m_table->style();
    // Qt's item views leave the focus margin plus one pixel on each side of a cell's text, and 8
    // pixels are added as slack. A focus margin of 2 gives 2 * (2 + 1) + 8 = 14.
    const int margins = 2 * (style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, m_table) + 1) + 8;
    // Measures 24 samples, a morning and an evening time in each month, since the width depends on
    // the month's name and on the font. Day 28 exists in every month and has two digits. std::max
    // keeps the listed width as the minimum.
    for (int month = 1; month <= 12; ++month)
        for (const QTime time : {QTime(10, 59), QTime(22, 59)}) {
            const QDateTime sample(QDate(2026, month, 28), time, QTimeZone::utc());
            ideal[ZeltoConnectedSalesRows::date] = std::max(
                ideal[ZeltoConnectedSalesRows::date],
                m_table->fontMetrics().horizontalAdvance(m_rows->dateText(sample)) + margins);
        }
    // These columns can be dragged by the user; the stretched folio takes the width that is left.
    for (int each = ZeltoConnectedSalesRows::customer; each < ZeltoConnectedSalesRows::columnCount_; ++each) {
        columns->setSectionResizeMode(each, QHeaderView::Interactive);
        columns->resizeSection(each, ideal[each]);
    }
    columns->setMinimumSectionSize(88);
    m_results->addWidget(m_loadingPane);
    m_results->addWidget(m_failurePane);
    m_results->addWidget(m_emptyPane);
    m_results->addWidget(m_table);
    column->addWidget(m_results, 1);

    m_footer = new QWidget(this);
    auto* footer = new QVBoxLayout(m_footer);
    footer->setContentsMargins(0, 0, 0, 0);
    m_totals = label(QString(), TextSize::callout, false, m_footer);
    m_totals->setObjectName(QStringLiteral("zelto-connected-sales-totals"));
    m_totals->setFont(monospaced(m_totals->font()));
    footer->addWidget(m_totals);
    auto* pager = new QHBoxLayout;
    pager->setSpacing(10);
    m_count = secondary(QString(), m_footer);
    m_count->setObjectName(QStringLiteral("zelto-connected-sales-count"));
    m_count->setWordWrap(false);
    pager->addWidget(m_count);
    pager->addStretch();
    m_pageText = secondary(QString(), m_footer);
    m_pageText->setObjectName(QStringLiteral("zelto-connected-sales-page"));
    m_pageText->setWordWrap(false);
    m_pageText->setFont(monospaced(m_pageText->font()));
    pager->addWidget(m_pageText);
    m_previous = iconButton(QStyle::SP_ArrowBack, QStringLiteral("zelto-connected-sales-previous"),
                            QStringLiteral("Página anterior"), m_footer);
    m_next = iconButton(QStyle::SP_ArrowForward, QStringLiteral("zelto-connected-sales-next"),
                        QStringLiteral("Página siguiente"), m_footer);
    pager->addWidget(m_previous);
    pager->addWidget(m_next);
    footer->addLayout(pager);
    // The footer keeps its place while a page loads: the table above it
    // does not grow and shrink with every load.
    QSizePolicy footerPolicy = m_footer->sizePolicy();
    footerPolicy.setRetainSizeWhenHidden(true);
    m_footer->setSizePolicy(footerPolicy);
    column->addWidget(m_footer);

    connect(m_refresh, &QPushButton::clicked, this, [this] {
        Request next = m_state.request;
        // Only the version changes. Without that the request would equal the stored one and
        // setRequest would return without loading.
        ++next.version;
        setRequest(next);
    });
    connect(retry, &QPushButton::clicked, this, [this] {
        Request next = m_state.request;
        ++next.version;
        setRequest(next);
    });
    // textEdited fires for the user's edits only. render also sets the field's text, and
    // textChanged would bring that back here as if it had been typed.
    connect(m_search, &QLineEdit::textEdited, this, [this](const QString& text) {
        // Typing alone never loads.
        update([&](State& state) { state.text = text; });
    });
    // Return asks for the matching sale to be opened as well; the button only lists the results.
    connect(m_search, &QLineEdit::returnPressed, this, [this] { submitSearch(true); });
    connect(submit, &QPushButton::clicked, this, [this] { submitSearch(false); });
    connect(m_clear, &QPushButton::clicked, this, [this] {
        // The text is cleared first because submitSearch takes its query from the state, not from
        // the field. The field itself is emptied by the next render.
        update([](State& state) { state.text.clear(); });
        submitSearch(false);
    });
    // activated fires for a choice by the user, not for setCurrentIndex, so render can move the
    // box to another row without starting a load.
    if (m_status)
        connect(m_status, &QComboBox::activated, this, [this](int row) {
            const int raw = m_status->itemData(row).toInt();
            Request next = m_state.request;
            next.status = raw < 0 ? std::nullopt : std::optional<Status>(Status(raw));
            // Another filter gives another set of pages, so the old page number means nothing in
            // it.
            next.page = 1;
            setRequest(next);
        });
    connect(m_previous, &QPushButton::clicked, this, [this] {
        Request next = m_state.request;
        --next.page;
        setRequest(next);
    });
    connect(m_next, &QPushButton::clicked, this, [this] {
        Request next = m_state.request;
        ++next.page;
        setRequest(next);
    });
    // A sale opens by a click on its folio, or by Return on its row.
    const auto open = [this](const QModelIndex& index) {
        // One sheet at a time: where the style reports a click as an activation too, the second
        // signal stops here. The cast turns the row -1 of an invalid index into a huge number, so
        // one comparison rejects it along with rows past the end.
        if (m_sheet || size_t(index.row()) >= m_rows->sales().size())
            return;
        // The selection must be in the state before openSelection runs, since that is where it
        // finds the sale.
        update([&](State& state) { state.selection = m_rows->sales()[size_t(index.row())]; });
        openSelection();
    };
    connect(m_table, &QTableView::clicked, this, [open](const QModelIndex& index) {
        if (index.column() == ZeltoConnectedSalesRows::folio)
            open(index);
    });
    connect(m_table, &QTableView::activated, this, open);

    // Drawn directly, not queued, so the widgets match the state from the start. The load that
    // follows calls fetch itself, because setRequest would ignore a request equal to the default
    // one already stored.
    render();
    // The first load, for all sales on page 1.
    fetch(this, m_state.request, m_loading);
}

ZeltoConnectedSalesView::~ZeltoConnectedSalesView()
{
    // A load may still be waiting. When it resumes, its cancelled token and its null QPointer both
    // tell it to stop.
    m_loading.cancel();
}

// Applies the change to a copy and compares, so a change that alters nothing neither draws nor
// signals. It is the only place that assigns m_state, and references into the old state's page or
// selection must not be used after it.
template <typename Change>
void ZeltoConnectedSalesView::update(Change&& change)
{
    State next = m_state;
    change(next);
    if (next == m_state)
        return;
    m_state = std::move(next);
    // The screen shows the state as it stands when the event loop next
    // turns: a page answered at once is drawn once, not as three steps.
    if (!std::exchange(m_renderPending, true))
        QMetaObject::invokeMethod(
            this,
            [this] {
                // Cleared before drawing, so a change that arrives during render queues another
                // one.
                m_renderPending = false;
                render();
            },
            Qt::QueuedConnection);
    // Emitted at once, ahead of the queued render: a listener can read state() here, but the
    // widgets may still show the earlier state.
    Q_EMIT changed();
}

// The request is stored before fetch starts, because fetch returns at once when its request is not
// the one in the state. The token is replaced for the same reason: fetch also returns at once on a
// cancelled one.
void ZeltoConnectedSalesView::setRequest(Request request)
{
    if (request == m_state.request)
        return;
    update([&](State& state) { state.request = request; });
    // A newer request owns the screen: the earlier load changes nothing.
    m_loading.cancel();
    m_loading = ZeltoCancelToken();
    fetch(this, request, m_loading);
}

void ZeltoConnectedSalesView::setReloadRevision(int64_t revision)
{
    // Only inequality counts, so a smaller revision reloads too.
    if (revision == m_inputs.reloadRevision)
        return;
    m_inputs.reloadRevision = revision;
    Request next = m_state.request;
    // A reload asked for from outside must not open a sale, even if the last search was submitted
    // with Return.
    next.openMatch = false;
    ++next.version;
    setRequest(next);
}

// Starts from a fresh Request and carries over only the status filter. The raised version makes a
// repeated search load again: "A-12" at version 4 submitted once more becomes version 5, which is
// unequal to the stored request.
void ZeltoConnectedSalesView::submitSearch(bool openMatch)
{
    Request next;
    next.query = searchText(m_state.text);
    next.page = 1;
    next.version = m_state.request.version + 1;
    next.status = m_state.request.status;
    next.openMatch = openMatch;
    setRequest(next);
}

// Static, with its arguments taken by value, so the coroutine's frame holds all it needs even if
// the view is destroyed while the load waits. After each wait the view is touched only once
// current() has confirmed it.
QCoro::Task<> ZeltoConnectedSalesView::fetch(QPointer<ZeltoConnectedSalesView> view, Request request,
                                             ZeltoCancelToken cancel)
{
    if (cancel.isCancelled() || !view || !(view->m_state.request == request))
        co_return;
    // Dropping the page here is what empties the table and hides the footer at the next render.
    view->update([](State& state) {
        state.loading = true;
        state.failure.reset();
        state.page.reset();
    });
    // Holds while the view exists, its token is not cancelled and the state still asks for this
    // very request. It has to be evaluated again after a wait, as any of the three may have
    // changed.
    const auto current = [&] { return view && !cancel.isCancelled() && view->m_state.request == request; };
    std::optional<ZeltoConnectedSalesPage> page;
    try {
        if (view->m_inputs.loadStatus) {
            auto loading = view->m_inputs.loadStatus(request.query, request.page, request.status, cancel);
            page = co_await loading;
        } else {
            auto loading = view->m_inputs.load(request.query, request.page, cancel);
            page = co_await loading;
        }
    } catch (const ZeltoCancelled&) {
        // Leaves the state untouched, the loading flag included, because a newer request may
        // already be using it.
        co_return;
    } catch (const std::exception& error) {
        if (!current())
            co_return;
        const QString failure = failureText(error);
        view->update([&](State& state) {
            state.failure = failure;
            state.loading = false;
        });
        co_return;
    }
    if (!current())
        co_return;
    view->update([&](State& state) {
        // The local page is moved from here, so the code below reads the sales from the state.
        state.page = std::move(page);
        state.loading = false;
    });
    // Open on match: the first page of a search submitted with Return.
    const State& state = view->m_state;
    // An empty query must not open a sale just because the list has one row, and a selection
    // already made keeps its sheet.
    if (!request.openMatch || request.query.isEmpty() || request.page != 1 || state.selection)
        co_return;
    const std::vector<ZeltoConnectedSaleSummary>& sales = state.page->sales;
    // Holds a copy, since the update that stores the selection replaces the state that sales
    // refers into.
    std::optional<ZeltoConnectedSaleSummary> match;
    // The folio is compared without regard to case, the id exactly, and the first match wins:
    // "a-12" finds the folio "A-12".
    for (const ZeltoConnectedSaleSummary& sale : sales)
        if ((sale.folio && sale.folio->compare(request.query, Qt::CaseInsensitive) == 0) || sale.id == request.query) {
            match = sale;
            break;
        }
    // A single result opens even without an exact match, such as "A-12" as the only row for the
    // query "12". With two or more inexact rows nothing opens.
    if (!match && sales.size() == 1)
        match = sales.front();
    if (!match)
        co_return;
    view->update([&](State& next) { next.selection = match; });
    view->openSelection();
}

// Builds the sheet from the state's selection, with the caller's order view if there is one and
// the short summary otherwise. It does nothing while another sheet is open.
void ZeltoConnectedSalesView::openSelection()
{
    if (!m_state.selection || m_sheet)
        return;
    // A copy, so a reload or another state change while the content is built does not alter the
    // sale in use.
    const ZeltoConnectedSaleSummary sale = *m_state.selection;
    auto* sheet = new QDialog(this);
    sheet->setObjectName(QStringLiteral("zelto-connected-sale-sheet"));
    // Its own name in the window list, not the program's.
    sheet->setWindowTitle(sale.folio ? QStringLiteral("Venta ") + *sale.folio : QStringLiteral("Detalle de la venta"));
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(sheet);
    if (m_inputs.orderDetail) {
        // The order's own view, with nothing of the sheet's around it.
        layout->setContentsMargins(0, 0, 0, 0);
        // The content may keep its callbacks longer than the view or the dialog lives. The guarded
        // pointers turn a late call into nothing.
        const QPointer<ZeltoConnectedSalesView> self(this);
        const QPointer<QDialog> shown(sheet);
        layout->addWidget(m_inputs.orderDetail(
            sale,
            [self] {
                if (!self)
                    return;
                Request next = self->m_state.request;
                ++next.version;
                self->setRequest(next);
            },
            [shown] {
                if (shown)
                    shown->reject();
            }));
    } else {
        layout->setContentsMargins(24, 24, 24, 24);
        layout->addWidget(summary(sale, sheet));
    }
    m_sheet = sheet;
    // The dialog is deleted some time after it finishes, so m_sheet is cleared here to let another
    // sheet open at once. Clearing the selection also lets a later search open its match.
    connect(sheet, &QDialog::finished, this, [this, sheet] {
        if (m_sheet == sheet)
            m_sheet = nullptr;
        update([](State& state) { state.selection.reset(); });
    });
    // open() shows the dialog as modal to its window and returns at once, so loads go on behind
    // it.
    sheet->open();
}

// Returns a widget without a parent; the sheet's layout adopts it. Optional values that are absent
// get no row, while the total is always shown.
QWidget* ZeltoConnectedSalesView::summary(const ZeltoConnectedSaleSummary& sale, QDialog* sheet)
{
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("zelto-connected-sale-summary"));
    content->setMinimumWidth(390);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(18);
    auto* heading = new QVBoxLayout;
    heading->setSpacing(6);
    QLabel* folio = label(ZeltoConnectedSalesRows::displayedFolio(sale), TextSize::title2, true, content);
    folio->setObjectName(QStringLiteral("zelto-connected-sale-summary-folio"));
    folio->setTextInteractionFlags(Qt::TextSelectableByMouse);
    heading->addWidget(folio);
    QLabel* badge = label(label(sale.status), TextSize::callout, true, content);
    heading->addWidget(badge);
    column->addLayout(heading);
    column->addWidget(divider(content));
    auto* rows = new QVBoxLayout;
    rows->setSpacing(9);
    // Shown only when it adds something: folio "B-7" with original "A-12" gets the row, and so
    // does a sale with no folio, but two equal folios do not.
    if (sale.originalFolio && (!sale.folio || *sale.folio != *sale.originalFolio))
        rows->addWidget(textRow(QStringLiteral("Folio original"), *sale.originalFolio, content));
    if (sale.customer)
        rows->addWidget(textRow(QStringLiteral("Cliente"), *sale.customer, content));
    if (sale.date)
        rows->addWidget(textRow(QStringLiteral("Fecha"), m_rows->dateText(sale.date), content));
    rows->addWidget(amountRow(QStringLiteral("Total"), m_rows->amount(sale.totalCents), content));
    if (sale.paidCents)
        rows->addWidget(amountRow(QStringLiteral("Importe cobrado"), m_rows->amount(*sale.paidCents), content));
    if (sale.remainingCents)
        rows->addWidget(amountRow(QStringLiteral("Saldo pendiente"), m_rows->amount(*sale.remainingCents), content));
    column->addLayout(rows);
    column->addWidget(divider(content));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* close = new QPushButton(QStringLiteral("Cerrar"), content);
    close->setObjectName(QStringLiteral("zelto-connected-sale-summary-close"));
    // Return closes the sheet. accept() leads to finished, which clears the view's selection.
    close->setDefault(true);
    connect(close, &QPushButton::clicked, sheet, &QDialog::accept);
    buttons->addWidget(close);
    column->addLayout(buttons);
    return content;
}

// Copies the state into the widgets and never changes it. The flag stops a nested call, should
// setting a widget lead back here.
void ZeltoConnectedSalesView::render()
{
    if (m_rendering)
        return;
    m_rendering = true;
    const State& s = m_state;
    // Set only when different, because setText moves the cursor to the end and would disturb
    // someone typing in the middle.
    if (m_search->text() != s.text)
        m_search->setText(s.text);
    m_clear->setVisible(!s.text.isEmpty());
    m_refresh->setEnabled(!s.loading);
    if (m_status) {
        // findData gives -1 for a status the filter does not offer, and the box then keeps its
        // row.
        const int row = m_status->findData(s.request.status ? int(*s.request.status) : -1);
        if (row >= 0 && row != m_status->currentIndex())
            m_status->setCurrentIndex(row);
    }
    const bool hasSales = s.page && !s.page->sales.empty();
    // The order decides what wins: loading hides everything else, a failure comes before rows, and
    // the empty pane is what remains.
    if (s.loading) {
        m_results->setCurrentWidget(m_loadingPane);
    } else if (s.failure) {
        m_failureText->setText(*s.failure);
        m_results->setCurrentWidget(m_failurePane);
    } else if (hasSales) {
        m_results->setCurrentWidget(m_table);
    } else {
        // A search without results is named first, even in a list limited to pending orders.
        m_emptyTitle->setText(!s.request.query.isEmpty() ? QStringLiteral("Sin ventas para este folio")
                              : m_inputs.pendingOnly     ? QStringLiteral("Sin pedidos con saldo pendiente")
                                                         : QStringLiteral("Aún no hay ventas"));
        m_results->setCurrentWidget(m_emptyPane);
    }
    // The table takes a page once, when it arrives; a load empties it.
    if (!hasSales && !m_rows->sales().empty())
        m_rows->setSales({});
    else if (hasSales && s.page->sales != m_rows->sales())
        m_rows->setSales(s.page->sales);
    m_footer->setVisible(bool(s.page));
    if (s.page) {
        const ZeltoConnectedSalesPage& page = *s.page;
        m_totals->setVisible(!page.sales.empty());
        int64_t total = 0;
        int64_t paid = 0;
        int64_t remaining = 0;
        bool complete = true;
        for (const ZeltoConnectedSaleSummary& sale : page.sales) {
            total += sale.totalCents;
            // One sale without its paid or remaining amount hides both sums for the page, as they
            // would be too low. Sales of 10000 and 5000 cents, the second with no paid amount,
            // show only a total of 15000 cents.
            complete = complete && sale.paidCents && sale.remainingCents;
            paid += sale.paidCents.value_or(0);
            remaining += sale.remainingCents.value_or(0);
        }
        // The sums cover the loaded rows only, which is why they are labelled as this page's.
        QStringList parts{QStringLiteral("Esta página"), QStringLiteral("Total ") + m_rows->amount(total)};
        if (complete) {
            parts << QStringLiteral("Pagado ") + m_rows->amount(paid);
            parts << QStringLiteral("Saldo ") + m_rows->amount(remaining);
        }
        m_totals->setText(parts.join(QStringLiteral("    ")));
        // The count covers the whole result and may be absent; its label is then hidden instead of
        // showing zero.
        m_count->setVisible(bool(page.total));
        if (page.total)
            m_count->setText(*page.total == 1 ? QStringLiteral("1 venta")
                                              : displayLocale().toString(qlonglong(*page.total)) + QStringLiteral(" ventas"));
        const bool paged = page.pageCount >= 2;
        m_pageText->setVisible(paged);
        m_previous->setVisible(paged);
        m_next->setVisible(paged);
        m_pageText->setText(QStringLiteral("Página %1 de %2").arg(QString::number(page.page), QString::number(page.pageCount)));
        // The range of pages is kept here, not in the click handlers: on page 1 of 3 only the next
        // button works, on page 3 of 3 only the previous one.
        m_previous->setEnabled(!s.loading && page.page >= 2);
        m_next->setEnabled(!s.loading && page.page < page.pageCount);
    }
    m_rendering = false;
}
